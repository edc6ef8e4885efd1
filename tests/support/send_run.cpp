/*
 * Drives the browser by keys up to the open send dialog, waiting on the screen or the key reader
 * between steps.
 */
#include "support/send_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vorrand::test {

std::unique_ptr<PtyTerminal> OpenSendDialog(const BbsFixture& bbs, const char* encoder,
                                            std::string_view name, bool tag) {
  // The link has to stand before the program starts; create_symlink throws if the name is already
  // taken.
  std::filesystem::create_symlink(encoder, bbs.HostOf("C:\\FBB\\7PLUS.EXE"));
  std::unique_ptr<PtyTerminal> vt = bbs.Start();
  EXPECT_TRUE(vt->WaitForText(name.substr(0, 12)));  // the name column
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  vt->SendKeys({"Down", "Down"});
  if (tag) vt->SendKeys({"Space"});
  vt->SendKeys({"F9"});
  EXPECT_TRUE(vt->WaitForText("Sending: " + std::string(name) + " using 7PLUS"));
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  return vt;
}

}  // namespace vorrand::test
