#pragma once
// A fixture for tests of the real program on a small FBB 5.15 BBS: starts
// Vorrand in a pseudo-terminal, sends keys and waits for the screen to settle.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "support/bbs_fixture.h"
#include "support/pty_terminal.h"

namespace vorrand::test {

class BrowserRunTest : public testing::Test {
 protected:
  // Starts Vorrand on `bbs_` and waits for the browser.
  void Start() {
    vt_ = bbs_.Start();
    ASSERT_TRUE(vt_->WaitForText("TAGGED")) << vt_->ScreenText();
    Keys({});
  }
  void Keys(std::initializer_list<std::string_view> names) {
    vt_->SendKeys(names);
    EXPECT_TRUE(vt_->WaitUntilReady()) << vt_->ScreenText();
  }
  // F10 with nothing changed: no question, the program ends.
  void QuitUnchanged() {
    vt_->SendKeys({"F10"});
    EXPECT_EQ(vt_->WaitForExit(), 0);
    EXPECT_EQ(vt_->Output().find("Data has been updated"), std::string::npos);
  }

  BbsFixture bbs_;
  std::unique_ptr<PtyTerminal> vt_;
};

}  // namespace vorrand::test
