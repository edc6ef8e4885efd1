#pragma once
// The command line. Vorrand takes no arguments to run; --help and --version
// answer on standard output without a terminal or a BBS, and anything else is
// refused before the screen is touched. main() hands a command line that
// starts with a batch command (post, label, check) to the batch front end
// (batch/batch.h) first.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorrand {

// Exit status for an argument the program does not take.
inline constexpr int kUsageStatus = 2;

// What the arguments (without the program name) ask for.
enum class CommandLineAction : std::uint8_t { kRun, kHelp, kVersion, kRefuse };

struct CommandLine {
  CommandLineAction action = CommandLineAction::kRun;
  std::string refused;  // kRefuse: the first argument not taken, as given
};

// No argument runs the program; every argument must be --help or --version,
// and --help wins over --version. The first other argument is refused.
CommandLine ReadCommandLine(std::span<const char* const> arguments);

// The text --help prints: what the program is, its environment variables
// and where the manual is. Lines end with "\n".
std::string UsageText();
// The line --version prints, with its "\n".
std::string VersionText();
// The line on standard error for a refused argument, naming it with every
// control byte shown as "?" and pointing at --help, with its "\n".
std::string RefusalText(std::string_view argument);

// Answers the command line of main(): the exit status when the arguments
// were answered (help or version written, an argument refused), nullopt when
// the program is to run. A failed write of the answer gives status 1.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv);

}  // namespace vorrand
