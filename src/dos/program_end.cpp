#include "dos/program_end.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace vorrand {

namespace {

EndHook end_hook = nullptr;
// Set before the screen kit installs the signal handlers that read it.
const EndTerminal* g_terminal = nullptr;

void RestoreTerminal() {
  if (g_terminal != nullptr) g_terminal->restore();
}

// Allocates nothing, so that it serves when the heap is exhausted.
void WriteLastLine(std::string_view line) {
  if (g_terminal != nullptr && g_terminal->write_last_line(line)) return;
  std::fflush(stdout);
  char buffer[300];
  const std::size_t length = std::min(line.size(), sizeof buffer - 1);
  std::memcpy(buffer, line.data(), length);
  buffer[length] = '\n';
  std::size_t written = 0;
  while (written < length + 1) {
    const ssize_t count = write(STDERR_FILENO, buffer + written, length + 1 - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    written += static_cast<std::size_t>(count);
  }
}

[[noreturn]] void Exit(int status) {
  if (end_hook != nullptr) end_hook(status);
  std::exit(status);
}

std::vector<EndGuard*>& LiveGuards() {
  static std::vector<EndGuard*> guards;
  return guards;
}

}  // namespace

void SetEndHookForFuzzing(EndHook hook) { end_hook = hook; }

void SetEndTerminal(const EndTerminal* terminal) { g_terminal = terminal; }

EndGuard::EndGuard(std::function<void()> undo) : undo_(std::move(undo)) {
  LiveGuards().push_back(this);
}

EndGuard::~EndGuard() {
  std::vector<EndGuard*>& guards = LiveGuards();
  guards.erase(std::remove(guards.begin(), guards.end(), this), guards.end());
}

// Each guard leaves the list before it runs, so that an end reached from
// inside one does not run it again.
void RunEndGuards() {
  std::vector<EndGuard*>& guards = LiveGuards();
  while (!guards.empty()) {
    EndGuard* guard = guards.back();
    guards.pop_back();
    if (guard->undo_) guard->undo_();
  }
}

void EndProgram(int status) {
  RunEndGuards();
  RestoreTerminal();
  Exit(status);
}

void EndWithRunTimeError(DosError error) {
  RunEndGuards();
  RestoreTerminal();
  const int code = static_cast<int>(error);
  WriteLastLine("Runtime error " + std::to_string(code) + ": " + DosErrorText(error));
  Exit(code);
}

void EndOnSignal(int signal_number) {
  if (g_terminal != nullptr) g_terminal->restore_from_signal();
  _exit(128 + signal_number);
}

namespace {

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
  g_end_deferred = EndSignalAction() ? 1 : 0;
}

bool EndSignalsDeferred() { return g_end_deferred != 0; }

void EndAfterSignal(int signal_number) {
  g_end_deferred = 0;
  std::function<void()> action = std::move(EndSignalAction());
  if (action) action();
  // Outside the handler the half-done steps can be undone as well.
  RunEndGuards();
  EndOnSignal(signal_number);
}

void EndAfterBreak(int status) {
  g_end_deferred = 0;
  std::function<void()> action = std::move(EndSignalAction());
  if (action) action();
  EndProgram(status);
}

void EndOutOfMemory() {
  // The heap is exhausted: nothing here may allocate.
  RestoreTerminal();
  WriteLastLine("Runtime error 203: Out of memory");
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
    case DosError::kNone:
      break;
  }
  return "I/O error";
}

}  // namespace vorrand
