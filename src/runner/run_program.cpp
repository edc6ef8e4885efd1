#include "runner/run_program.h"

#include <filesystem>
#include <optional>

#include "platform/child_process.h"
#include "platform/cp437.h"
#include "util/boxes.h"

namespace vorrand {

namespace {

// Result codes of a start, as DOS gives them for a failed program load.
constexpr int kRan = 0;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kAccessDenied = 5;
constexpr int kInsufficientMemory = 8;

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
        const std::filesystem::path relative =
            std::filesystem::path(host.value).lexically_relative(host_current.value);
        if (!relative.empty()) return relative.string();
      }
    }
  }
  return host.value;
}

int StartCode(ChildStart start) {
  switch (start) {
    case ChildStart::kRan:
      return kRan;
    case ChildStart::kInterrupted:
      return kRunInterrupted;
    case ChildStart::kProgramNotFound:
      return kFileNotFound;
    case ChildStart::kDirectoryNotFound:
      return kPathNotFound;
    case ChildStart::kNotExecutable:
      return kAccessDenied;
    case ChildStart::kOutOfMemory:
      return kInsufficientMemory;
  }
  return kAccessDenied;
}

int StartAndWait(Screen& screen, Dos& dos, const std::string& host_program,
                 const std::vector<std::string>& arguments) {
  std::vector<std::string> host_arguments;
  host_arguments.reserve(arguments.size() + 1);
  host_arguments.push_back(host_program);
  for (const std::string& argument : arguments) {
    host_arguments.push_back(argument.find('\\') != std::string::npos ? HostArgument(dos, argument)
                                                                      : Cp437ToUtf8(argument));
  }
  // A program that cannot start leaves the terminal to this program.
  if (const std::optional<ChildStart> problem = StartProblem(host_program)) {
    return StartCode(*problem);
  }
  screen.SuspendForChild();
  const ChildStart start = RunChildProcess(host_program, host_arguments);
  screen.ResumeAfterChild();
  return StartCode(start);
}

}  // namespace

int RunProgram(Screen& screen, Dos& dos, std::string_view program_path,
               std::string_view command_line) {
  std::vector<std::string> arguments;
  std::string_view rest = command_line;
  while (!rest.empty()) {
    const std::string_view::size_type start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const std::string_view::size_type end = rest.find(' ');
    arguments.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  }
  return RunProgramArgs(screen, dos, program_path, arguments);
}

int RunProgramArgs(Screen& screen, Dos& dos, std::string_view program_path,
                   const std::vector<std::string>& arguments) {
  const DosResult<std::string> program = dos.HostPath(program_path);
  const int code = !program.ok() ? (program.error == DosError::kFileNotFound ? kFileNotFound
                                                                              : kPathNotFound)
                                 : StartAndWait(screen, dos, program.value, arguments);
  if (code != kRan) ShowRunError(screen, code);
  return code;
}

int RunPathProgramArgs(Screen& screen, Dos& dos, std::string_view name,
                       const std::vector<std::string>& arguments) {
  const std::optional<std::string> program = FindProgramOnPath(name);
  const int code = program ? StartAndWait(screen, dos, *program, arguments) : kFileNotFound;
  if (code != kRan) ShowRunError(screen, code);
  return code;
}

void ShowRunError(Screen& screen, int code) {
  const char* text = "Dos-shell error ?: Unknown error - report to the author.";
  switch (code) {
    case 1:
      text = "Swap error 1: Disk error or EMS error";
      break;
    case kFileNotFound:
      text = "Dos-shell error 2: File not found";
      break;
    case kPathNotFound:
      text = "Dos-shell error 3: Path not found";
      break;
    case kInsufficientMemory:
      text = "Dos-shell error 8: Insufficient memory";
      break;
    case kRunInterrupted:
      text = "Dos-shell: Program interrupted";
      break;
    default:
      break;
  }
  TimedNotice(screen, text, kNoticeMs);
}

}  // namespace vorrand
