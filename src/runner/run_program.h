#pragma once
// Running an outside program: the child starts directly (no shell) in the
// current directory, on the terminal, and this program waits for it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "screen/screen.h"

namespace vorrand {

// How a run of an outside program ended. The failed starts carry the DOS
// load error's code.
enum class RunResult : std::uint8_t {
  kRan = 0,                 // the child ran and ended by itself (its exit code is not collected)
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
[[nodiscard]] RunResult RunProgramArgs(Screen& screen, Dos& dos, std::string_view program_path,
                                       const std::vector<std::string>& arguments);

// As RunProgramArgs, for the program `name` that PATH holds (found as
// FindProgramOnPath does: absolute directories only, an executable file):
// kFileNotFound, after its message, when no directory of PATH holds it.
[[nodiscard]] RunResult RunPathProgramArgs(Screen& screen, Dos& dos, std::string_view name,
                                           const std::vector<std::string>& arguments);

// Shows the message of `result` for 1,200 ms ("Dos-shell error 2: File not
// found", ..., "Dos-shell: Program interrupted" for kInterrupted; kAccessDenied
// has no text of its own: "Dos-shell error ?: Unknown error - report to the
// author.").
void ShowRunError(Screen& screen, RunResult result);

}  // namespace vorrand
