#pragma once
// The screen kit: an 80x25 logical text screen written cell by cell in PC
// colours with CP437 characters, a key reader giving PC key codes, saved
// windows, whole-screen save and restore, the cursor, tones and delays, and
// one-line input forms. `Screen` is the interface the program draws through;
// `OpenTerminalScreen` gives the real one over ncursesw (screen_curses.cpp),
// and tests may use an in-memory screen of their own.
//
// Positions are 1-based: columns 1 to 80, rows 1 to 25. Writes outside the
// screen are clipped, never wrapped or scrolled.
//
// The kit has two modes. It starts in plain-text mode, in which WriteLine
// writes lines to the terminal as a teletype would. The first call of any
// drawing, window or form operation enters full-screen mode; the logical
// screen then starts out showing the lines written so far (the last 25 of
// them, from row 1), so that boxes appear over that text. EndFullScreen leaves
// full-screen mode: the terminal shows again what it showed before, followed
// by the plain lines, and later WriteLine calls go on below them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "screen/keys.h"

namespace vorrand {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

// A PC text colour: foreground 0-15, plus 128 for blink; background 0-7.
struct Colour {
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  bool operator==(const Colour&) const = default;
};

// PC colour numbers.
namespace pc {
inline constexpr std::uint8_t kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4, kMagenta = 5,
                              kBrown = 6, kLightGrey = 7, kDarkGrey = 8, kLightBlue = 9,
                              kLightGreen = 10, kLightCyan = 11, kLightRed = 12, kLightMagenta = 13,
                              kYellow = 14, kWhite = 15, kBlink = 128;
}  // namespace pc

// One cell of the logical screen: a CP437 character and its colour.
struct Cell {
  unsigned char ch = ' ';
  Colour colour{};
  bool operator==(const Cell&) const = default;
};

enum class CursorShape : std::uint8_t { kHidden, kNormal, kBlock };

// Frame styles of boxes: 1 single line, 2 double line.
enum class FrameStyle : std::uint8_t { kSingle = 1, kDouble = 2 };

// A tone of a tone sequence.
struct Tone {
  int hz = 0;
  int ms = 0;
  bool operator==(const Tone&) const = default;
};

// ---- Input forms --------------------------------------------------------

// What a field's own key hook did with a typed character.
enum class FieldKeyAction : std::uint8_t {
  kDefault,  // not handled: the form edits the field as usual
  kHandled,  // the hook changed the text itself; the cursor stays in the field
  kNext,     // the hook changed the text itself; the cursor moves on as with Tab
};

// One field of a form. Exactly one of `text` and `number` is set.
struct FormField {
  int column = 1;
  int row = 1;
  // One picture character per input position: '*' any character; '!' any
  // character, a-z turned into A-Z; '#' digits, '-', '.', 'E' and 'e'.
  std::string picture;
  // The most characters the field holds. 0: as many as the picture has
  // positions. More: the field scrolls sideways to keep the cursor in its
  // positions, and the picture's last character governs the positions past
  // its end.
  std::size_t max_length = 0;
  std::string* text = nullptr;     // bound text variable
  std::int16_t* number = nullptr;  // bound integer variable (shown empty when 0)
  std::int16_t min_value = 0;      // range check of an integer field when
  std::int16_t max_value = 0;      //   min_value < max_value
  // Neighbour field indexes (0-based) for each moving key; -1 means this
  // field itself. Tab and Enter (unless Enter is the finish key) use `next`.
  int next = -1, previous = -1, up = -1, down = -1, ctrl_left = -1, ctrl_right = -1;
  // Optional hook for a typed character (code 32-255) in this field; it may
  // change `edit_text` (the field's current text) and sees the insert mode.
  std::function<FieldKeyAction(unsigned char ch, std::string& edit_text, bool insert_mode)> on_char;
};

// The key that ended a form.
enum class FormEnd : std::uint8_t { kEnter, kF10, kEsc };

struct FormSpec {
  std::vector<FormField> fields;
  Colour active{14, 0};        // the field with the cursor
  Colour inactive{15, 0};      // the other fields
  Colour message{15, 0};       // value-check messages (row 24)
  bool enter_finishes = true;  // else F10 finishes and Enter moves on
  int start_field = 0;
};

// ---- The screen ---------------------------------------------------------

class Screen {
 public:
  virtual ~Screen() = default;

  // Plain-text mode: writes `line` (CP437) and a line end at the cursor.
  virtual void WriteLine(std::string_view line) = 0;
  // Leaves full-screen mode (see the opening comment); nothing when not in it.
  virtual void EndFullScreen() = 0;

