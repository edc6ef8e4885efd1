#include "dos/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "dos/cp437.h"

namespace vorrand {

namespace {

// The signals a shell lets through to its foreground child only.
constexpr int kKeyboardSignals[] = {SIGINT, SIGQUIT};

// Why execv refused `host_program`, in the terms of a program start.
ChildStart StartFailure(const std::string& host_program, int error) {
  switch (error) {
    case ENOENT: {
      // ENOENT covers a missing file and a missing directory alike; tell
      // them apart by the directory.
      const std::string::size_type slash = host_program.rfind('/');
      const std::string directory =
          slash == std::string::npos ? "." : host_program.substr(0, slash == 0 ? 1 : slash);
      struct stat facts {};
      if (stat(directory.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode)) {
        return ChildStart::kProgramNotFound;
      }
      return ChildStart::kDirectoryNotFound;
    }
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return ChildStart::kDirectoryNotFound;
    case ENOMEM:
    case E2BIG:
    case EAGAIN:
      return ChildStart::kOutOfMemory;
    default:
      return ChildStart::kNotExecutable;
  }
}

// The most of a child's standard error read back: its last line is in it.
constexpr long kErrorTailBytes = 4096;
constexpr std::size_t kMostLineLength = 255;

// The last line of `bytes` that holds more than blanks, as ChildEnd gives it.
std::string LastLine(std::string_view bytes) {
  const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r'; };
  std::size_t end = bytes.size();
  while (end > 0) {
    const std::size_t start = bytes.rfind('\n', end - 1);
    const std::size_t from = start == std::string_view::npos ? 0 : start + 1;
    std::string_view line = bytes.substr(from, end - from);
    // What a terminal shows of a line that a carriage return rewound.
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (const std::size_t cr = line.rfind('\r'); cr != std::string_view::npos) {
      line.remove_prefix(cr + 1);
    }
    if (std::any_of(line.begin(), line.end(), [&](char ch) { return !blank(ch); })) {
      std::string text = Utf8ToCp437(line);
      std::replace(text.begin(), text.end(), '\t', ' ');
      const std::size_t first = text.find_first_not_of(' ');
      const std::size_t last = text.find_last_not_of(' ');
      return text.substr(first, std::min(last - first + 1, kMostLineLength));
    }
    if (from == 0) break;
    end = from - 1;
  }
  return {};
}

// The last line of the file behind `capture`, read from its end.
std::string LastLineOf(std::FILE* capture) {
  if (std::fseek(capture, 0, SEEK_END) != 0) return {};
  const long size = std::ftell(capture);
  if (size <= 0) return {};
  const long from = std::max(0L, size - kErrorTailBytes);
  if (std::fseek(capture, from, SEEK_SET) != 0) return {};
  std::string bytes(static_cast<std::size_t>(size - from), '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), capture));
  return LastLine(bytes);
}

}  // namespace

std::optional<ChildStart> StartProblem(const std::string& host_program) {
  struct stat facts {};
  if (stat(host_program.c_str(), &facts) != 0) return StartFailure(host_program, errno);
  if (!S_ISREG(facts.st_mode)) return ChildStart::kNotExecutable;
  if (access(host_program.c_str(), X_OK) != 0) return StartFailure(host_program, errno);
  return std::nullopt;
}

std::optional<std::string> FindProgramOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || name.empty() || name.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::string_view::size_type colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
    if (dir.empty() || dir.front() != '/') continue;
    std::string candidate(dir);
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    struct stat facts {};
    if (stat(candidate.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

ChildStart RunChildProcess(const std::string& host_program,
                           const std::vector<std::string>& arguments, ChildEnd* end) {
  if (end != nullptr) *end = ChildEnd{};
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // The child reports a failed execv through this pipe; a successful one
  // closes it unwritten (close-on-exec).
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return ChildStart::kOutOfMemory;
  // An unlinked file, so that a child writing much never blocks on a full
  // pipe and nothing is left behind.
  std::FILE* const capture = end != nullptr ? std::tmpfile() : nullptr;

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction saved[2];
  for (int i = 0; i < 2; ++i) sigaction(kKeyboardSignals[i], &ignore, &saved[i]);

  const pid_t child = fork();
  if (child == 0) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int signal_number : kKeyboardSignals) sigaction(signal_number, &standard, nullptr);
    sigaction(SIGPIPE, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    close(report[0]);
    if (capture != nullptr && dup2(fileno(capture), STDERR_FILENO) == STDERR_FILENO) {
      close(fileno(capture));
    }
    execv(host_program.c_str(), argv.data());
    const int error = errno;
    [[maybe_unused]] const ssize_t written = write(report[1], &error, sizeof error);
    _exit(127);
  }

  ChildStart outcome = ChildStart::kRan;
  close(report[1]);
  if (child < 0) {
    outcome = ChildStart::kOutOfMemory;
  } else {
    int error = 0;
    ssize_t got;
    do {
      got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof error)) outcome = StartFailure(host_program, error);
    int status = 0;
    pid_t waited;
    do {
      waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (outcome == ChildStart::kRan && waited == child && WIFSIGNALED(status)) {
      outcome = ChildStart::kInterrupted;
    }
    if (end != nullptr && outcome == ChildStart::kRan && waited == child && WIFEXITED(status)) {
      end->exit_status = WEXITSTATUS(status);
    }
  }
  close(report[0]);
  if (capture != nullptr) {
    if (outcome == ChildStart::kRan || outcome == ChildStart::kInterrupted) {
      end->last_error_line = LastLineOf(capture);
    }
    std::fclose(capture);
  }
  for (int i = 0; i < 2; ++i) sigaction(kKeyboardSignals[i], &saved[i], nullptr);
  return outcome;
}

}  // namespace vorrand
