// Esc 0 for F10 in the forms that F10 finishes, for terminals that keep F10
// for their own menu; Esc alone still cancels.
//
// These tests need the program's 1 s Esc window: after an Esc they wait
// until the program waits for the digit (WaitUntilWaitingForKey, which a
// timed key wait answers), then send it within that second, as a person
// types it; WaitUntilReady after an Esc alone returns once the second has
// passed.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/bbs_fixture.h"
#include "support/pty_terminal.h"
#include "support/send_run.h"

namespace vorrand::test {
namespace {

// The BBS with the stand-in encoder and A.ZIP and B.ZIP in the file area,
// the cursor on A.ZIP and its send dialog open with the destination ALL.
std::unique_ptr<PtyTerminal> SendDialogForAll(BbsFixture& bbs) {
  bbs.WriteFile("C:\\FILES\\A.ZIP", "A");
  bbs.WriteFile("C:\\FILES\\B.ZIP", "B");
  std::unique_ptr<PtyTerminal> vt =
      OpenSendDialog(bbs, VORRAND_PROGRAM_stand_in_encoder, "A.ZIP", /*tag=*/false);
  vt->SendKeys({"all"});
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  return vt;
}

TEST(EscDigitTest, EscZeroSendsFromTheSendDialog) {
  BbsFixture bbs;
  std::unique_ptr<PtyTerminal> vt = SendDialogForAll(bbs);
  // A person types the digit after the Esc, not in the same instant.
  vt->SendKeys({"Esc"});
  EXPECT_TRUE(vt->WaitUntilWaitingForKey());  // within the Esc's second
  vt->SendKeys({"0"});
  ASSERT_TRUE(vt->WaitForText("A.ZIP sent to ALL"));
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  EXPECT_EQ(bbs.ReadFile("C:\\FBB\\MAIL\\MAIL.IN"),
            "SP ALL < F6XYZ\r\nA.7PL [1 file(s)]\r\n\r\n go_7+. 001 of 001 A.ZIP\r\n/EX\r\n");
  vt->SendKeys({"F10"});
  EXPECT_EQ(vt->WaitForExit(), 0);
}

TEST(EscDigitTest, EscThenAnotherKeyCancelsAtOnceAndTheKeyActs) {
  BbsFixture bbs;
  std::unique_ptr<PtyTerminal> vt = SendDialogForAll(bbs);
  vt->SendKeys({"Esc"});
  EXPECT_TRUE(vt->WaitUntilWaitingForKey());  // within the Esc's second
  vt->SendKeys({"Down"});                     // cancels the dialog, then moves the bar to B.ZIP
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  EXPECT_EQ(vt->ScreenText().find("Sending:"), std::string::npos);
  EXPECT_EQ(vt->CellColour(6, 2), (Colour{1, 2}));  // the bar on B.ZIP
  EXPECT_EQ(vt->Text(6, 2, 6), "B.ZIP");
  EXPECT_FALSE(bbs.tree().Exists("FBB/MAIL/MAIL.IN"));

  // Esc alone cancels once the second has passed.
  vt->SendKeys({"F9"});
  ASSERT_TRUE(vt->WaitForText("Sending: B.ZIP using 7PLUS"));
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  vt->SendKeys({"Esc"});
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  EXPECT_EQ(vt->ScreenText().find("Sending:"), std::string::npos);
  EXPECT_FALSE(bbs.tree().Exists("FBB/MAIL/MAIL.IN"));
  vt->SendKeys({"F10"});
  EXPECT_EQ(vt->WaitForExit(), 0);
}

TEST(EscDigitTest, EscAndAnotherDigitIsARefusedFunctionKeyInAForm) {
  // The kit's three-field form, which F10 finishes.
  PtyTerminal vt(VORRAND_PROGRAM_kit_demo, {"form", "abc", "xy", "5000"});
  ASSERT_TRUE(vt.WaitForText("FORM"));
  EXPECT_TRUE(vt.WaitUntilReady()) << vt.ScreenText();
  vt.SendKeys({"Esc"});
  EXPECT_TRUE(vt.WaitUntilWaitingForKey());  // within the Esc's second
  vt.SendKeys({"5"});                        // F5: refused, the form goes on
  EXPECT_TRUE(vt.WaitUntilReady()) << vt.ScreenText();
  EXPECT_EQ(vt.Bells(), 1);
  EXPECT_EQ(vt.ScreenText().find("END="), std::string::npos);
  vt.SendKeys({"d", "Esc"});
  EXPECT_TRUE(vt.WaitUntilWaitingForKey());  // within the Esc's second
  vt.SendKeys({"0"});
  ASSERT_TRUE(vt.WaitForText("END=F10 T=[abcd] U=[xy] N=[5000]")) << vt.ScreenText();
}

TEST(EscDigitTest, EscZeroAtTheCheckMessageIsAKeyThatKeepsTheTextForCorrection) {
  // 99 in the kit form's number field (100 to 32000), then Esc 0 to finish.
  PtyTerminal vt(VORRAND_PROGRAM_kit_demo, {"form", "abc", "", "5000"});
  ASSERT_TRUE(vt.WaitForText("FORM"));
  EXPECT_TRUE(vt.WaitUntilReady()) << vt.ScreenText();
  vt.SendKeys({"Up", "Alt-D", "99", "Esc"});
  EXPECT_TRUE(vt.WaitUntilWaitingForKey());  // within the Esc's second
  vt.SendKeys({"0"});
  ASSERT_TRUE(vt.WaitForText("range 100 to 32000")) << vt.ScreenText();
  EXPECT_TRUE(vt.WaitUntilReady()) << vt.ScreenText();

  // Esc 0 again, out of habit: F10 at the message, which goes; the 99 stays
  // for correction and no 0 is typed into it.
  vt.SendKeys({"Esc"});
  EXPECT_TRUE(vt.WaitUntilWaitingForKey());  // within the Esc's second
  vt.SendKeys({"0"});
  EXPECT_TRUE(vt.WaitUntilReady()) << vt.ScreenText();
  EXPECT_EQ(vt.Row(24).find("range 100 to 32000"), std::string::npos) << vt.ScreenText();
  EXPECT_EQ(vt.Text(7, 10, 15), "99\u00B7\u00B7\u00B7\u00B7");
  EXPECT_EQ(vt.Text(1, 1, 4), "FORM");  // the form goes on

  // Esc alone still gives back the last accepted value, once its second
  // has passed.
  vt.SendKeys({"F10"});
  ASSERT_TRUE(vt.WaitForText("range 100 to 32000")) << vt.ScreenText();
  EXPECT_TRUE(vt.WaitUntilReady()) << vt.ScreenText();
  vt.SendKeys({"Esc"});
  EXPECT_TRUE(vt.WaitUntilReady()) << vt.ScreenText();
  EXPECT_EQ(vt.Text(7, 10, 15), "5000\u00B7\u00B7");
  vt.SendKeys({"Esc"});
  EXPECT_TRUE(vt.WaitUntilWaitingForKey());  // within the Esc's second
  vt.SendKeys({"0"});
  ASSERT_TRUE(vt.WaitForText("END=F10 T=[abc] U=[] N=[5000]")) << vt.ScreenText();
}

}  // namespace
}  // namespace vorrand::test
