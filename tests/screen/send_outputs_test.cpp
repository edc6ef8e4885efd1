// What a send posts is what the encoder wrote: every part under whatever name
// the encoder chose, or nothing, said so, when it wrote no file.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "support/bbs_fixture.h"
#include "support/pty_terminal.h"
#include "support/send_run.h"

namespace vorrand {
namespace {

using test::PtyTerminal;

TEST(SendOutputsTest, PostsEveryPartOfALongNameInPartOrder) {
  test::BbsFixture bbs;
  const std::string name = "A LONG NAME FOR A PICTURE";
  // 1,050 bytes in parts of 100: eleven parts, a_long_n.p01 ... p09, p0a, p0b.
  bbs.WriteFile("C:\\FILES\\" + name, std::string(1050, 'x'));
  // The dialog opened by hand: the name column shows the name cut.
  std::filesystem::create_symlink(VORRAND_PROGRAM_short_name_encoder,
                                  bbs.HostOf("C:\\FBB\\7PLUS.EXE"));
  std::unique_ptr<PtyTerminal> vt = bbs.Start();
  // The name has 25 characters and the column shows 12: the first six, a slash and the last five.
  ASSERT_TRUE(vt->WaitForText("A LONG/CTURE")) << vt->ScreenText();
  // Two Downs pass "." and ".." to reach the file, Space tags it, and F9 opens the dialog.
  vt->SendKeys({"Down", "Down", "Space", "F9"});
  ASSERT_TRUE(vt->WaitForText("Sending: " + name + " using 7PLUS")) << vt->ScreenText();
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  // The b fills the type and moves on to the chunk size by itself, so no second Tab follows. Alt-D
  // clears the 5000 offered there; 100 is the smallest size the dialog takes.
  vt->SendKeys({"all", "Tab", "b", "Alt-D", "100", "F10"});
  ASSERT_TRUE(vt->WaitForText(name + " sent to ALL"));
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  EXPECT_EQ(vt->Text(5, 1, 1), " ");  // untagged
  EXPECT_EQ(vt->Text(23, 73, 78), "0     ");

  std::string expected;
  // The suffix counts in hexadecimal while the head line counts in decimal: the tenth part is "010
  // of 011 a_long_n.p0a".
  const char* const parts[] = {"01", "02", "03", "04", "05", "06", "07", "08", "09", "0a", "0b"};
  for (int number = 1; number <= 11; ++number) {
    const std::string part = parts[number - 1];
    std::string upper = part;
    // toupper is undefined for negative values, hence the cast through unsigned char.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    char head[64];
    std::snprintf(head, sizeof head, " go_7+. %03d of 011 a_long_n.p%s\r\n", number, part.c_str());
    // One message per part: the subject has the part's name in upper case, the body keeps the
    // encoder's lower case.
    expected += "SB ALL < F6XYZ\r\nA_LONG_N.P" + upper + " [11 file(s)]\r\n\r\n" + head + "/EX\r\n";
  }
  // Comparing the whole file also catches a part that is missing, repeated or out of order.
  EXPECT_EQ(bbs.ReadFile("C:\\FBB\\MAIL\\MAIL.IN"), expected);
  EXPECT_FALSE(bbs.tree().Exists("FILES/$$TEMP$$.DIR"));
  vt->SendKeys({"F10"});
  EXPECT_EQ(vt->WaitForExit(), 0);
}

TEST(SendOutputsTest, SaysSoAndKeepsTheTagWhenTheEncoderWritesNothing) {
  test::BbsFixture bbs;
  bbs.WriteFile("C:\\FILES\\A.ZIP", "A");
  std::unique_ptr<PtyTerminal> vt =
      test::OpenSendDialog(bbs, VORRAND_PROGRAM_silent_encoder, "A.ZIP", /*tag=*/true);
  vt->SendKeys({"all", "F10"});
  ASSERT_TRUE(vt->WaitForText("Nothing posted: 7PLUS wrote no file for A.ZIP"));
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  EXPECT_EQ(vt->ScreenText().find("Nothing posted"), std::string::npos);  // gone after 1,200 ms
  EXPECT_EQ(vt->Output().find("sent to"), std::string::npos);
  // The star in column 1 is the tag, so the file can be sent again without tagging it anew.
  EXPECT_EQ(vt->Text(5, 1, 6), "*A.ZIP");
  EXPECT_EQ(vt->Text(23, 73, 78), "1     ");
  EXPECT_FALSE(bbs.tree().Exists("FBB/MAIL/MAIL.IN"));
  // The lock file must not outlast a send that posts nothing.
  EXPECT_FALSE(bbs.tree().Exists("FBB/MAIL/MAIL.LCK"));
  EXPECT_FALSE(bbs.tree().Exists("FILES/$$TEMP$$.DIR"));
  vt->SendKeys({"F10"});
  EXPECT_EQ(vt->WaitForExit(), 0);
}

}  // namespace
}  // namespace vorrand
