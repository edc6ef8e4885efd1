/*
 * Turns the arguments into one action and answers it in text. AnswerCommandLine hands them to
 * ReadCommandLine, writes the text that fits the action through WriteText and gives back the exit
 * status, or nullopt when the program is to run.
 */
#include "frame/command_line.h"

#include <cstdio>
#include <string_view>

namespace vorrand {

namespace {

constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";

// Writes `text` to `stream`; false when it did not all get there.
bool WriteText(std::FILE* stream, const std::string& text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  // Buffered text may fail only when it is flushed, as on a full disk, so both results count. The
  // flush stands first so that it runs even after a short write.
  return std::fflush(stream) == 0 && written;
}

}  // namespace

CommandLine ReadCommandLine(std::span<const char* const> arguments) {
  CommandLine line;
  for (const char* argument : arguments) {
    // A null pointer reads as an empty argument, which is refused like other unknown text.
    const std::string_view text = argument != nullptr ? argument : "";
    if (text == kHelpOption) {
      line.action = CommandLineAction::kHelp;
    } else if (text == kVersionOption) {
      // Keeps --help ahead in either order: "--version --help" ends as kHelp through the branch
      // above, "--help --version" through this test.
      if (line.action != CommandLineAction::kHelp) line.action = CommandLineAction::kVersion;
    } else {
      // Drops an action already found: "--help x" is refused, naming x.
      return CommandLine{CommandLineAction::kRefuse, std::string(text)};
    }
  }
  return line;
}

std::string UsageText() {
  return "Usage: vorrand [--help | --version]\n"
         "       vorrand post | label | check ...  (see vorrand COMMAND --help)\n"
         "\n"
         "Vorrand is a full-screen tool for the sysop of an FBB packet-radio BBS. It\n"
         "browses the BBS's file area, edits the labels of its label file YAPPLBL.SYS\n"
         "(LinFBB's yapplbl.dat), deletes, copies, moves and touches files, and posts\n"
         "files to the BBS as 7PLUS-encoded messages through its mail-import file. It\n"
         "needs a terminal of at least 80 columns by 25 rows and takes no arguments to\n"
         "run. Its batch commands post files, and print, set or delete labels, and\n"
         "check the labels against the files, from scripts and cron, without one.\n"
         "\n"
         "Environment:\n"
         "  FBB: the BBS's directory as a DOS path (C:\\FBB), holding INIT.SRV\n"
         "  FBBCONF: LinFBB's fbb.conf, used when FBB is unset\n"
         "    (unset: /etc/ax25/fbb/fbb.conf); with neither, vorrand ends with status 1\n"
         "    and says where it looked for fbb.conf\n"
         "  VORRAND_DRIVES: DOS drive letters for host directories, such as\n"
         "    C=/srv/fbb-c;D=/mnt/cd (unset: drive C is the host root /)\n"
         "\n"
         "Options:\n"
         "  --help     show this text and exit\n"
         "  --version  show the version and exit\n"
         "\n"
         "The manual: man vorrand (docs/vorrand.1 in the source), and README.md.\n";
}

std::string VersionText() { return "vorrand " VORRAND_VERSION "\n"; }

std::string RefusalText(std::string_view argument) {
  std::string shown;
  for (const char ch : argument) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    // Bytes from 128 up pass unchanged, so UTF-8 names stay readable; the unsigned copy keeps them
    // from comparing as negative where char is signed.
    shown += byte < 32 || byte == 127 ? '?' : ch;
  }
  return "vorrand: unknown argument \"" + shown + "\" - see vorrand --help\n";
}

std::optional<int> AnswerCommandLine(int argc, const char* const* argv) {
  // Skips the program name only if there is one: argc 3 gives two arguments from argv + 1, argc 0
  // an empty span.
  const std::span<const char* const> arguments(argv + (argc > 0 ? 1 : 0),
                                               static_cast<std::size_t>(argc > 1 ? argc - 1 : 0));
  const CommandLine line = ReadCommandLine(arguments);
  switch (line.action) {
    case CommandLineAction::kRun:
      return std::nullopt;
    case CommandLineAction::kHelp:
      return WriteText(stdout, UsageText()) ? 0 : 1;
    case CommandLineAction::kVersion:
      return WriteText(stdout, VersionText()) ? 0 : 1;
    case CommandLineAction::kRefuse:
      // The status stays kUsageStatus even when the message cannot be written.
      static_cast<void>(WriteText(stderr, RefusalText(line.refused)));
      return kUsageStatus;
  }
  return kUsageStatus;
}

}  // namespace vorrand
