// The key reader's answer to a screen test ("waiting for a key?"), which the
// pseudo-terminal tests wait for instead of for quiet.

#include <gtest/gtest.h>

#include <string>

#include "support/pty_terminal.h"

namespace vorrand::test {
namespace {

std::string Demo() { return VORRAND_PROGRAM_kit_demo; }

TEST(ReadyReportsTest, TheAnswerComesOnlyOnceEveryKeySentBeforeIsActedOn) {
  PtyTerminal vt(Demo(), {"keys"});
  ASSERT_TRUE(vt.WaitUntilReady()) << vt.ScreenText();
  EXPECT_EQ(vt.Text(1, 1, 7), "WAITING");
  // Many keys in many writes, and the question right after the last: the
  // answer says the program has taken and shown every one of them.
  for (int round = 1; round <= 4; ++round) {
    for (int key = 0; key < 50; ++key) vt.SendText("a");
    ASSERT_TRUE(vt.WaitUntilReady()) << vt.ScreenText();
    const std::string shown = "KEY " + std::to_string(round * 50) + "=97,0 ";
    EXPECT_EQ(vt.Text(2, 1, static_cast<int>(shown.size())), shown);
  }
}

TEST(ReadyReportsTest, AProgramThatEndsGivesNoAnswer) {
  PtyTerminal vt(Demo(), {"keys"});
  ASSERT_TRUE(vt.WaitUntilReady()) << vt.ScreenText();
  vt.SendKeys({"Ctrl-C"});
  EXPECT_FALSE(vt.WaitUntilReady());
  EXPECT_EQ(vt.WaitForExit(), 255);
}

TEST(ReadyReportsTest, WithoutTheSocketTheKeyReaderWorksAsEver) {
  PtyOptions options;
  options.ready_reports = false;
  PtyTerminal vt(Demo(), {"keys"}, options);
  ASSERT_TRUE(vt.WaitForText("WAITING")) << vt.ScreenText();
  vt.SendText("ab");
  EXPECT_TRUE(vt.WaitForText("KEY 2=98,")) << vt.ScreenText();
  vt.SendKeys({"Ctrl-C"});
  EXPECT_EQ(vt.WaitForExit(), 255);
}

}  // namespace
}  // namespace vorrand::test
