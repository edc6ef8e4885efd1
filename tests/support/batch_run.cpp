/*
 * Starts a program in a child process without a terminal, collects its two output streams through
 * pipes and turns its end into one status number. The order is fixed: fork, close the parent's
 * write ends, start the callback thread, read to the end, join, then reap.
 */
#include "support/batch_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace vorrand::test {

namespace {

// Reads both pipes to their ends together, so that a child filling one of
// them is never blocked while the other is read.
void ReadBoth(int out_fd, int err_fd, std::string& out, std::string& err) {
  // poll skips negative descriptors, so setting fd to -1 retires a finished pipe while the other
  // is still read.
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* into[2] = {&out, &err};
  int open = 2;
  char buffer[4096];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

BatchRun RunWithoutTerminal(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& env, const std::string& cwd,
                            const std::function<void(pid_t)>& started) {
  BatchRun run;
  // Close-on-exec keeps the pipe ends out of the new program; the copies dup2 makes on 1 and 2 do
  // not carry the flag.
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return run;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return run;
  }
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into words, which must not grow after this.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    setsid();  // no controlling terminal, as under cron
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    for (const std::string& entry : env) {
      const std::size_t equals = entry.find('=');
      // Split at the first "=", so "VORRAND_DRIVES=C=/x" sets the value "C=/x".
      const std::string name = entry.substr(0, equals);
      if (equals == std::string::npos || equals + 1 == entry.size()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), entry.c_str() + equals + 1, 1);
      }
    }
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    execv(program.c_str(), argv.data());
    // _exit leaves the parent's exit handlers and copied stream buffers alone.
    _exit(127);
  }
  // While the parent held a write end, ReadBoth would never see the end.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (child < 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return run;
  }
  std::thread other_side;
  if (started) other_side = std::thread([&started, child] { started(child); });
  ReadBoth(out_pipe[0], err_pipe[0], run.out, run.err);
  // Joined before waitpid: until the child is reaped its process id cannot be reused, so the
  // callback cannot signal a stranger.
  if (other_side.joinable()) other_side.join();
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  // SIGINT, signal 2, gives 130.
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return run;
}

BatchRun RunVorrandBatch(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         const std::string& cwd, const std::function<void(pid_t)>& started) {
  return RunWithoutTerminal(VORRAND_BINARY, args, env, cwd, started);
}

}  // namespace vorrand::test
