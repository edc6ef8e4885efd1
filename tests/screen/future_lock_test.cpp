// A lock of the mail-import file dated more than an hour away from now,
// ahead as well as behind (a clock set back since it was made), was left by
// a program that ended without removing it: the send takes its place at once
// instead of waiting for it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <string>

#include "support/bbs_fixture.h"
#include "support/pty_terminal.h"
#include "support/send_run.h"

namespace vorrand::test {
namespace {

void SetModified(const std::string& host, std::time_t when) {
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
}

TEST(FutureLockTest, ALockMoreThanAnHourAwayEitherWayIsStale) {
  const struct {
    const char* when;
    std::time_t offset;
  } cases[] = {{"two hours ahead", 2 * 3600}, {"two hours behind", -2 * 3600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    BbsFixture bbs;
    bbs.WriteFile("C:\\FILES\\A.ZIP", "A");
    bbs.WriteFile("C:\\FBB\\MAIL\\MAIL.LCK", "");
    SetModified(bbs.HostOf("C:\\FBB\\MAIL\\MAIL.LCK"), std::time(nullptr) + c.offset);
    std::unique_ptr<PtyTerminal> vt =
        OpenSendDialog(bbs, VORRAND_PROGRAM_stand_in_encoder, "A.ZIP", /*tag=*/true);
    vt->SendKeys({"all", "F10"});
    // Either the send is done, or it waits for the lock with a timed key wait.
    ASSERT_TRUE(vt->WaitUntilWaitingForKey()) << vt->ScreenText();
    const bool waiting = vt->ScreenText().find("Waiting for the BBS") != std::string::npos;
    EXPECT_FALSE(waiting) << vt->ScreenText();
    if (waiting) vt->SendKeys({"Esc"});
    ASSERT_TRUE(vt->WaitUntilReady());
    EXPECT_NE(vt->Output().find("A.ZIP sent to ALL"), std::string::npos) << vt->ScreenText();
    EXPECT_FALSE(bbs.tree().Exists("FBB/MAIL/MAIL.LCK"));
    vt->SendKeys({"F10"});
    EXPECT_EQ(vt->WaitForExit(), 0);
  }
}

}  // namespace
}  // namespace vorrand::test
