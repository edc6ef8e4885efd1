#pragma once
// Running an outside program: the child starts directly (no shell) in the
// current directory, on the terminal, and this program waits for it.

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/screen.h"

namespace vorrand {

// The result of a child that a signal ended (Ctrl-C reaching it, a kill):
// it ran, but what it left behind is unfinished and must not be used.
inline constexpr int kRunInterrupted = 255;

// Runs the program at DOS path `program_path` with `command_line`, split at
// blanks into arguments; an argument holding a backslash is turned into the
// host path it names. 0 when the child ran and ended by itself (its own exit
// code is not collected); kRunInterrupted when a signal ended it; else the
// DOS load error (2 program not found, 3 its directory not found, 5 not
// executable, 8 out of memory). ShowRunError has shown every result but 0.
int RunProgram(Screen& screen, Dos& dos, std::string_view program_path,
               std::string_view command_line);

// As RunProgram, with the arguments already split: each is passed as one
// argument (an argument holding a backslash is turned into its host path).
int RunProgramArgs(Screen& screen, Dos& dos, std::string_view program_path,
                   const std::vector<std::string>& arguments);

// As RunProgramArgs, for the program `name` that PATH holds (found as
// FindProgramOnPath does: absolute directories only, an executable file):
// 2, program not found, when no directory of PATH holds it.
int RunPathProgramArgs(Screen& screen, Dos& dos, std::string_view name,
                       const std::vector<std::string>& arguments);

// Shows the message of result `code` for 1,200 ms ("Dos-shell error 2: File
// not found", ..., "Dos-shell: Program interrupted" for kRunInterrupted).
void ShowRunError(Screen& screen, int code);

}  // namespace vorrand
