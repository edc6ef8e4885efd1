#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "screen/screen.h"
#include "support/bbs_fixture.h"
#include "support/pty_terminal.h"

namespace vorrand {
namespace {

using test::PtyTerminal;

constexpr std::string_view kTitle = "Sending: TEST.ZIP using 7PLUS";
// Character 250, the mark of unfilled field positions.
const std::string kDot = "\u00B7";

std::string Dots(int count) {
  std::string dots;
  for (int i = 0; i < count; ++i) dots += kDot;
  return dots;
}

// The send dialog run by a small program that opens it again and again.
class SendDialogTest : public testing::Test {
 protected:
  SendDialogTest() : vt_(VORRAND_PROGRAM_send_dialog, {}) {
    EXPECT_TRUE(vt_.WaitForText(kTitle));
    EXPECT_TRUE(vt_.WaitUntilReady()) << vt_.ScreenText();
  }

  // Sends the keys and waits for the dialog to settle.
  void Keys(std::initializer_list<std::string_view> names) {
    vt_.SendKeys(names);
    EXPECT_TRUE(vt_.WaitUntilReady()) << vt_.ScreenText();
  }
  // The result line of the dialog that ended last.
  std::string Result() {
    const std::string row = vt_.Text(2, 1, 40);
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }
  void ExpectCursorAt(int column, int row) {
    EXPECT_EQ(vt_.CursorRow(), row);
    EXPECT_EQ(vt_.CursorColumn(), column);
  }

