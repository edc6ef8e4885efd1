#pragma once
// The one way out of the program other than returning from main: the quit
// sequence, the start-up failures, Ctrl-C, the end signals, run-time errors
// and an exhausted heap all end here, and every end restores the terminal
// first.

#include <functional>
#include <string_view>

#include "dos/dos.h"

namespace vorrand {

// Undoes, when the program ends through EndProgram or EndWithRunTimeError
// while it lives, what a step in progress has left half done (the send's
// work directory in the file area during a wait that Ctrl-C may end). Guards
// run last made first, each once; a guard that is destroyed runs nothing.
class EndGuard {
 public:
  explicit EndGuard(std::function<void()> undo);
  ~EndGuard();
  EndGuard(const EndGuard&) = delete;
  EndGuard& operator=(const EndGuard&) = delete;

 private:
  friend void RunEndGuards();
  std::function<void()> undo_;
};

// Restores the terminal (when a terminal screen is open) and ends the process
// with `status`: the quit sequence, the start-up failures and Ctrl-C all end
// here.
[[noreturn]] void EndProgram(int status);

// Restores the terminal, writes "Runtime error N: TEXT" on its own line and
// ends with status N.
[[noreturn]] void EndWithRunTimeError(DosError error);

// Ends the process from a handler of SIGTERM or SIGHUP with status 128 +
// `signal_number`, as a shell reports it: gives the terminal back with
// async-signal-safe calls only and runs no exit handlers.
[[noreturn]] void EndOnSignal(int signal_number);

// Sets what the program does before it ends on Ctrl-C, SIGTERM or SIGHUP
// (keep the run's unsaved changes); an empty function: nothing. While an action is
// set, the handler of those signals only notes the signal, and the screen
// kit's key waits, which notice it, call EndAfterSignal outside the handler,
// where the action may allocate and write files. A second signal before
// then ends the program at once, through EndOnSignal.
void SetEndSignalAction(std::function<void()> action);
// Whether an action is set; async-signal-safe.
bool EndSignalsDeferred();
// Runs the action (once) and the live EndGuards, then ends as EndOnSignal
// does.
[[noreturn]] void EndAfterSignal(int signal_number);
// Ends the program on Ctrl-C, outside any signal handler: runs the action
// (once), then ends as EndProgram(status) does.
[[noreturn]] void EndAfterBreak(int status);

// Ends the program with the message of an exhausted heap (status 203, as the
// DOS run-time does); installed with std::set_new_handler by main.
[[noreturn]] void EndOutOfMemory();

// For the fuzz targets: `hook` (nullptr again for none) is called with the
// status by EndProgram and EndWithRunTimeError once the terminal is restored
// and the line written, in place of ending the process, so that a run of a
// reader that ends the program can be checked and the next run started. The
// hook must not return (the fuzz targets throw).
using EndHook = void (*)(int status);
void SetEndHookForFuzzing(EndHook hook);

// What an open terminal screen does for the program's ends. The screen kit
// sets it when it opens the terminal, before it installs its signal
// handlers; this layer knows no screen. Each call is safe whether or not a
// terminal screen is still open.
struct EndTerminal {
  // Leaves full-screen mode when a terminal screen is in it, so that the
  // terminal shows its normal screen with a visible cursor in its own modes.
  void (*restore)();
  // The same from a signal handler, with async-signal-safe calls only.
  void (*restore_from_signal)();
  // Writes `line` (CP437) and a line end on the terminal without allocating;
  // false when no terminal screen is open.
  bool (*write_last_line)(std::string_view line);
};
// Sets the terminal that the ends restore; nullptr (as at start) for none,
// when a last line goes to standard error.
void SetEndTerminal(const EndTerminal* terminal);

// The text of a DOS error code for messages ("File not found", ...).
const char* DosErrorText(DosError error);

}  // namespace vorrand
