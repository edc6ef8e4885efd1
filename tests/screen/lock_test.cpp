// Posting beside a running BBS: while the BBS holds the lock file of its
// mail-import file, Vorrand waits and appends only once the lock is gone.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "support/bbs_fixture.h"
#include "support/pty_terminal.h"

namespace vorrand::test {
namespace {

TEST(MailImportLockTest, WaitsForTheBbsToReleaseItsLockBeforeAppending) {
  BbsFixture bbs;
  bbs.WriteFile("C:\\FILES\\A.ZIP", "A");
  std::filesystem::create_symlink(VORRAND_PROGRAM_stand_in_encoder,
                                  bbs.HostOf("C:\\FBB\\7PLUS.EXE"));
  const std::string lock = bbs.HostOf("C:\\FBB\\MAIL\\MAIL.LCK");
  bbs.WriteFile("C:\\FBB\\MAIL\\MAIL.LCK", "");  // the BBS is importing

  std::unique_ptr<PtyTerminal> vt = bbs.Start();
  ASSERT_TRUE(vt->WaitForText("A.ZIP"));
  vt->SendKeys({"Down", "Down", "F9"});  // past "." and ".." to A.ZIP
  ASSERT_TRUE(vt->WaitForText("Sending: A.ZIP using 7PLUS"));
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  vt->SendKeys({"all", "Tab", "b", "F10"});
  ASSERT_TRUE(vt->WaitForText("Waiting for the BBS to release C:\\FBB\\MAIL\\MAIL.LCK"));
  EXPECT_FALSE(bbs.tree().Exists("FBB/MAIL/MAIL.IN"));

  ASSERT_EQ(std::remove(lock.c_str()), 0);  // the BBS has finished
  ASSERT_TRUE(vt->WaitForText("A.ZIP sent to ALL"));
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  EXPECT_EQ(bbs.ReadFile("C:\\FBB\\MAIL\\MAIL.IN"),
            "SB ALL < F6XYZ\r\nA.7PL [1 file(s)]\r\n\r\n go_7+. 001 of 001 A.ZIP\r\n/EX\r\n");
  EXPECT_FALSE(bbs.tree().Exists("FBB/MAIL/MAIL.LCK"));  // Vorrand's own lock is gone too
  EXPECT_FALSE(bbs.tree().Exists("FILES/$$TEMP$$.DIR"));
  vt->SendKeys({"F10"});
  EXPECT_EQ(vt->WaitForExit(), 0);
}

}  // namespace
}  // namespace vorrand::test
