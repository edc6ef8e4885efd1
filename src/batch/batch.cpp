/*
 * Turns the arguments of a batch run into an exit status. The first word picks a reader, the
 * reader returns a BatchArgs, and the alternative it holds decides what follows: help goes to
 * standard output, a usage error to the LineScreen, and valid arguments to the command itself.
 */
#include "batch/batch.h"

#include <cstdio>
#include <string>
#include <vector>

#include "batch/batch_args.h"
#include "batch/batch_commands.h"
#include "batch/line_screen.h"

namespace vorrand {

namespace {

constexpr int kUsageError = 2;

// The flush runs even after a short write and its result counts, since buffered text may fail only
// then.
bool WriteOut(const std::string& text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  return std::fflush(stdout) == 0 && written;
}

}  // namespace

int RunBatchCommand(std::span<const char* const> arguments) {
  if (arguments.empty() || arguments[0] == nullptr) return kUsageError;
  const std::string command = arguments[0];
  std::vector<std::string> rest;
  for (const char* argument : arguments.subspan(1)) rest.emplace_back(argument ? argument : "");

  LineScreen screen("vorrand " + command + ": ");
  // Every word but post and label is read as check, so callers test it with IsBatchCommand first.
  BatchArgs args = command == "post"    ? ReadPostArgs(rest)
                   : command == "label" ? ReadLabelArgs(rest)
                                        : ReadCheckArgs(rest);
  if (std::holds_alternative<HelpArgs>(args)) {
    const std::string help = command == "post"    ? PostHelp()
                             : command == "label" ? LabelHelp()
                                                  : CheckHelp();
    return WriteOut(help) ? 0 : 1;
  }
  if (const UsageError* error = std::get_if<UsageError>(&args)) {
    screen.SayLine(error->text + " - see vorrand " + command + " --help");
    return kUsageError;
  }
  if (const PostArgs* post = std::get_if<PostArgs>(&args)) return BatchPost(screen, *post);
  if (const LabelArgs* label = std::get_if<LabelArgs>(&args)) return BatchLabel(screen, *label);
  return BatchCheck(screen, std::get<CheckArgs>(args));
}

}  // namespace vorrand
