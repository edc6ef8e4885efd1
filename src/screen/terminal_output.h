#pragma once
// What the terminal screen sends the terminal. Until the first full-screen
// call only plain lines go out, as text in the terminal's encoding. Then
// curses starts on the terminal: the cells of a CellScreen are drawn into a
// curses pad as they change (a CP437 glyph as its Unicode character, or on a
// terminal without UTF-8 as the line-drawing set or ASCII; a PC colour as a
// colour pair, or as attributes on a monochrome terminal), and each Flush
// has curses send only the cells that differ from what the terminal shows.
// A terminal smaller than 80x25 shows a request to enlarge it instead.
//
// The pad is also the window that curses reads the keys from (Input).
// Private to src/screen/: only its .cpp files include it, as it includes
// curses.

#include <ncursesw/curses.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "screen/cell_screen.h"
#include "screen/screen.h"

namespace vorrand {

class TerminalOutput {
 public:
  // Over the open terminal `fd`, which the output owns and closes.
  TerminalOutput(int fd, bool utf8, bool monochrome, bool linux_console);
  // Leaves full-screen mode, ends curses and closes the terminal.
  ~TerminalOutput();
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  // Makes the streams curses will use; false when they cannot be made.
  [[nodiscard]] bool OpenStreams();

  int fd() const { return fd_; }
  bool monochrome() const { return monochrome_; }
  bool linux_console() const { return linux_console_; }
  bool full_screen() const { return full_; }
  // Whether the terminal is smaller than the screen: it shows the request.
  bool too_small() const { return too_small_; }

  // Enters full-screen mode. The first time, curses starts (a terminal that
  // curses refuses ends the program with status 1, after a line saying so)
  // and every cell of `cells` is drawn; the result is then true, so that the
  // caller sets up its keys. Later entries redraw the whole terminal at the
  // next Flush. Nothing when in full-screen mode already.
  bool Enter(CellScreen& cells);
  // Leaves full-screen mode: the terminal shows its normal screen with a
  // visible cursor in its own modes. Nothing outside it.
  void Leave();
  // Draws the cells changed since the last draw (those that differ from
  // what the pad holds) and has curses bring the terminal up to date, the
  // cursor where `cells` has it and in its shape; curses is not asked when
  // nothing was drawn and the cursor stayed. A too small terminal gets the
  // request again. Nothing outside full-screen mode.
  void Flush(CellScreen& cells);
  // After the terminal changed its size: the request when it is too small,
  // else the whole screen again.
  void Resize(CellScreen& cells);
  // Leaves full-screen mode for a child program that uses the terminal,
  // clearing it, and comes back after it, redrawing everything.
  void SuspendForChild(CellScreen& cells);
  void ResumeAfterChild(CellScreen& cells);

  // `line` (CP437) and CR LF written on the terminal as plain text.
  void WritePlainLine(std::string_view line);
  // The same without allocating, for the program's last line.
  void WriteLast(std::string_view line);
  // Bytes written on the terminal as they are.
  void WriteBytes(const char* bytes, std::size_t length);

  // The window curses reads the keys from; nullptr before curses started.
  WINDOW* Input() {
    input_taken_ = true;
    return pad_;
  }

  // Takes the terminal's modes, which every end puts back.
  static void NoteShellModes(int fd);
  // Takes the terminal out of full-screen mode from a signal handler, with
  // async-signal-safe calls only: the bytes prepared when curses started,
  // then the terminal's own modes.
  static void LeaveFromSignal();

 private:
  void PrepareLeaveBytes();
  void DrawCell(const CellScreen& cells, int index);
  short Look(Colour colour, attr_t& attributes);
  void ApplyCursorShape(CursorShape shape);
  void ShowEnlargeRequest();
  void JoinUpdateWrites();

  int fd_;
  bool utf8_;
  bool monochrome_;
  bool linux_console_;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  SCREEN* term_ = nullptr;
  WINDOW* pad_ = nullptr;
  bool full_ = false;
  bool drawn_ = false;
  bool suspended_ = false;
  bool too_small_ = false;
  bool colours16_ = false;
  std::optional<CursorShape> applied_shape_;
  // What the pad holds; whether curses must look at the pad at the next
  // Flush (a cell drawn, the terminal to be redrawn whole), and where the
  // cursor stood at the last refresh.
  std::array<Cell, kScreenCells> in_pad_{};
  bool refresh_due_ = false;
  int refreshed_row_ = -1;
  int refreshed_column_ = -1;
  // Whether curses has been asked for keys, and whether its updates were
  // made to go out in one write each (JoinUpdateWrites, tried once).
  bool input_taken_ = false;
  bool writes_joined_ = false;
  std::array<short, 16 * 8> pairs_{};
  short next_pair_ = 1;
};

}  // namespace vorrand
