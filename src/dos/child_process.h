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
  kRan,                // the program started and has ended (its exit code is not collected)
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

// Runs the program at `host_program` with `arguments` (the first being the
// program's own name, as argv[0]) in the host working directory and with this
// process's environment, and waits for it to end. While it runs, this process
// ignores Ctrl-C and Ctrl-\ so that they reach only the child, as a shell does;
// the child starts with the default handling of every signal. A child that a
// signal ends gives kInterrupted: its work was cut short.
ChildStart RunChildProcess(const std::string& host_program,
                           const std::vector<std::string>& arguments);

}  // namespace vorrand
