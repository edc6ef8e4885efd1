#pragma once
// What the terminal screen (screen_curses.cpp) offers the program's ends
// (program_end.cpp): leaving full-screen mode and writing a last line, both
// safe to call whether or not a terminal screen is open.

#include <string_view>

namespace vorrand::curses_internal {

// Leaves full-screen mode when a terminal screen is in it, so that the
// terminal shows its normal screen with a visible cursor in its own modes.
void RestoreTerminal();

// The same from a signal handler: writes the bytes prepared when full-screen
// mode began and puts back the terminal's modes, with async-signal-safe calls
// only.
void RestoreTerminalFromSignal();

// Writes `line` (CP437) and a line end where the user sees it: on the
// terminal when a terminal screen is open, else on standard error. Allocates
// nothing, so that it serves when the heap is exhausted.
void WriteLastLine(std::string_view line);

}  // namespace vorrand::curses_internal
