#pragma once
// An in-memory Screen for unit tests: an 80x25 grid of cells with the window
// stack, the whole-screen slots and the cursor of the real kit, a queue of
// keys the test supplies, and records of everything that cannot be seen in
// the cells (plain lines, tones, delays, the windows opened). Nothing waits:
// Delay and ReadKeyWithin only record their times.

#include <array>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "screen/screen.h"

namespace vorrand::test {

// A window opened on the screen, with what it showed.
struct WindowRecord {
  int left = 0, top = 0, right = 0, bottom = 0;
  // Each row of the window from `top` to `bottom`, columns `left` to `right`
  // (CP437), as they stood when it was closed, or now when it is still open.
  std::vector<std::string> rows;
  bool closed = false;
  // The inside of the middle row, blanks trimmed: the text of a MessageBox or
  // an ErrorBox.
  std::string text;
};

class MemoryScreen : public Screen {
 public:
  // ---- Screen ----
  void WriteLine(std::string_view line) override;
  void EndFullScreen() override;
  void Put(int column, int row, std::string_view text, Colour colour) override;
  void Fill(int column, int row, int count, unsigned char ch, Colour colour) override;
  void Recolour(int column, int row, int count, Colour colour) override;
  void Clear(Colour colour) override;
  Cell At(int column, int row) const override;
  bool OpenWindow(int left, int top, int right, int bottom) override;
  void CloseWindow() override;
  void SaveScreen(int slot) override;
  void RestoreScreen(int slot) override;
  void SetCursor(int column, int row) override;
  int CursorColumn() const override { return cursor_column_; }
  int CursorRow() const override { return cursor_row_; }
  void SetCursorShape(CursorShape shape) override { shape_ = shape; }
  CursorShape GetCursorShape() const override { return shape_; }
  // Takes the next queued key. An empty queue fails the test and gives Esc,
  // which ends every loop of the program.
  Key ReadKey() override;
  // Takes the next queued key, or gives nullopt at once when none is queued.
  std::optional<Key> ReadKeyWithin(int ms) override;
  // Puts the key in front of the queue.
  void UnreadKey(Key key) override { keys_.push_front(key); }
  void PlayTones(std::span<const Tone> tones) override;
  void Delay(int ms) override;
  bool IsMonochrome() const override { return monochrome_; }
  // Forms are tested on the real kit: fails the test and gives kEsc.
  FormEnd RunForm(FormSpec& spec) override;
  void SuspendForChild() override { ++child_runs_; }
  void ResumeAfterChild() override {}

  // ---- For tests ----
  void PushKeys(const std::vector<Key>& keys);
  std::size_t pending_keys() const { return keys_.size(); }
  void set_monochrome(bool monochrome) { monochrome_ = monochrome; }
  // When on, every plain line is also written to stderr as "line: [TEXT]"
  // and every window closed as "window: TEXT", so that a death test can
  // match what the program showed before it ended.
  void set_echo(bool echo) { echo_ = echo; }

  // The 80 characters of `row` (CP437).
  std::string RowText(int row) const;
  // The characters of `row` from column `from` to `to`, inclusive.
  std::string Text(int row, int from, int to) const;

  // Every plain line written with WriteLine, in order.
  const std::vector<std::string>& lines() const { return lines_; }
  // True between the first drawing or window operation and EndFullScreen.
  bool full_screen() const { return full_screen_; }
  // Every window opened so far, in the order of opening.
  std::vector<WindowRecord> windows() const;
  // The texts of those windows (WindowRecord::text), in the same order.
  std::vector<std::string> WindowTexts() const;
  std::size_t open_windows() const { return stack_.size(); }

  // Every tone played, in order, and the calls of PlayTones one by one.
  std::vector<Tone> tones() const;
  const std::vector<std::vector<Tone>>& tone_sequences() const { return tone_sequences_; }
  // The times given to Delay, and to ReadKeyWithin calls that found no key.
  const std::vector<int>& delays() const { return delays_; }
  const std::vector<int>& key_waits() const { return key_waits_; }
  int child_runs() const { return child_runs_; }

 private:
  using Grid = std::array<std::array<Cell, kScreenColumns>, kScreenRows>;
  struct SavedWindow {
    int left, top, right, bottom;
    std::vector<Cell> cells;
    int cursor_column, cursor_row;
    CursorShape shape;
    std::size_t record;  // index into records_
  };
  struct SavedScreen {
    Grid cells;
    int cursor_column, cursor_row;
    CursorShape shape;
  };

  void EnterFullScreen();
  Cell* CellAt(int column, int row);
  WindowRecord Snapshot(const WindowRecord& record) const;

  Grid cells_{};
  int cursor_column_ = 1;
  int cursor_row_ = 1;
  CursorShape shape_ = CursorShape::kNormal;
  bool full_screen_ = false;
  bool monochrome_ = false;
  bool echo_ = false;
  std::vector<SavedWindow> stack_;
  std::vector<WindowRecord> records_;
  std::array<std::optional<SavedScreen>, 4> slots_;
  std::deque<Key> keys_;
  std::vector<std::string> lines_;
  std::vector<std::vector<Tone>> tone_sequences_;
  std::vector<int> delays_;
  std::vector<int> key_waits_;
  int child_runs_ = 0;
};

}  // namespace vorrand::test
