#pragma once
// The command lines of the batch commands, read without touching the BBS:
//   vorrand post --to CALL [--type P|B] [--chunk N] FILE...
//   vorrand label FILE [TEXT]
//   vorrand label --delete FILE
//   vorrand check [--prune] [DIR]
// An option's value follows it as the next argument or after "=" (--to=ALL);
// "--" ends the options, so that a FILE may start with "-". --help anywhere
// before "--" asks for the command's help. The values are checked here as
// the send dialog and the label field check them, so that a command that
// would be refused there is refused before anything runs; texts become CP437,
// the program's own text.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorrand {

// The most characters of a label, as the label field takes them.
inline constexpr std::size_t kLabelTextRoom = 39;
// The send dialog's destination field and its chunk-size bounds.
inline constexpr std::size_t kDestinationRoom = 30;
inline constexpr std::int16_t kBatchMinChunk = 100;
inline constexpr std::int16_t kBatchMaxChunk = 32000;

struct PostArgs {
  std::string destination;  // CP437, upper-cased, 3 to 30 characters
  std::string type = "P";   // "P" or "B"
  std::int16_t chunk_size = 5000;
  std::vector<std::string> files;  // as given (host bytes)
};

struct LabelArgs {
  std::string file;                 // as given
  std::optional<std::string> text;  // CP437, at most 39 characters
  bool remove = false;              // --delete
};

struct CheckArgs {
  bool prune = false;
  std::optional<std::string> dir;  // as given
};

// The command's --help.
struct HelpArgs {};
// A misuse: the line to say, without the program's name and without "\n".
struct UsageError {
  std::string text;
};

using BatchArgs = std::variant<PostArgs, LabelArgs, CheckArgs, HelpArgs, UsageError>;

// Whether `word` names a batch command: "post", "label" or "check".
bool IsBatchCommand(std::string_view word);

// Reads the arguments after the command's name.
BatchArgs ReadPostArgs(std::span<const std::string> arguments);
BatchArgs ReadLabelArgs(std::span<const std::string> arguments);
BatchArgs ReadCheckArgs(std::span<const std::string> arguments);

// The CP437 text of a label given as UTF-8, when the label field could hold
// it: at most 39 characters, each one that can be typed there (a character
// of code page 437 that is not a control code). nullopt otherwise.
std::optional<std::string> LabelTextOf(std::string_view utf8);

// The --help texts, each line ending with "\n".
std::string PostHelp();
std::string LabelHelp();
std::string CheckHelp();

}  // namespace vorrand
