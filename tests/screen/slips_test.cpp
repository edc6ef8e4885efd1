// A sysop's slips in the real program: keys that cannot act say so, and no
// key throws away what was typed or what the run changed.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/bbs_fixture.h"
#include "support/pty_terminal.h"

namespace vorrand {
namespace {

using test::BbsFixture;
using test::PtyTerminal;

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

class SlipsScreenTest : public testing::Test {
 protected:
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

TEST_F(SlipsScreenTest, F2OnAPathTooLongForTheLabelFileRefusesBeforeTheEditorOpens) {
  // "C:\FILES\" and 71 characters make 80, one more than Path holds.
  const std::string name = std::string(67, 'T') + ".ZIP";
  bbs_.tree().Write("FILES/" + name, "long");
  Start();
  vt_->SendKeys({"Down", "Down", "F2"});
  ASSERT_TRUE(vt_->WaitForText("Path too long for YAPPLBL.SYS")) << vt_->ScreenText();
  // No field was opened: the label column shows the orphan mark, not the
  // field's dots, and the text cursor stays hidden.
  EXPECT_EQ(Trimmed(vt_->Text(5, 40, 80)), "[ Orphan ]");
  Keys({});
  EXPECT_FALSE(vt_->CursorVisible());
  EXPECT_EQ(Trimmed(vt_->Text(5, 40, 80)), "[ Orphan ]");
  EXPECT_EQ(vt_->CellColour(5, 1), (Colour{1, 2}));  // the bar is where it was
  // Typing now reaches the browser, which takes no letters.
  Keys({"a", "b"});
  EXPECT_EQ(Trimmed(vt_->Text(5, 40, 80)), "[ Orphan ]");
  QuitUnchanged();
  EXPECT_EQ(bbs_.ReadLabelFile(), "");
}

TEST_F(SlipsScreenTest, F9OnADirectorySoundsTheRefusal) {
  bbs_.tree().MakeDir("FILES/SUB");
  bbs_.tree().Write("FILES/A.TXT", "a");
  Start();
  Keys({"Down", "Down", "Down"});  // ".", "..", A.TXT, SUB
  ASSERT_EQ(Trimmed(vt_->Text(6, 2, 13)), "SUB");
  const int bells = vt_->Bells();
  Keys({"F9"});
  EXPECT_GT(vt_->Bells(), bells);
  EXPECT_EQ(vt_->ScreenText().find("Sending:"), std::string::npos);
  EXPECT_EQ(vt_->CellColour(6, 1), (Colour{1, 2}));
  QuitUnchanged();
}

}  // namespace
}  // namespace vorrand
