/*
 * Parses the command lines of the batch commands into typed arguments, without printing or opening
 * files. Each reader has SplitArguments sort the words into options and operands, answers help
 * before any error, and then checks the values and the number of operands. The destination and the
 * label text are converted from UTF-8 to CP437 before they are measured, so their limits count
 * characters; file operands pass through unchanged.
 */
#include "batch/batch_args.h"

#include <algorithm>
#include <map>
#include <utility>

#include "dos/cp437.h"
#include "util/text.h"

namespace vorrand {

namespace {

// The arguments of one command split into options and operands.
struct Split {
  std::map<std::string, std::string> values;  // option -> its value (the last given)
  std::vector<std::string> flags;             // options without a value, in order
  std::vector<std::string> operands;
  bool help = false;
  // Holds the first error only. Splitting goes on after it, so a later --help still wins over it.
  std::optional<std::string> error;
};

// `valued` and `plain` are the command's options with and without a value.
Split SplitArguments(std::span<const std::string> arguments,
                     std::initializer_list<std::string_view> valued,
                     std::initializer_list<std::string_view> plain) {
  Split split;
  bool options_end = false;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    // A lone "-" is an operand, and so is everything after "--", which lets a file name start with
    // a dash: "label -- -x.txt" gives the operand "-x.txt".
    if (options_end || argument == "-" || !argument.starts_with("-")) {
      split.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_end = true;
      continue;
    }
    // Without an equals sign this is npos and the name is the whole argument; "--chunk=500" splits
    // into "--chunk" and "500".
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    if (name == "--help") {
      split.help = true;
      continue;
    }
    if (std::find(valued.begin(), valued.end(), name) != valued.end()) {
      if (equals != std::string::npos) {
        split.values[name] = argument.substr(equals + 1);
      } else if (at + 1 < arguments.size()) {
        // The next word is the value whatever it looks like: "--to --help" stores "--help" and
        // asks for no help. The increment keeps the loop from reading that word again.
        split.values[name] = arguments[++at];
      } else if (!split.error) {
        split.error = name + " needs a value";
      }
      continue;
    }
    // A flag takes no value, so "--prune=1" does not match here and ends as an unknown option.
    if (equals == std::string::npos && std::find(plain.begin(), plain.end(), name) != plain.end()) {
      split.flags.push_back(name);
      continue;
    }
    if (!split.error) split.error = "unknown option \"" + Utf8ToCp437(argument) + "\"";
  }
  return split;
}

bool Has(const Split& split, std::string_view flag) {
  return std::find(split.flags.begin(), split.flags.end(), flag) != split.flags.end();
}

// The CP437 text of `utf8` when every character of it could be typed into a
// field: valid UTF-8, no control code, each character one of code page 437
// that a key gives (codes 32 to 255).
std::optional<std::string> TypedText(std::string_view utf8) {
  // Text that would change in the conversion is refused first, so the CP437 bytes returned below
  // stand for exactly what was given.
  if (!RoundTripsThroughCp437(utf8)) return std::nullopt;
  for (const char byte : utf8) {
    const auto code = static_cast<unsigned char>(byte);
    // Bytes of multi-byte UTF-8 characters are 128 or more, so this test meets only ASCII control
    // codes and DEL.
    if (code < 32 || code == 127) return std::nullopt;
  }
  std::string text = Utf8ToCp437(utf8);
  // A second pass is needed because code page 437 has graphic symbols below 32: a character that
  // is no control code in UTF-8 can still become one of those codes.
  for (const char byte : text) {
    if (static_cast<unsigned char>(byte) < 32) return std::nullopt;
  }
  return text;
}

// The chunk size of --chunk: 0 (no split), or a whole number in the dialog's
// range.
std::optional<std::int16_t> ChunkOf(std::string_view text) {
  // Six digits at most keep the sum within int, and leading zeros are fine: "005000" gives 5000. A
  // sign or a space fails the digit test.
  if (text.empty() || text.size() > 6) return std::nullopt;
  int value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
  }
  // The range is checked while the value is still an int; narrowing first could wrap a large
  // number into the range. With the limits of 100 and 32000 named in the usage message, 99 and
  // 40000 are refused and 0 passes.
  if (value != 0 && (value < kBatchMinChunk || value > kBatchMaxChunk)) return std::nullopt;
  return static_cast<std::int16_t>(value);
}

}  // namespace

// Case counts: "Post" is no batch command. A word added here also needs its own branch in
// RunBatchCommand, or it would run as check.
bool IsBatchCommand(std::string_view word) {
  return word == "post" || word == "label" || word == "check";
}

std::optional<std::string> LabelTextOf(std::string_view utf8) {
  std::optional<std::string> text = TypedText(utf8);
  // The size is that of the CP437 text, so an accented letter of two UTF-8 bytes counts once. An
  // empty text is accepted and differs from nullopt.
  if (!text || text->size() > kLabelTextRoom) return std::nullopt;
  return text;
}

