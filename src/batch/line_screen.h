#pragma once
// The screen of the batch commands: no terminal. The layers below draw their
// notices on it as on the terminal screen, and it keeps the cells in memory
// where nobody sees them; what a user would have to read before going on
// becomes a plain line on standard error instead:
// - the start-up's plain lines (a configuration error, a warning);
// - the text of a box that waits for a key (an ErrorBox: "Could not open
//   yapplbl.dat"), without its " - Press any key ..." ending. The key it
//   waits for is Esc, at once.
// Timed notices and progress notices say nothing, and are not held: the
// batch commands report their outcome themselves. Nothing it writes holds a
// raw control byte.
//
// A child program (the encoder) runs with this process's standard streams
// set aside (StreamsAside), on /dev/null, so that only the command's own
// lines reach the caller.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/streams_aside.h"
#include "screen/screen.h"

namespace vorrand {

class LineScreen final : public Screen {
 public:
  // `prefix` starts every line written on standard error ("vorrand post: ").
  explicit LineScreen(std::string prefix);
  LineScreen(const LineScreen&) = delete;
  LineScreen& operator=(const LineScreen&) = delete;

  void WriteLine(std::string_view line) override;
  void EndFullScreen() override {}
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
  // Says the open box's text (see above) and gives Esc.
  Key ReadKey() override;
  // Waits `ms` and gives no key.
  std::optional<Key> ReadKeyWithin(int ms) override;
  void PlayTones(std::span<const Tone>) override {}
  void Delay(int) override {}
  bool IsMonochrome() const override { return true; }
  // No form can be filled in without a user: as Esc.
  FormEnd RunForm(FormSpec&) override { return FormEnd::kEsc; }
  void SuspendForChild() override { aside_.emplace(); }
  void ResumeAfterChild() override { aside_.reset(); }

  // Writes `line` (CP437) on standard error after the prefix.
  void SayLine(std::string_view line);

 private:
  struct SavedWindow {
    int left, top, right, bottom;
    std::vector<Cell> cells;
    int cursor_column, cursor_row;
    CursorShape shape;
    bool said = false;
  };
  using Grid = std::array<std::array<Cell, kScreenColumns>, kScreenRows>;

  Cell* CellAt(int column, int row);
  std::string WindowText(const SavedWindow& window) const;

  std::string prefix_;
  Grid cells_{};
  int cursor_column_ = 1;
  int cursor_row_ = 1;
  CursorShape shape_ = CursorShape::kNormal;
  std::vector<SavedWindow> stack_;
  std::array<std::optional<Grid>, 4> slots_;
  std::optional<StreamsAside> aside_;
};

// `text` (CP437) as UTF-8 for a line of output: codes 0 to 31 and 127 as
// the screen shows them, as their PC glyphs, so that no raw control byte
// (a tab that would split a field of a tab-separated line among them) is
// ever written.
std::string PlainText(std::string_view text);

}  // namespace vorrand
