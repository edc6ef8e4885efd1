// A sysop's slips in the real program: keys that cannot act say so, and no
// key throws away what was typed or what the run changed.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/browser_run.h"
#include "support/pty_terminal.h"

namespace vorrand {
namespace {

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

class SlipsScreenTest : public test::BrowserRunTest {};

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

// A label given in the run, so that F10 asks whether to save it.
class QuitQuestionScreenTest : public SlipsScreenTest {
 protected:
  void StartWithAChange() {
    bbs_.tree().Write("FILES/A.ZIP", "a");
    Start();
    Keys({"Down", "Down", "F2", "maps", "Enter"});
    ASSERT_EQ(Trimmed(vt_->Text(5, 40, 80)), "maps");
    vt_->SendKeys({"F10"});
    ASSERT_TRUE(vt_->WaitForText(kQuestion)) << vt_->ScreenText();
    Keys({});
  }
  static constexpr char kQuestion[] = "Data has been updated - update YAPPLBL.SYS ? [Y/N]: ";
};

TEST_F(QuitQuestionScreenTest, EscGoesBackToTheBrowserWithTheChangesUnsaved) {
  StartWithAChange();
  Keys({"Esc"});
  EXPECT_TRUE(vt_->Running());
  // The page as it was: the question box gone, the bar on the labelled file.
  EXPECT_EQ(vt_->ScreenText().find("Data has been updated"), std::string::npos)
      << vt_->ScreenText();
  EXPECT_EQ(Trimmed(vt_->Text(5, 2, 13)), "A.ZIP");
  EXPECT_EQ(Trimmed(vt_->Text(5, 40, 80)), "maps");
  EXPECT_EQ(vt_->CellColour(5, 1), (Colour{1, 2}));
  EXPECT_EQ(bbs_.ReadLabelFile(), "");
  // The browser goes on, and the question comes again; N quits unsaved.
  Keys({"Up"});
  EXPECT_EQ(vt_->CellColour(4, 1), (Colour{1, 2}));
  vt_->SendKeys({"F10"});
  ASSERT_TRUE(vt_->WaitForText(kQuestion)) << vt_->ScreenText();
  vt_->SendKeys({"n"});
  EXPECT_EQ(vt_->WaitForExit(), 0);
  EXPECT_EQ(bbs_.ReadLabelFile(), "");
}

TEST_F(QuitQuestionScreenTest, EscAndADigitIsRefusedAndYSaves) {
  StartWithAChange();
  const int bells = vt_->Bells();
  Keys({"Esc", "0"});  // F10 on a terminal that keeps F10: not an answer
  EXPECT_GT(vt_->Bells(), bells);
  EXPECT_NE(vt_->ScreenText().find(kQuestion), std::string::npos) << vt_->ScreenText();
  vt_->SendKeys({"y"});
  EXPECT_EQ(vt_->WaitForExit(), 0);
  EXPECT_EQ(bbs_.ReadLabelFile().substr(0, 15), std::string("C:\\FILES\\A.ZIP") + '\0');
}

// An encoder that fails: its reason, from its standard error, is on the
// screen, and nothing it wrote is posted.
TEST_F(SlipsScreenTest, AFailingEncodersReasonIsOnTheScreenAndNothingIsPosted) {
  const std::string reason = "Too many parts: 4002 needed, 255 at most.";
  const struct {
    const char* what;
    std::vector<std::string> env;
    std::string notice;
  } cases[] = {
      {"no parts, status 2", {}, "Nothing posted: 7PLUS failed (2): " + reason},
      {"three parts, status 2",
       {"FAILING_ENCODER_PARTS=3"},
       "Nothing posted: 7PLUS failed (2): " + reason},
      {"no parts, status 0", {"FAILING_ENCODER_STATUS=0"}, "Nothing posted: 7PLUS: " + reason},
  };
  bbs_.tree().Write("FILES/BIG.ZIP", std::string(3000, 'z'));
  std::filesystem::create_symlink(VORRAND_PROGRAM_failing_encoder,
                                  bbs_.HostOf("C:\\FBB\\7PLUS.EXE"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vt_ = bbs_.Start(c.env);
    ASSERT_TRUE(vt_->WaitForText("TAGGED")) << vt_->ScreenText();
    Keys({"Down", "Down", "Space", "F9"});
    ASSERT_TRUE(vt_->WaitForText("Sending: BIG.ZIP using 7PLUS")) << vt_->ScreenText();
    vt_->SendKeys({"ALL", "F10"});
    ASSERT_TRUE(vt_->WaitForText(c.notice)) << vt_->ScreenText();
    Keys({});
    EXPECT_EQ(vt_->Text(5, 1, 1), "*");  // still tagged
    QuitUnchanged();
    EXPECT_FALSE(std::filesystem::exists(bbs_.HostOf("C:\\FBB\\MAIL\\MAIL.IN")));
    EXPECT_FALSE(std::filesystem::exists(bbs_.HostOf("C:\\FILES\\$$TEMP$$.DIR")));
    // The reason went to the notice, not behind the program's screen.
    EXPECT_EQ(vt_->Output().find("Encoding..."), std::string::npos);
  }
}

}  // namespace
}  // namespace vorrand
