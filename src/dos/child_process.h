#pragma once
// Starting an outside program as a child process and waiting for it to end.
// Host paths in, the outcome of the start out; no shell stands between this
// program and the child, so every argument reaches it exactly as given.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorrand {

// How a child's start went.
enum class ChildStart : std::uint8_t {
  kRan,                // the program started and has ended by itself (ChildEnd has its status)
  kInterrupted,        // the program started and a signal ended it (Ctrl-C, a kill)
  kProgramNotFound,    // its directory exists but holds no such file
  kDirectoryNotFound,  // a directory of its path does not exist
  kNotExecutable,      // the file exists but the host refuses to run it
  kOutOfMemory,        // no process or no room for its arguments
};

// Why the program at `host_program` cannot start, found without starting it:
// nullopt when it is a file this process may execute (its start can still
// fail, for a file the host does not know how to run).
std::optional<ChildStart> StartProblem(const std::string& host_program);

// The host path of program `name` as a shell finds it on PATH: the first
// directory of PATH, in order, that holds a regular file of that name which
// this process may execute. Only absolute directories count: an empty or
// relative entry, which a shell reads against the working directory, is
// passed over, so that a file of the browsed directory never runs in the
// program's place. nullopt when PATH is unset or empty, `name` is empty or
// holds a "/", or no directory holds it.
std::optional<std::string> FindProgramOnPath(std::string_view name);

// How a child that ran ended, for a caller that wants to tell why it failed.
struct ChildEnd {
  int exit_status = 0;  // its exit status, 0 to 255; 0 unless it ran and ended by itself
  // The last line it wrote to its standard error that holds more than blanks,
  // in CP437 (a carriage return inside the line keeps what follows it, as a
  // terminal shows it; tabs become blanks; blanks at either end go), at most
  // 255 characters; empty when it wrote none.
  std::string last_error_line;
};

// Runs the program at `host_program` with `arguments` (the first being the
// program's own name, as argv[0]) in the host working directory and with this
// process's environment, and waits for it to end. While it runs, this process
// ignores Ctrl-C and Ctrl-\ so that they reach only the child, as a shell does;
// the child starts with the default handling of every signal. A child that a
// signal ends gives kInterrupted: its work was cut short. With `end` given,
// the child's standard error goes to a file of its own instead of the
// terminal (where no such file can be made, to the terminal as without
// `end`), and `end` is filled in.
ChildStart RunChildProcess(const std::string& host_program,
                           const std::vector<std::string>& arguments, ChildEnd* end = nullptr);

}  // namespace vorrand