  // Writes `text` from (column, row) in `colour`, clipped at column 80.
  virtual void Put(int column, int row, std::string_view text, Colour colour) = 0;
  // Writes `count` copies of `ch` from (column, row), clipped at column 80.
  virtual void Fill(int column, int row, int count, unsigned char ch, Colour colour) = 0;
  // Changes the colour of `count` cells from (column, row), keeping characters.
  virtual void Recolour(int column, int row, int count, Colour colour) = 0;
  // Every cell a blank in `colour`; the cursor to (1, 1).
  virtual void Clear(Colour colour) = 0;
  // The cell at (column, row).
  virtual Cell At(int column, int row) const = 0;

  // Saves the cells of the rectangle, the cursor position and the cursor shape
  // on the window stack; false (nothing saved) when 10 windows are open. The
  // caller then draws the window's content with Put and friends.
  virtual bool OpenWindow(int left, int top, int right, int bottom) = 0;
  // Restores what the most recent window saved and drops it; nothing when no
  // window is open.
  virtual void CloseWindow() = 0;
  // Whole-screen save and restore: `slot` 1 to 4 holds a copy of every cell,
  // the cursor and its shape.
  virtual void SaveScreen(int slot) = 0;
  virtual void RestoreScreen(int slot) = 0;

  virtual void SetCursor(int column, int row) = 0;
  virtual int CursorColumn() const = 0;
  virtual int CursorRow() const = 0;
  virtual void SetCursorShape(CursorShape shape) = 0;
  virtual CursorShape GetCursorShape() const = 0;

  // Shows everything drawn so far now, as ReadKey, Delay and PlayTones do
  // first: for a notice that stays up while the program works.
  virtual void Refresh() {}
  // Records `line` as a plain line already on the terminal (written there by
  // other means, such as the start notice on standard output) without writing
  // it, so that full-screen mode starts out showing it where it stands.
  virtual void NoteLine(std::string_view line) { (void)line; }

  // Blocks until a key arrives; shows everything drawn so far first.
  virtual Key ReadKey() = 0;
  // As ReadKey, but gives up after `ms` milliseconds with nullopt.
  virtual std::optional<Key> ReadKeyWithin(int ms) = 0;
  // Puts `key` back in front of the keys waiting: the next ReadKey or
  // ReadKeyWithin gives it. A screen without a key queue of its own (one that
  // never gives keys) drops it.
  virtual void UnreadKey(Key key) { (void)key; }
  // Plays the tones one after the other (on terminals without pitch control
  // one bell for the sequence; the durations are waited either way).
  virtual void PlayTones(std::span<const Tone> tones) = 0;
  // Shows everything drawn so far, then waits `ms` milliseconds.
  virtual void Delay(int ms) = 0;

  // True on a terminal without colours.
  virtual bool IsMonochrome() const = 0;

  // Runs `spec` until its finish key or Esc (see FormSpec and FormField).
  virtual FormEnd RunForm(FormSpec& spec) = 0;

  // Hands the terminal to a child program: leaves curses mode with the
  // terminal in its normal state, the child's output on a cleared screen.
  virtual void SuspendForChild() = 0;
  // Takes the terminal back after the child and shows the logical screen as it
  // was.
  virtual void ResumeAfterChild() = 0;
};

// How long after Esc a digit still joins it (ReadKeyJoiningEscDigit).
inline constexpr int kEscDigitMs = 1000;

// Reads a key, taking Esc and a digit typed within kEscDigitMs after it as a
// function key, for terminals that keep F1 to F10 for themselves: Esc 1 to
// Esc 9 give F1 to F9, Esc 0 gives F10. Esc followed by any other key gives
// Esc at once, and that key is put back to be read next; Esc alone gives Esc
// once the time has passed. The wait for the digit happens here and nowhere
// else: the browser's key loop and the forms that F10 finishes read here.
Key ReadKeyJoiningEscDigit(Screen& screen);

// A form of one text field at (column, row) with `picture`, bound to `text`,
// in the given colours; Enter finishes it.
FormSpec OneFieldForm(int column, int row, std::string picture, std::string& text, Colour active,
                      Colour inactive, Colour message);

// Runs `spec` on `screen` through its drawing and key calls alone, for any
// Screen that wants the terminal screen's editing rules (which the terminal
// screen carries out in the curses form library). Leaving a field, the finish key and Esc behave as
// FormSpec and FormField say; an integer field that fails its check shows its
// message on row 24 until a key and keeps the cursor. The cursor position and
// shape in force before the call come back at its end.
FormEnd RunFormOnScreen(Screen& screen, FormSpec& spec);

// The real screen on the controlling terminal (/dev/tty, even when standard
// output is redirected). nullptr when there is no terminal; *problem then says
// why. Installs the handlers of Ctrl-C, SIGTERM and SIGHUP.
std::unique_ptr<Screen> OpenTerminalScreen(std::string* problem);

// True when standard output goes to a terminal (not redirected).
bool StandardOutputIsTerminal();

}  // namespace vorrand
