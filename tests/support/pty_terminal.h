#pragma once
// Runs a program in a pseudo-terminal under a terminal emulator (libvterm) and
// lets a test type keys by name, wait for the program to be ready for the
// next key or for the screen to show a text, and read the characters and PC
// colours of cells. No fixed sleeps: every wait watches the program.
//
// The program learns of the test through VORRAND_TEST_READY_FD, a socket on
// which its key reader answers "are you waiting for a key?" once it has taken
// every key sent before the question and nothing is left to read (see
// screen/ready_reports.h). Waiting for that answer, not for quiet or time:
// it ends as soon as the program has acted on the keys, however long that
// takes on a loaded machine, and never while the program still works or
// holds a timed notice.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "screen/screen.h"

namespace vorrand::test {

struct PtyOptions {
  int columns = 80;
  int rows = 25;
  // Extra or overriding environment entries "NAME=value"; "NAME=" with
  // nothing after the "=" removes NAME from the environment.
  std::vector<std::string> env;
  std::string cwd;                      // the child's working directory; empty: inherit
  std::string term = "xterm-256color";  // TERM; e.g. "vt100" for a monochrome terminal
  bool utf8 = true;                     // LANG/LC_ALL C.UTF-8, else C
  // Hands the program the socket of VORRAND_TEST_READY_FD. Off for a program
  // without the screen kit's key reader.
  bool ready_reports = true;
};

// How long a wait for the program may take before the test fails: generous,
// for sanitizer builds on a loaded machine; a passing test never waits it.
inline constexpr int kWaitTimeoutMs = 30000;

class PtyTerminal {
 public:
  PtyTerminal(const std::string& program, const std::vector<std::string>& args,
              const PtyOptions& options = {});
  ~PtyTerminal();  // kills the child if it still runs
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // Keys by name: "Enter", "Esc", "Tab", "Space", "Backspace", "Up", "Down",
  // "Left", "Right", "Home", "End", "PgUp", "PgDn", "Ins", "Del", "F1".."F12",
  // "Ctrl-Left", "Ctrl-Right", "Shift-Tab", "Alt-D", "Ctrl-C"; any other name
  // is sent as its text (so "y" or "ALL" type those characters). Keys are
  // written as an xterm sends them.
  void SendKeys(std::initializer_list<std::string_view> names);
  void SendText(std::string_view utf8);
  void SendBytes(std::string_view bytes);

  // Waits until `text` (UTF-8) stands anywhere on the screen; false on timeout.
  bool WaitForText(std::string_view text, int timeout_ms = kWaitTimeoutMs);
  // Waits until the program waits for the next key (ReadKey) with every key
  // sent so far taken and acted on and nothing left to read, then takes in
  // all it has written. Not during the timed key wait after an Esc, a timed
  // notice, a child's run or any other work. False when the program ended or
  // the time ran out first. Needs ready_reports (a failure without).
  bool WaitUntilReady(int timeout_ms = kWaitTimeoutMs);
  // As WaitUntilReady, but a timed key wait (ReadKeyWithin, such as the
  // second after an Esc) counts too: for typing within that time.
  bool WaitUntilWaitingForKey(int timeout_ms = kWaitTimeoutMs);

  // The characters of row `row` from column `from` to `to` (1-based,
  // inclusive), as UTF-8; an empty cell reads as a blank.
  std::string Text(int row, int from, int to) const;
  std::string Row(int row) const;  // the whole row
  std::string ScreenText() const;  // every row, each followed by "\n"
  // The PC colour of a cell: foreground 0-15 (+128 when blinking), background
  // 0-7, mapped back from the terminal's colours (bold counts as bright).
  Colour CellColour(int row, int column) const;
  int CursorRow() const;
  int CursorColumn() const;
  bool CursorVisible() const;
  // True while the program has the terminal's alternate screen switched on.
  bool AlternateScreen() const;

  // Waits for the child to end; its exit status, or -1 on timeout (the child
  // is then left running), or 128 + the signal when it was killed.
  int WaitForExit(int timeout_ms = kWaitTimeoutMs);
  bool Running();
  void Resize(int columns, int rows);
  void Signal(int signal_number);
  // Closes the terminal's master side, as a dropped connection does: the
  // kernel sends the program SIGHUP and its terminal reads and writes fail.
  // The screen keeps what it showed last.
  void HangUp();

  // Every byte the program has written to the terminal so far.
  const std::string& Output() const;
  // The number of bells (BEL) seen so far.
  int Bells() const;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace vorrand::test
