// The command line of the real program: --help and --version answer on
// standard output, with no BBS and no terminal; any other argument is refused
// on standard error with status 2.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/pty_terminal.h"
#include "support/temp_tree.h"

namespace vorrand::test {
namespace {

// In a terminal, without FBB and VORRAND_DRIVES.
PtyOptions NoBbs(const TempTree& tree) {
  PtyOptions options;
  options.cwd = tree.root();
  options.env = {"FBB=", "FBBCONF=", "VORRAND_DRIVES="};
  return options;
}

TEST(CommandLineTest, HelpAndVersionAnswerInTheTerminalWithoutABbs) {
  TempTree tree;
  {
    PtyTerminal vt(VORRAND_BINARY, {"--help"}, NoBbs(tree));
    EXPECT_EQ(vt.WaitForExit(), 0);
    EXPECT_EQ(vt.Row(1).rfind("Usage: vorrand [--help | --version]", 0), 0u) << vt.ScreenText();
    for (const char* text :
         {"FBB: ", "FBBCONF: LinFBB's fbb.conf, used when FBB is unset",
          "with neither, vorrand ends with status 1", "and says where it looked for fbb.conf",
          "VORRAND_DRIVES: ", "man vorrand"}) {
      EXPECT_NE(vt.ScreenText().find(text), std::string::npos) << text;
    }
    EXPECT_EQ(vt.Output().find("Wait...."), std::string::npos);
    EXPECT_FALSE(vt.AlternateScreen());
  }
  {
    PtyTerminal vt(VORRAND_BINARY, {"--version"}, NoBbs(tree));
    EXPECT_EQ(vt.WaitForExit(), 0);
    EXPECT_EQ(vt.ScreenText().substr(0, vt.ScreenText().find(' ', 8)), "vorrand 0.30");
  }
}

TEST(CommandLineTest, AnyOtherArgumentIsRefusedWithStatus2) {
  TempTree tree;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-h"}, {"--help", "C:\\FILES"}}) {
    SCOPED_TRACE(arguments.back());
    PtyTerminal vt(VORRAND_BINARY, arguments, NoBbs(tree));
    EXPECT_EQ(vt.WaitForExit(), 2);
    std::string first = vt.Row(1);
    first.erase(first.find_last_not_of(' ') + 1);
    EXPECT_EQ(first, "vorrand: unknown argument \"" + arguments.back() + "\" - see vorrand --help");
    EXPECT_EQ(vt.Row(2), std::string(80, ' '));
  }
}

// Run with no controlling terminal at all (a new session), standard output
// and standard error in files.
struct DetachedRun {
  int status = -1;
  std::string out, err;
};

DetachedRun RunDetached(const TempTree& tree, const std::string& arguments) {
  const std::string command = "cd '" + tree.root() +
                              "' && env -u FBB -u FBBCONF -u VORRAND_DRIVES " + "setsid -w '" +
                              VORRAND_BINARY + "' " + arguments + " >out.txt 2>err.txt </dev/null";
  const int raw = std::system(command.c_str());
  DetachedRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = tree.Read("out.txt");
  run.err = tree.Read("err.txt");
  return run;
}

TEST(CommandLineTest, AnswersWithoutATerminalOnTheRightStreams) {
  TempTree tree;
  const DetachedRun help = RunDetached(tree, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: vorrand", 0), 0u);
  EXPECT_EQ(help.err, "");

  const DetachedRun version = RunDetached(tree, "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "vorrand 0.30\n");
  EXPECT_EQ(version.err, "");

  const DetachedRun refused = RunDetached(tree, "--verbose");
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "vorrand: unknown argument \"--verbose\" - see vorrand --help\n");

  // Without arguments the program starts as ever, and without a terminal it
  // says so.
  const DetachedRun start = RunDetached(tree, "");
  EXPECT_EQ(start.status, 1);
  EXPECT_EQ(start.err, "vorrand: There is no terminal to show the screen on\n");
}

}  // namespace
}  // namespace vorrand::test
