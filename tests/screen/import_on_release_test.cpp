// A BBS that honours the import lock may take it, import mail.in and unlink
// it the very moment Vorrand releases the lock. Whether the BBS took the
// blocks away unread is told while the lock is still held, so such an
// import is never taken for a loss: each post reaches the BBS once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "support/linfbb_fixture.h"
#include "support/pty_terminal.h"

namespace vorrand::test {
namespace {

namespace fs = std::filesystem;

// How often `part` stands in `text`.
int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(ImportOnReleaseTest, EachPostReachesABbsThatImportsAsTheLockGoesOnce) {
  LinFbbFixture bbs;
  bbs.WriteYappFile("keps.zip", "PK zip bytes");
  bbs.WriteYappFile("orbit.txt", "orbit");
  bbs.tree().MakeDir("bin");
  fs::create_symlink(VORRAND_PROGRAM_stand_in_encoder, bbs.tree().Path("bin/7plus"));
  const std::string imported = bbs.tree().Path("imported");
  // A sanitizer runtime wants to come first; the stand-in BBS comes first here.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asan_options =
      std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
  std::unique_ptr<PtyTerminal> vt =
      bbs.Start({"PATH=" + bbs.tree().Path("bin") + ":/usr/bin:/bin",
                 std::string("LD_PRELOAD=") + VORRAND_PRELOAD_import_on_release,
                 "VORRAND_TEST_IMPORTED=" + imported, "ASAN_OPTIONS=" + asan_options});
  ASSERT_TRUE(vt->WaitForText("KEPS.ZIP")) << vt->ScreenText();
  // ".", "..", KEPS.ZIP, ORBIT.TXT: each posted in turn.
  vt->SendKeys({"Down", "Down", "F9"});
  ASSERT_TRUE(vt->WaitForText("Sending: KEPS.ZIP using 7PLUS"));
  ASSERT_TRUE(vt->WaitUntilReady());
  vt->SendKeys({"all", "F10"});
  ASSERT_TRUE(vt->WaitUntilReady());
  EXPECT_NE(vt->Output().find("KEPS.ZIP sent to ALL"), std::string::npos) << vt->ScreenText();
  vt->SendKeys({"Down", "F9"});
  ASSERT_TRUE(vt->WaitForText("Sending: ORBIT.TXT using 7PLUS"));
  ASSERT_TRUE(vt->WaitUntilReady());
  vt->SendKeys({"F10"});
  ASSERT_TRUE(vt->WaitUntilReady());
  EXPECT_NE(vt->Output().find("ORBIT.TXT sent to ALL"), std::string::npos) << vt->ScreenText();

  // What the BBS took, and what mail.in still holds for it.
  const std::string posted =
      bbs.tree().Read("imported") + bbs.tree().Read("var/ax25/fbb/mail/mail.in");
  EXPECT_EQ(Count(posted, "go_7+. 001 of 001 keps.zip"), 1) << posted;
  EXPECT_EQ(Count(posted, "go_7+. 001 of 001 orbit.txt"), 1) << posted;
  EXPECT_FALSE(bbs.tree().Exists("var/ax25/fbb/mail/mail.lck"));
  vt->SendKeys({"F10"});
  EXPECT_EQ(vt->WaitForExit(), 0);
}

}  // namespace
}  // namespace vorrand::test