BatchArgs ReadPostArgs(std::span<const std::string> arguments) {
  const Split split = SplitArguments(arguments, {"--to", "--type", "--chunk"}, {});
  if (split.help) return HelpArgs{};
  if (split.error) return UsageError{*split.error};
  PostArgs post;
  const auto to = split.values.find("--to");
  if (to == split.values.end()) return UsageError{"--to CALL is needed"};
  const std::optional<std::string> destination = TypedText(to->second);
  // An empty value, as from "--to=", gets past the test for a missing option and is caught here by
  // the minimum length.
  if (!destination || destination->size() < 3 || destination->size() > kDestinationRoom) {
    return UsageError{"the destination must be 3 to 30 characters, none a control code"};
  }
  post.destination = UpperCopy(*destination);
  // Options that were not given leave the defaults of PostArgs in place, here and for the chunk
  // size.
  if (const auto type = split.values.find("--type"); type != split.values.end()) {
    const std::string upper = UpperCopy(type->second);
    if (upper != "P" && upper != "B") return UsageError{"--type must be P or B"};
    post.type = upper;
  }
  if (const auto chunk = split.values.find("--chunk"); chunk != split.values.end()) {
    const std::optional<std::int16_t> size = ChunkOf(chunk->second);
    if (!size) {
      return UsageError{"--chunk must be 0 (no split) or a whole number from 100 to 32000"};
    }
    post.chunk_size = *size;
  }
  if (split.operands.empty()) return UsageError{"no FILE to post"};
  post.files = split.operands;
  return post;
}

BatchArgs ReadLabelArgs(std::span<const std::string> arguments) {
  const Split split = SplitArguments(arguments, {}, {"--delete"});
  if (split.help) return HelpArgs{};
  if (split.error) return UsageError{*split.error};
  LabelArgs label;
  label.remove = Has(split, "--delete");
  // The limit depends on the mode: FILE alone for --delete, FILE and TEXT otherwise. An unquoted
  // label of two words makes three operands and is refused rather than cut short.
  const std::size_t most = label.remove ? 1 : 2;
  if (split.operands.empty()) return UsageError{"no FILE given"};
  if (split.operands.size() > most) {
    return UsageError{label.remove ? "--delete takes one FILE and no TEXT"
                                   : "too many arguments: FILE and one TEXT (quote it)"};
  }
  label.file = split.operands[0];
  // With one operand the text stays unset, which tells printing a label from setting one; an empty
  // quoted TEXT still counts as setting.
  if (split.operands.size() == 2) {
    label.text = LabelTextOf(split.operands[1]);
    if (!label.text) {
      return UsageError{"a label is at most 39 characters of code page 437, none a control code"};
    }
  }
  return label;
}

BatchArgs ReadCheckArgs(std::span<const std::string> arguments) {
  const Split split = SplitArguments(arguments, {}, {"--prune"});
  if (split.help) return HelpArgs{};
  if (split.error) return UsageError{*split.error};
  CheckArgs check;
  check.prune = Has(split, "--prune");
  if (split.operands.size() > 1) return UsageError{"check takes at most one DIR"};
  // Without an operand, dir keeps its initial value; the help describes that case as checking the
  // file area.
  if (!split.operands.empty()) check.dir = split.operands[0];
  return check;
}

// The limits are written out in this text and in the messages of ReadPostArgs, so a change to the
// constants has to be repeated in both.
std::string PostHelp() {
  return "Usage: vorrand post --to CALL [--type P|B] [--chunk N] FILE...\n"
         "\n"
         "Posts each FILE to the BBS as the send dialog (F9) does: 7PLUS encodes it in a\n"
         "work directory beside it, and every part is appended to the BBS's mail-import\n"
         "file as one message, under the BBS's import lock.\n"
         "\n"
         "  --to CALL    the destination: 3 to 30 characters, upper-cased\n"
         "  --type P|B   a private message (P, the default) or a bulletin (B)\n"
         "  --chunk N    the part size for 7PLUS: 100 to 32000, or 0 for one part\n"
         "               (default 5000)\n"
         "  FILE         a host path, or a DOS path (C:\\FILES\\KEPS.ZIP), on the drives\n"
         "\n"
         "One line on standard output for each file posted; one on standard error for\n"
         "each file that was not. Exit status: 0 all posted, 1 some not posted (the\n"
         "others are), 2 a usage error.\n";
}

std::string LabelHelp() {
  return "Usage: vorrand label FILE [TEXT]\n"
         "       vorrand label --delete FILE\n"
         "\n"
         "Without TEXT, prints the label of FILE (nothing, and status 1, when it has\n"
         "none). With TEXT (at most 39 characters, as the label field takes them) sets\n"
         "it, making the record when there is none. --delete removes the file's records.\n"
         "The label file is saved as at F10: whole or not at all, merged with what the\n"
         "BBS or a running Vorrand wrote meanwhile.\n"
         "\n"
         "  FILE   a host path, or a DOS path (C:\\FILES\\KEPS.ZIP), on the drives\n"
         "\n"
         "Exit status: 0 done, 1 no label or the label file could not be saved, 2 a\n"
         "usage error.\n";
}

// Scripts may rely on the kinds, field order and exit statuses promised here, so this text and
// BatchCheck have to change together.
std::string CheckHelp() {
  return "Usage: vorrand check [--prune] [DIR]\n"
         "\n"
         "Checks the labels of the file area, or of DIR and below it, and prints one\n"
         "finding a line, its fields separated by tabs, the kind first:\n"
         "  gone       PATH LABEL   a label whose file is gone\n"
         "  orphan     PATH         a file without a label\n"
         "  too-long   PATH         a file whose path the label file cannot hold\n"
         "  duplicate  PATH COUNT   several records for one file\n"
         "The count of each kind goes to standard error.\n"
         "\n"
         "  --prune   removes the records of the gone labels, saved as at F10\n"
         "  DIR       a host path, or a DOS path (C:\\FILES\\), on the drives\n"
         "\n"
         "Exit status: 0 nothing found, 1 something found (or the save failed), 2 a\n"
         "usage error.\n";
}

}  // namespace vorrand
