/*
 * Ends the process by several routes, each of which restores the terminal before leaving.
 * EndProgram and EndWithRunTimeError first run the undo steps of the live guards, while
 * EndOnSignal and EndOutOfMemory leave them alone. A signal can also be deferred: with an action
 * set, EndSignalsDeferred reports it, and EndAfterSignal runs the action, then the guards, and
 * ends as EndOnSignal does.
 */
#include "platform/program_end.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/curses_terminal.h"

namespace vorrand {

namespace {

// Built on first use, so a guard constructed during static initialisation still finds the list
// ready.
std::vector<EndGuard*>& LiveGuards() {
  static std::vector<EndGuard*> guards;
  return guards;
}

}  // namespace

// The list holds the guard's address, so the guard must stay where it is for as long as it lives.
EndGuard::EndGuard(std::function<void()> undo) : undo_(std::move(undo)) {
  LiveGuards().push_back(this);
}

// Drops the guard without running its undo step. If RunEndGuards has already taken it off, remove
// finds nothing and the erase is empty.
EndGuard::~EndGuard() {
  std::vector<EndGuard*>& guards = LiveGuards();
  guards.erase(std::remove(guards.begin(), guards.end(), this), guards.end());
}

// Each guard leaves the list before it runs, so that an end reached from
// inside one does not run it again.
void RunEndGuards() {
  std::vector<EndGuard*>& guards = LiveGuards();
  while (!guards.empty()) {
    // Newest first, so steps are undone in the reverse of the order in which they were begun.
    EndGuard* guard = guards.back();
    guards.pop_back();
    if (guard->undo_) guard->undo_();
  }
}

void EndProgram(int status) {
  RunEndGuards();
  curses_internal::RestoreTerminal();
  std::exit(status);
}

void EndWithRunTimeError(DosError error) {
  RunEndGuards();
  // The terminal comes back before the message is written, since restoring it afterwards could
  // wipe the text.
  curses_internal::RestoreTerminal();
  const int code = static_cast<int>(error);
  curses_internal::WriteLastLine("Runtime error " + std::to_string(code) + ": " +
                                 DosErrorText(error));
  std::exit(code);
}

void EndOnSignal(int signal_number) {
  curses_internal::RestoreTerminalFromSignal();
  // _exit skips atexit handlers, static destructors and stdio flushing, none of which may run
  // inside a signal handler. The status follows the shell convention: SIGINT, 2, gives 130.
  _exit(128 + signal_number);
}

namespace {

// This is the type the language lets a handler share with the code it interrupts.
volatile std::sig_atomic_t g_end_deferred = 0;

std::function<void()>& EndSignalAction() {
  static std::function<void()> action;
  return action;
}

}  // namespace

void SetEndSignalAction(std::function<void()> action) {
  // The handler must never see a set flag with the action half made.
  g_end_deferred = 0;
  EndSignalAction() = std::move(action);
  // An empty action leaves the flag at 0, which is how deferring is switched off.
  g_end_deferred = EndSignalAction() ? 1 : 0;
}

bool EndSignalsDeferred() { return g_end_deferred != 0; }

void EndAfterSignal(int signal_number) {
  g_end_deferred = 0;
  // Moved into a local, so the action runs at most once even if it leads back here.
  std::function<void()> action = std::move(EndSignalAction());
  if (action) action();
  // Outside the handler the half-done steps can be undone as well.
  RunEndGuards();
  EndOnSignal(signal_number);
}

void EndOutOfMemory() {
  // The heap is exhausted: nothing here may allocate.
  curses_internal::RestoreTerminal();
  curses_internal::WriteLastLine("Runtime error 203: Out of memory");
  // _Exit need not flush the stdio streams, so they are flushed by hand; it also skips static
  // destructors.
  std::fflush(nullptr);
  std::_Exit(203);
}

const char* DosErrorText(DosError error) {
  switch (error) {
    case DosError::kFileNotFound:
      return "File not found";
    case DosError::kPathNotFound:
      return "Path not found";
    case DosError::kTooManyOpenFiles:
      return "Too many open files";
    case DosError::kAccessDenied:
      return "File access denied";
    case DosError::kInvalidDrive:
      return "Invalid drive number";
    case DosError::kCurrentDirectory:
      return "Cannot remove current directory";
    case DosError::kNotSameDevice:
      return "Not same device";
    case DosError::kNoMoreFiles:
      return "No more files";
    case DosError::kFileExists:
      return "File exists";
    case DosError::kReadPastEnd:
      return "Disk read error";
    case DosError::kDiskFull:
      return "Disk write error";
    // Listed without a text of its own, so it shares the general one below. Having no default lets
    // the compiler warn about an enumerator left out.
    case DosError::kNone:
      break;
  }
  return "I/O error";
}

}  // namespace vorrand
