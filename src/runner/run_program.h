#pragma once
// Running an outside program: the child starts directly (no shell) in the
// current directory, on the terminal, and this program waits for it.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/child_process.h"
#include "dos/dos.h"
#include "screen/screen.h"

namespace vorrand {

// How a run of an outside program ended. The failed starts carry the DOS
// load error's code.
enum class RunResult : std::uint8_t {
  kRan = 0,                 // the child ran and ended by itself (ChildEnd has its status)
  kFileNotFound = 2,        // no such program
  kPathNotFound = 3,        // a directory of its path does not exist
  kAccessDenied = 5,        // the file exists but cannot be executed
  kInsufficientMemory = 8,  // no process or no room for its arguments
  // A signal ended the child (Ctrl-C reaching it, a kill): it ran, but what
  // it left behind is unfinished and must not be used.
  kInterrupted = 255,
};

// Runs the program at DOS path `program_path` with `command_line`, split at
// blanks into arguments; an argument holding a backslash is turned into the
// host path it names. ShowRunError has shown every result but kRan.
[[nodiscard]] RunResult RunProgram(Screen& screen, Dos& dos, std::string_view program_path,
                                   std::string_view command_line);

// As RunProgram, with the arguments already split: each is passed as one
// argument (an argument holding a backslash is turned into its host path).
// With `end` given, the child's standard error is kept off the terminal and
// its exit status and last line of standard error are given there
// (RunChildProcess); a child that did not start leaves `end` as ChildEnd{}.
[[nodiscard]] RunResult RunProgramArgs(Screen& screen, Dos& dos, std::string_view program_path,
                                       const std::vector<std::string>& arguments,
                                       ChildEnd* end = nullptr);

// As RunProgramArgs, for the program `name` that PATH holds (found as
// FindProgramOnPath does: absolute directories only, an executable file):
// kFileNotFound, after its message, when no directory of PATH holds it.
[[nodiscard]] RunResult RunPathProgramArgs(Screen& screen, Dos& dos, std::string_view name,
                                           const std::vector<std::string>& arguments,
                                           ChildEnd* end = nullptr);

// An outside program as a configuration names it: by DOS path on the
// drives, or by a name that PATH holds.
class ProgramRef {
 public:
  // No program: running it fails as for a DOS path that names none.
  ProgramRef() = default;
  static ProgramRef OnDrives(std::string dos_path) {
    return ProgramRef(std::move(dos_path), false);
  }
  static ProgramRef OnPath(std::string name) { return ProgramRef(std::move(name), true); }

  // As RunProgramArgs for a program on the drives, RunPathProgramArgs for
  // one on PATH; `end` as there.
  [[nodiscard]] RunResult Run(Screen& screen, Dos& dos, const std::vector<std::string>& arguments,
                              ChildEnd* end = nullptr) const;

 private:
  ProgramRef(std::string name, bool on_path) : name_(std::move(name)), on_path_(on_path) {}
  std::string name_;
  bool on_path_ = false;
};

// Shows the message of `result` for 1,200 ms ("Dos-shell error 2: File not
// found", ..., "Dos-shell: Program interrupted" for kInterrupted; kAccessDenied
// has no text of its own: "Dos-shell error ?: Unknown error - report to the
// author.").
void ShowRunError(Screen& screen, RunResult result);
// The text of that message.
const char* RunErrorText(RunResult result);

}  // namespace vorrand
