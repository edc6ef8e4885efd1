#pragma once
// The one way out of the program other than returning from main: every end
// restores the terminal first.

#include "platform/dos.h"

namespace vorrand {

// Restores the terminal (when a terminal screen is open) and ends the process
// with `status`: the quit sequence, the start-up failures and Ctrl-C all end
// here.
[[noreturn]] void EndProgram(int status);

// Restores the terminal, writes "Runtime error N: TEXT" on its own line and
// ends with status N.
[[noreturn]] void EndWithRunTimeError(DosError error);

// Ends the program with the message of an exhausted heap (status 203, as the
// DOS run-time does); installed with std::set_new_handler by main.
[[noreturn]] void EndOutOfMemory();

// The text of a DOS error code for messages ("File not found", ...).
const char* DosErrorText(DosError error);

}  // namespace vorrand