  PtyTerminal vt_;
};

TEST_F(SendDialogTest, DrawsTheDialogWithTheFirstValues) {
  const Colour inside{9, 7}, label{0, 7};
  EXPECT_EQ(vt_.Text(8, 15, 15), "\u2554");
  EXPECT_EQ(vt_.Text(15, 65, 65), "\u255D");
  EXPECT_EQ(vt_.CellColour(8, 15), inside);
  EXPECT_EQ(vt_.CellColour(11, 40), inside);
  // A title of 29 characters starts at 15 + (51 - 29) / 2, red and blinking.
  EXPECT_EQ(vt_.Text(10, 26, 54), kTitle);
  EXPECT_EQ(vt_.CellColour(10, 26), (Colour{132, 7}));
  EXPECT_EQ(vt_.Text(12, 17, 24), "Send to:");
  EXPECT_EQ(vt_.Text(13, 17, 37), "[P]rivate/[B]ulletin:");
  EXPECT_EQ(vt_.Text(13, 41, 52), "Chunk Size :");
  for (const auto& [row, column] : {std::pair{12, 17}, {13, 17}, {13, 41}}) {
    EXPECT_EQ(vt_.CellColour(row, column), label);
  }
  EXPECT_EQ(vt_.Text(15, 22, 58), "[ Press F10 to send - ESC to cancel ]");
  EXPECT_EQ(vt_.CellColour(15, 22), (Colour{4, 7}));

  EXPECT_EQ(vt_.Text(12, 26, 55), Dots(30));
  EXPECT_EQ(vt_.Text(13, 39, 39), "P");
  EXPECT_EQ(vt_.Text(13, 54, 59), "5000" + Dots(2));
  EXPECT_EQ(vt_.CellColour(12, 26), (Colour{14, 1}));
  EXPECT_EQ(vt_.CellColour(13, 39), (Colour{15, 1}));
  EXPECT_EQ(vt_.CellColour(13, 54), (Colour{15, 1}));
  ExpectCursorAt(26, 12);
}

TEST_F(SendDialogTest, TheNextDialogStartsFromTheValuesGiven) {
  Keys({"all", "Tab"});
  ExpectCursorAt(40, 13);
  // b becomes the type B at once and moves on to the chunk size.
  Keys({"b"});
  EXPECT_EQ(vt_.Text(13, 39, 39), "B");
  ExpectCursorAt(58, 13);
  Keys({"Alt-D", "2000", "F10"});
  EXPECT_EQ(Result(), "Accepted [ALL] [B] [2000]");

  Keys({"Space"});
  ASSERT_TRUE(vt_.WaitForText("Dialog 2"));
  EXPECT_TRUE(vt_.WaitUntilReady()) << vt_.ScreenText();
  EXPECT_EQ(vt_.Text(12, 26, 30), "ALL" + Dots(2));
  EXPECT_EQ(vt_.Text(13, 39, 39), "B");
  EXPECT_EQ(vt_.Text(13, 54, 59), "2000" + Dots(2));
  ExpectCursorAt(29, 12);

  // A value left before Esc stays for the next dialog; the one the cursor is
  // in when Esc comes does not.
  // Esc alone ends the dialog once the second for an Esc 0 has passed.
  Keys({"Backspace", "Backspace", "Backspace", "sysop", "Tab", "Tab", "Alt-D", "3000", "Esc"});
  ASSERT_TRUE(vt_.WaitForText("Cancelled"));
  EXPECT_EQ(Result(), "Cancelled [SYSOP] [B] [2000]");
}

TEST_F(SendDialogTest, RunsTheFormAgainUntilDestinationAndTypeCanAddress) {
  Keys({"AB", "F10"});
  EXPECT_EQ(vt_.Text(10, 26, 54), kTitle);
  EXPECT_EQ(vt_.Text(12, 26, 28), "AB" + kDot);
  ExpectCursorAt(28, 12);

  // x is taken as the type and refused only at F10; the cursor stays on it.
  Keys({"c", "Tab", "x"});
  EXPECT_EQ(vt_.Text(13, 39, 39), "X");
  ExpectCursorAt(40, 13);
  Keys({"F10"});
  EXPECT_EQ(vt_.Text(10, 26, 54), kTitle);
  ExpectCursorAt(29, 12);

  // An emptied type is neither P nor B.
  Keys({"Tab", "Alt-D", "Tab", "F10"});
  EXPECT_EQ(vt_.Text(10, 26, 54), kTitle);
  EXPECT_EQ(vt_.Text(13, 39, 39), kDot);

  Keys({"Down", "p", "F10"});
  EXPECT_EQ(Result(), "Accepted [ABC] [P] [5000]");
}

TEST_F(SendDialogTest, ChecksTheChunkSizeRange) {
  const std::string range =
      "Error value must be in the range 100 to 32000 - press any key & correct";
  Keys({"ALL", "Up", "Alt-D", "99", "Tab"});
  EXPECT_NE(vt_.Row(24).find(range), std::string::npos) << vt_.Row(24);
  Keys({"Space"});
  EXPECT_EQ(vt_.Row(24).find(range), std::string::npos);
  ExpectCursorAt(56, 13);

  Keys({"Alt-D", "32001", "F10"});
  EXPECT_NE(vt_.Row(24).find(range), std::string::npos) << vt_.Row(24);
  Keys({"Space", "Alt-D", "100", "Tab"});
  EXPECT_EQ(vt_.Row(24).find(range), std::string::npos);
  ExpectCursorAt(29, 12);

  Keys({"Ctrl-Left", "Alt-D", "32000", "F10"});
  EXPECT_EQ(Result(), "Accepted [ALL] [P] [32000]");

  Keys({"Space"});
  ASSERT_TRUE(vt_.WaitForText("Dialog 2"));
  Keys({"Up", "Alt-D", "F10"});
  EXPECT_EQ(Result(), "Accepted [ALL] [P] [0]");
}

TEST(SendDialogTitleTest, ShortensALongNameAndKeepsTheRestOfTheTitle) {
  const std::string name = "A FILE WITH A LONG HOST NAME KEPT AS IT IS ON DISK.ZIP";
  PtyTerminal vt(VORRAND_PROGRAM_send_dialog, {name});
  ASSERT_TRUE(vt.WaitForText("Sending: A FILE"));
  EXPECT_TRUE(vt.WaitUntilReady()) << vt.ScreenText();
  EXPECT_EQ(vt.Text(10, 15, 15), "\u2551");
  EXPECT_EQ(vt.Text(10, 65, 65), "\u2551");
  EXPECT_EQ(vt.Text(10, 16, 64), "Sending: A FILE WITH A... ON DISK.ZIP using 7PLUS");
}

// F9 in the program, with the stand-in encoder as the BBS's 7PLUS.EXE.
TEST(SendCommandTest, SendsEachTaggedFileAfterItsOwnDialog) {
  test::BbsFixture bbs;
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"})
    bbs.WriteFile(std::string("C:\\FILES\\") + name, name);
  std::filesystem::create_symlink(VORRAND_PROGRAM_stand_in_encoder,
                                  bbs.HostOf("C:\\FBB\\7PLUS.EXE"));
  std::unique_ptr<PtyTerminal> vt = bbs.Start();
  ASSERT_TRUE(vt->WaitForText("C.ZIP"));
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  // Past "." and ".." to A.ZIP, B.ZIP and C.ZIP, tagging each.
  vt->SendKeys({"Down", "Down", "Space", "Down", "Space", "Down", "Space"});
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  ASSERT_EQ(vt->Text(23, 73, 73), "3");

  vt->SendKeys({"F9"});
  ASSERT_TRUE(vt->WaitForText("Sending: A.ZIP using 7PLUS"));
  vt->SendKeys({"all", "Tab", "b", "F10"});
  EXPECT_TRUE(vt->WaitForText("A.ZIP sent to ALL"));
  ASSERT_TRUE(vt->WaitForText("Sending: B.ZIP using 7PLUS"));
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  vt->SendKeys({"Esc"});
  ASSERT_TRUE(vt->WaitForText("Sending: C.ZIP using 7PLUS"));
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  EXPECT_EQ(vt->Text(12, 26, 28), "ALL");
  EXPECT_EQ(vt->Text(13, 39, 39), "B");
  vt->SendKeys({"F10"});
  EXPECT_TRUE(vt->WaitForText("C.ZIP sent to ALL"));
  // Past the notice's 1,200 ms to the page drawn again.
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();

  EXPECT_EQ(vt->Text(5, 1, 1), " ");
  EXPECT_EQ(vt->Text(6, 1, 1), "*");
  EXPECT_EQ(vt->Text(7, 1, 1), " ");
  EXPECT_EQ(vt->Text(23, 73, 78), "1     ");
  EXPECT_EQ(bbs.ReadFile("C:\\FBB\\MAIL\\MAIL.IN"),
            "SB ALL < F6XYZ\r\nA.7PL [1 file(s)]\r\n\r\n go_7+. 001 of 001 A.ZIP\r\n/EX\r\n"
            "SB ALL < F6XYZ\r\nC.7PL [1 file(s)]\r\n\r\n go_7+. 001 of 001 C.ZIP\r\n/EX\r\n");
  EXPECT_FALSE(bbs.tree().Exists("FILES/$$TEMP$$.DIR"));
}

TEST(SendCommandTest, ShowsTheRunErrorWhenTheBbsHasNoEncoder) {
  test::BbsFixture bbs;
  bbs.WriteFile("C:\\FILES\\A.ZIP", "A");
  std::unique_ptr<PtyTerminal> vt = bbs.Start();
  ASSERT_TRUE(vt->WaitForText("A.ZIP"));
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  vt->SendKeys({"Down", "Down", "F9"});
  ASSERT_TRUE(vt->WaitForText("Sending: A.ZIP using 7PLUS"));
  vt->SendKeys({"all", "F10"});
  EXPECT_TRUE(vt->WaitForText("Dos-shell error 2: File not found"));
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  EXPECT_EQ(vt->Text(5, 2, 6), "A.ZIP");
  EXPECT_EQ(vt->ScreenText().find("sent to"), std::string::npos);
  EXPECT_FALSE(bbs.tree().Exists("FBB/MAIL/MAIL.IN"));
  EXPECT_FALSE(bbs.tree().Exists("FILES/$$TEMP$$.DIR"));
}

TEST(SendCommandTest, CtrlCStopsTheEncoderAndNotTheProgram) {
  test::BbsFixture bbs;
  bbs.WriteFile("C:\\FILES\\A.ZIP", "A");
  bbs.WriteFile("C:\\FBB\\encoder_pause", "");
  std::filesystem::create_symlink(VORRAND_PROGRAM_stand_in_encoder,
                                  bbs.HostOf("C:\\FBB\\7PLUS.EXE"));
  std::unique_ptr<PtyTerminal> vt = bbs.Start();
  ASSERT_TRUE(vt->WaitForText("A.ZIP"));
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  vt->SendKeys({"Down", "Down", "Space", "F9"});
  ASSERT_TRUE(vt->WaitForText("Sending: A.ZIP using 7PLUS"));
  vt->SendKeys({"all", "F10"});
  // The encoder has written its output file when Ctrl-C ends it: what an
  // interrupted encoder leaves is not posted, and the file stays tagged.
  ASSERT_TRUE(vt->WaitForText("ENCODER RUNNING"));
  vt->SendKeys({"Ctrl-C"});
  EXPECT_TRUE(vt->WaitForText("Dos-shell: Program interrupted"));
  ASSERT_TRUE(vt->WaitForText("F3 : DELETE"));
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  EXPECT_TRUE(vt->Running());
  EXPECT_EQ(vt->Text(5, 2, 6), "A.ZIP");
  EXPECT_EQ(vt->Text(5, 1, 1), "*");
  EXPECT_EQ(vt->Text(23, 73, 73), "1");
  EXPECT_EQ(vt->Output().find("sent to"), std::string::npos);
  EXPECT_FALSE(bbs.tree().Exists("FBB/MAIL/MAIL.IN"));
  EXPECT_FALSE(bbs.tree().Exists("FILES/$$TEMP$$.DIR"));
  vt->SendKeys({"F10"});
  EXPECT_EQ(vt->WaitForExit(), 0);
}

}  // namespace
}  // namespace vorrand
