// The wait for the BBS's import lock never locks the user in: Esc gives the
// send up at once, Ctrl-C ends the program at once.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/bbs_fixture.h"
#include "support/pty_terminal.h"
#include "support/send_run.h"

namespace vorrand::test {
namespace {

constexpr char kWaiting[] = "Waiting for the BBS to release C:\\FBB\\MAIL\\MAIL.LCK - Esc gives up";

// A.ZIP tagged and sent while the BBS holds its lock: the program waits.
std::unique_ptr<PtyTerminal> WaitingForTheLock(BbsFixture& bbs) {
  bbs.WriteFile("C:\\FILES\\A.ZIP", "A");
  bbs.WriteFile("C:\\FBB\\MAIL\\MAIL.LCK", "");  // the BBS is importing
  std::unique_ptr<PtyTerminal> vt =
      OpenSendDialog(bbs, VORRAND_PROGRAM_stand_in_encoder, "A.ZIP", /*tag=*/true);
  vt->SendKeys({"all", "F10"});
  EXPECT_TRUE(vt->WaitForText(kWaiting));
  // The wait polls for keys with timed key waits, which WaitUntilReady
  // never counts: the program is waiting once it polls.
  EXPECT_TRUE(vt->WaitUntilWaitingForKey()) << vt->ScreenText();
  return vt;
}

TEST(LockWaitTest, EscGivesTheSendUpAtOnce) {
  BbsFixture bbs;
  std::unique_ptr<PtyTerminal> vt = WaitingForTheLock(bbs);
  vt->SendKeys({"x", "Down"});  // other keys do nothing
  EXPECT_TRUE(vt->WaitUntilWaitingForKey()) << vt->ScreenText();
  // Still waiting after the keys: the notice stands now, so a short bound.
  EXPECT_TRUE(vt->WaitForText(kWaiting, 100));
  vt->SendKeys({"Esc"});
  // Well within the 30 s the wait would last.
  ASSERT_TRUE(vt->WaitForText("Mail-import file is locked - try again later", 2000));
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  EXPECT_EQ(vt->Output().find("sent to"), std::string::npos);
  EXPECT_EQ(vt->Text(5, 1, 6), "*A.ZIP");  // the tag stays, the bar where it was
  EXPECT_EQ(vt->Text(23, 73, 78), "1     ");
  EXPECT_FALSE(bbs.tree().Exists("FBB/MAIL/MAIL.IN"));
  EXPECT_TRUE(bbs.tree().Exists("FBB/MAIL/MAIL.LCK"));  // the BBS's own
  EXPECT_FALSE(bbs.tree().Exists("FILES/$$TEMP$$.DIR"));
  vt->SendKeys({"F10"});
  EXPECT_EQ(vt->WaitForExit(), 0);
}

TEST(LockWaitTest, CtrlCEndsTheProgramAtOnce) {
  BbsFixture bbs;
  std::unique_ptr<PtyTerminal> vt = WaitingForTheLock(bbs);
  vt->SendKeys({"Ctrl-C"});
  // At once: well within the 30 s the wait would last.
  EXPECT_EQ(vt->WaitForExit(2000), 255);
  EXPECT_FALSE(vt->AlternateScreen());
  EXPECT_TRUE(vt->CursorVisible());
  EXPECT_FALSE(bbs.tree().Exists("FBB/MAIL/MAIL.IN"));
  EXPECT_TRUE(bbs.tree().Exists("FBB/MAIL/MAIL.LCK"));
  // The work directory does not stay behind in the file area.
  EXPECT_FALSE(bbs.tree().Exists("FILES/$$TEMP$$.DIR"));
}

}  // namespace
}  // namespace vorrand::test
