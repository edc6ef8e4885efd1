/*
 * Feeds argument lists to ReadCommandLine and compares the action and the refused argument, then
 * checks how RefusalText quotes such an argument.
 */
#include "frame/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorrand {
namespace {

// An unknown argument outranks --help, which outranks --version in either order; of several
// unknown ones the first is named.
TEST(ReadCommandLineTest, TakesOnlyHelpAndVersion) {
  const struct {
    std::vector<const char*> arguments;
    CommandLineAction action;
    // Also empty when the refused argument is itself empty, so only the action tells the two
    // apart.
    std::string refused;
  } cases[] = {
      {{}, CommandLineAction::kRun, ""},
      {{"--help"}, CommandLineAction::kHelp, ""},
      {{"--version"}, CommandLineAction::kVersion, ""},
      {{"--version", "--help"}, CommandLineAction::kHelp, ""},
      {{"--help", "--version"}, CommandLineAction::kHelp, ""},
      {{"-h"}, CommandLineAction::kRefuse, "-h"},
      {{"--HELP"}, CommandLineAction::kRefuse, "--HELP"},
      {{"C:\\FBB"}, CommandLineAction::kRefuse, "C:\\FBB"},
      {{""}, CommandLineAction::kRefuse, ""},
      {{"--help", "extra", "more"}, CommandLineAction::kRefuse, "extra"},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const char* argument : c.arguments) trace += std::string(" [") + argument + "]";
    SCOPED_TRACE(trace);
    const CommandLine line = ReadCommandLine(c.arguments);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.refused, c.refused);
  }
}

TEST(RefusalTextTest, NamesTheArgumentWithoutItsControlBytes) {
  EXPECT_EQ(RefusalText("-x"), "vorrand: unknown argument \"-x\" - see vorrand --help\n");
  // The literal is split because \x7F directly before an "a" would be read as one longer hex
  // escape. ESC, DEL and tab each become one question mark.
  EXPECT_EQ(RefusalText("\x1B[2J\x7F"
                        "a\tb"),
            "vorrand: unknown argument \"?[2J?a?b\" - see vorrand --help\n");
}

}  // namespace
}  // namespace vorrand
