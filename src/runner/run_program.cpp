/*
 * Runs outside programs on the user's terminal and reports the runs that fail. RunProgram splits a
 * command line and hands it to RunProgramArgs, which maps the DOS path to a host path;
 * RunPathProgramArgs searches PATH instead. Both meet in StartAndWait, which converts the
 * arguments, checks that the program can start, and suspends the screen around the child. Any
 * result but kRan is shown to the user before it is returned, so callers need not show it again.
 */
#include "runner/run_program.h"

#include <filesystem>
#include <optional>

#include "dos/child_process.h"
#include "dos/cp437.h"
#include "util/boxes.h"

namespace vorrand {

namespace {

// A path with a drive letter counts as not relative, even C:TEST.ZIP, which has no backslash after
// the colon. An empty path counts as relative.
bool IsRelativeDosPath(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return false;
  return path.empty() || (path[0] != '\\' && path[0] != '/');
}

// The host form of an argument that names a file. A relative DOS path stays
// relative (..\TEST.ZIP reaches the child as ../TEST.ZIP in the host
// spelling), since the child starts in the host directory behind the current
// DOS directory.
std::string HostArgument(const Dos& dos, std::string_view argument) {
  const DosResult<std::string> host = dos.HostPath(argument);
  // An argument that maps to no host path is still passed on, with only its spelling changed:
  // NODIR\A.TXT becomes NODIR/A.TXT.
  if (!host.ok()) {
    std::string fallback = Cp437ToUtf8(argument);
    for (char& ch : fallback) {
      if (ch == '\\') ch = '/';
    }
    return fallback;
  }
  if (IsRelativeDosPath(argument)) {
    const DosResult<std::string> current = dos.CurrentDirectory();
    if (current.ok()) {
      const DosResult<std::string> host_current = dos.HostPath(current.value);
      if (host_current.ok()) {
        // Worked out on the text of the two paths, without touching the disk: /d/TEST.ZIP seen
        // from /d/WORK gives ../TEST.ZIP. The result is empty when neither path can be expressed
        // from the other, and the full host path is used then.
        const std::filesystem::path relative =
            std::filesystem::path(host.value).lexically_relative(host_current.value);
        if (!relative.empty()) return relative.string();
      }
    }
  }
  return host.value;
}

// Translates the outcome of the start into the DOS-style result. There is no default in the
// switch, so a new ChildStart value draws a compiler warning; the return after it covers values
// outside the enumeration.
RunResult StartResult(ChildStart start) {
  switch (start) {
    case ChildStart::kRan:
      return RunResult::kRan;
    case ChildStart::kInterrupted:
      return RunResult::kInterrupted;
    case ChildStart::kProgramNotFound:
      return RunResult::kFileNotFound;
    case ChildStart::kDirectoryNotFound:
      return RunResult::kPathNotFound;
    case ChildStart::kNotExecutable:
      return RunResult::kAccessDenied;
    case ChildStart::kOutOfMemory:
      return RunResult::kInsufficientMemory;
  }
  return RunResult::kAccessDenied;
}

RunResult StartAndWait(Screen& screen, Dos& dos, const std::string& host_program,
                       const std::vector<std::string>& arguments, ChildEnd* end) {
  std::vector<std::string> host_arguments;
  host_arguments.reserve(arguments.size() + 1);
  // By convention the first argument a program receives is its own path, hence the one extra place
  // reserved above.
  host_arguments.push_back(host_program);
  for (const std::string& argument : arguments) {
    // Only a backslash marks an argument as a path. A switch such as /S, or a plain file name,
    // just has its characters converted to UTF-8.
    host_arguments.push_back(argument.find('\\') != std::string::npos ? HostArgument(dos, argument)
                                                                      : Cp437ToUtf8(argument));
  }
  // A program that cannot start leaves the terminal to this program.
  if (const std::optional<ChildStart> problem = StartProblem(host_program)) {
    return StartResult(*problem);
  }
  screen.SuspendForChild();
  // The start can still fail after the check above, so the screen is resumed whatever the outcome,
  // and before the caller shows a message on it.
  const ChildStart start = RunChildProcess(host_program, host_arguments, end);
  screen.ResumeAfterChild();
  return StartResult(start);
}

}  // namespace

// Only spaces separate arguments, and quotes have no special meaning. The child's exit status is
// not available by this route, as no ChildEnd is passed on.
RunResult RunProgram(Screen& screen, Dos& dos, std::string_view program_path,
                     std::string_view command_line) {
  std::vector<std::string> arguments;
  std::string_view rest = command_line;
  while (!rest.empty()) {
    // Skipping the whole run of spaces keeps empty arguments out: "  -r  A.ZIP " gives -r and
    // A.ZIP, and the last space alone ends the loop.
    const std::string_view::size_type start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const std::string_view::size_type end = rest.find(' ');
    arguments.emplace_back(rest.substr(0, end));
    // After the last word there is no further space, so the rest is emptied and the loop stops.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  }
  return RunProgramArgs(screen, dos, program_path, arguments);
}

RunResult RunProgramArgs(Screen& screen, Dos& dos, std::string_view program_path,
                         const std::vector<std::string>& arguments, ChildEnd* end) {
  // Cleared before anything can fail, so a reused ChildEnd does not keep the status of an earlier
  // run.
  if (end != nullptr) *end = ChildEnd{};
  const DosResult<std::string> program = dos.HostPath(program_path);
  // The default for a path that cannot be mapped: any error other than kFileNotFound is reported
  // as path not found.
  RunResult result = RunResult::kPathNotFound;
  if (program.ok()) {
    result = StartAndWait(screen, dos, program.value, arguments, end);
  } else if (program.error == DosError::kFileNotFound) {
    result = RunResult::kFileNotFound;
  }
  if (result != RunResult::kRan) ShowRunError(screen, result);
  return result;
}

RunResult RunPathProgramArgs(Screen& screen, Dos& dos, std::string_view name,
                             const std::vector<std::string>& arguments, ChildEnd* end) {
  if (end != nullptr) *end = ChildEnd{};
  // The name is looked up as given and the result is already a host path, so it does not go
  // through Dos::HostPath.
  const std::optional<std::string> program = FindProgramOnPath(name);
  const RunResult result =
      program ? StartAndWait(screen, dos, *program, arguments, end) : RunResult::kFileNotFound;
  if (result != RunResult::kRan) ShowRunError(screen, result);
  return result;
}

RunResult ProgramRef::Run(Screen& screen, Dos& dos, const std::vector<std::string>& arguments,
                          ChildEnd* end) const {
  return on_path_ ? RunPathProgramArgs(screen, dos, name_, arguments, end)
                  : RunProgramArgs(screen, dos, name_, arguments, end);
}

const char* RunErrorText(RunResult result) {
  switch (result) {
    case RunResult::kFileNotFound:
      return "Dos-shell error 2: File not found";
    case RunResult::kPathNotFound:
      return "Dos-shell error 3: Path not found";
    case RunResult::kInsufficientMemory:
      return "Dos-shell error 8: Insufficient memory";
    case RunResult::kInterrupted:
      return "Dos-shell: Program interrupted";
    // kRan is no error and has no message; it is listed so that the switch covers the whole
    // enumeration.
    case RunResult::kRan:
    case RunResult::kAccessDenied:
      break;
  }
  return "Dos-shell error ?: Unknown error - report to the author.";
}

void ShowRunError(Screen& screen, RunResult result) {
  TimedNotice(screen, RunErrorText(result), kNoticeMs);
}

}  // namespace vorrand
