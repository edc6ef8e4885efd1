#pragma once
// The built program run as a cron job or a script runs it: in a session of
// its own, so that it has no controlling terminal, with standard input on
// /dev/null and standard output and error each read into a string.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace vorrand::test {

struct BatchRun {
  int status = -1;  // the exit status; 128 + the signal when one ended it
  std::string out;  // what it wrote to standard output
  std::string err;  // what it wrote to standard error
};

// Runs `program` with `args` in `cwd` (empty: the test's own), with the test's
// environment changed by `env` ("NAME=value" sets NAME, "NAME=" removes it),
// and waits for it to end. `started`, when given, is called with the
// child's process id on a thread of its own while the child runs, as the
// other side of a test (a BBS releasing its lock, a signal).
BatchRun RunWithoutTerminal(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& env, const std::string& cwd = "",
                            const std::function<void(pid_t)>& started = {});

// The same for `vorrand`.
BatchRun RunVorrandBatch(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         const std::string& cwd = "",
                         const std::function<void(pid_t)>& started = {});

}  // namespace vorrand::test
