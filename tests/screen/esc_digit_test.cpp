// Esc 0 for F10 in the forms that F10 finishes, for terminals that keep F10
// for their own menu; Esc alone still cancels.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/bbs_fixture.h"
#include "support/pty_terminal.h"

namespace vorrand::test {
namespace {

// The BBS with the stand-in encoder and A.ZIP and B.ZIP in the file area,
// the cursor on A.ZIP and its send dialog open with the destination ALL.
std::unique_ptr<PtyTerminal> SendDialogForAll(BbsFixture& bbs) {
  bbs.WriteFile("C:\\FILES\\A.ZIP", "A");
  bbs.WriteFile("C:\\FILES\\B.ZIP", "B");
  std::filesystem::create_symlink(VORRAND_PROGRAM_stand_in_encoder,
                                  bbs.HostOf("C:\\FBB\\7PLUS.EXE"));
  std::unique_ptr<PtyTerminal> vt = bbs.Start();
  EXPECT_TRUE(vt->WaitForText("B.ZIP"));
  vt->WaitUntilQuiet();
  vt->SendKeys({"Down", "Down", "F9"});  // past "." and ".."
  EXPECT_TRUE(vt->WaitForText("Sending: A.ZIP using 7PLUS"));
  vt->SendKeys({"all"});
  vt->WaitUntilQuiet();
  return vt;
}

TEST(EscDigitTest, EscZeroSendsFromTheSendDialog) {
  BbsFixture bbs;
  std::unique_ptr<PtyTerminal> vt = SendDialogForAll(bbs);
  // A person types the digit after the Esc, not in the same instant.
  vt->SendKeys({"Esc"});
  vt->WaitUntilQuiet(100);
  vt->SendKeys({"0"});
  ASSERT_TRUE(vt->WaitForText("A.ZIP sent to ALL"));
  vt->WaitUntilQuiet(1500);
  EXPECT_EQ(bbs.ReadFile("C:\\FBB\\MAIL\\MAIL.IN"),
            "SP ALL < F6XYZ\r\nA.7PL [1 file(s)]\r\n\r\n go_7+. 001 of 001 A.ZIP\r\n/EX\r\n");
  vt->SendKeys({"F10"});
  EXPECT_EQ(vt->WaitForExit(), 0);
}

TEST(EscDigitTest, EscThenAnotherKeyCancelsAtOnceAndTheKeyActs) {
  BbsFixture bbs;
  std::unique_ptr<PtyTerminal> vt = SendDialogForAll(bbs);
  vt->SendKeys({"Esc"});
  vt->WaitUntilQuiet(100);
  vt->SendKeys({"Down"});  // cancels the dialog, then moves the bar to B.ZIP
  vt->WaitUntilQuiet();
  EXPECT_EQ(vt->ScreenText().find("Sending:"), std::string::npos);
  EXPECT_EQ(vt->CellColour(6, 2), (Colour{1, 2}));  // the bar on B.ZIP
  EXPECT_EQ(vt->Text(6, 2, 6), "B.ZIP");
  EXPECT_FALSE(bbs.tree().Exists("FBB/MAIL/MAIL.IN"));

  // Esc alone cancels once the second has passed.
  vt->SendKeys({"F9"});
  ASSERT_TRUE(vt->WaitForText("Sending: B.ZIP using 7PLUS"));
  vt->WaitUntilQuiet();
  vt->SendKeys({"Esc"});
  vt->WaitUntilQuiet(1500);
  EXPECT_EQ(vt->ScreenText().find("Sending:"), std::string::npos);
  EXPECT_FALSE(bbs.tree().Exists("FBB/MAIL/MAIL.IN"));
  vt->SendKeys({"F10"});
  EXPECT_EQ(vt->WaitForExit(), 0);
}

TEST(EscDigitTest, EscAndAnotherDigitIsARefusedFunctionKeyInAForm) {
  // The kit's three-field form, which F10 finishes.
  PtyTerminal vt(VORRAND_PROGRAM_kit_demo, {"form", "abc", "xy", "5000"});
  ASSERT_TRUE(vt.WaitForText("FORM"));
  vt.WaitUntilQuiet();
  vt.SendKeys({"Esc"});
  vt.WaitUntilQuiet(100);
  vt.SendKeys({"5"});  // F5: refused, the form goes on
  vt.WaitUntilQuiet();
  EXPECT_EQ(vt.Bells(), 1);
  EXPECT_EQ(vt.ScreenText().find("END="), std::string::npos);
  vt.SendKeys({"d", "Esc"});
  vt.WaitUntilQuiet(100);
  vt.SendKeys({"0"});
  ASSERT_TRUE(vt.WaitForText("END=F10 T=[abcd] U=[xy] N=[5000]")) << vt.ScreenText();
}

}  // namespace
}  // namespace vorrand::test
