// The BBS adds and changes labels while Vorrand runs: the save at quitting
// merges this run's changes into the label file as it is on disk instead of
// overwriting what the BBS wrote.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bbs_fixture.h"
#include "support/label_records.h"
#include "support/pty_terminal.h"

namespace vorrand::test {
namespace {

// Puts the bar on page row `row` of a list shorter than a page.
void GoToRow(PtyTerminal& vt, int row) {
  // A list here has at most seven rows, so ten Ups reach the first row from wherever the bar
  // stands; row - 1 Downs then follow, so row 3 takes two and lands just past "." and "..".
  for (int i = 0; i < 10; ++i) vt.SendKeys({"Up"});
  for (int i = 1; i < row; ++i) vt.SendKeys({"Down"});
  EXPECT_TRUE(vt.WaitUntilReady()) << vt.ScreenText();
}

// The text waited for ends both the copy and the move box titles, so one helper answers F5 and F6.
// A failed ASSERT leaves only this helper, not the test that called it.
void AnswerDestination(PtyTerminal& vt, const char* destination) {
  ASSERT_TRUE(vt.WaitForText("files to: ]"));
  // Empties the field first, or the destination would be added to the text already there.
  vt.SendKeys({"Alt-D"});
  vt.SendText(destination);
  vt.SendKeys({"Enter"});
}

TEST(LabelMergeTest, KeepsWhatTheBbsWroteMeanwhileBesideThisRunsChanges) {
  // Each record has its own index and reserved bytes, so the final comparison shows whether a
  // record was carried over whole or made anew.
  const std::string a_zip = RecordBytes("C:\\FILES\\A.ZIP", "Alpha", 1, {'R', 'S', 'V', 'A'});
  const std::string b_zip = RecordBytes("C:\\FILES\\B.ZIP", "Beta", 2, {'R', 'S', 'V', 'B'});
  const std::string d_zip = RecordBytes("C:\\FILES\\D.ZIP", "Delta", 3, {'R', 'S', 'V', 'D'});
  const std::string e_zip = RecordBytes("C:\\FILES\\E.ZIP", "Epsilon", 4, {'R', 'S', 'V', 'E'});
  BbsFixture bbs({}, a_zip + b_zip + d_zip + e_zip);
  // C.ZIP gets a file but no record, so labelling it must add one.
  for (const char* name : {"A", "B", "C", "D", "E"}) {
    bbs.WriteFile(std::string("C:\\FILES\\") + name + ".ZIP", name);
  }
  bbs.tree().MakeDir("UP");

  auto vt = bbs.Start();
  ASSERT_TRUE(vt->WaitForText("Vorrand v. 0.30"));
  // Rows: ".", "..", A.ZIP, B.ZIP, C.ZIP, D.ZIP, E.ZIP.
  GoToRow(*vt, 3);
  vt->SendKeys({"F2"});
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  // Typed without Alt-D, so it is added to the old label: "Alpha" becomes "Alpha2".
  vt->SendText("2");
  vt->SendKeys({"Enter"});
  GoToRow(*vt, 5);
  vt->SendKeys({"F2"});
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  vt->SendText("Gamma");
  vt->SendKeys({"Enter"});
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();

  // Meanwhile the BBS relabels B.ZIP and records an upload.
  const std::string b_by_bbs =
      RecordBytes("C:\\FILES\\B.ZIP", "Beta by BBS", 5, {'R', 'S', 'V', 'B'});
  const std::string upload = RecordBytes("C:\\FILES\\NEW.ZIP", "Uploaded", 6, {'R', 'S', 'V', 'N'});
  // Both edits are finished by now and exist only in the running program; the file on disk still
  // says "Alpha" and has no C.ZIP.
  bbs.WriteLabelFile(a_zip + b_by_bbs + d_zip + e_zip + upload);

  GoToRow(*vt, 6);
  vt->SendKeys({"F3"});
  ASSERT_TRUE(vt->WaitForText("Delete D.ZIP ? [Y/N]: "));
  vt->SendKeys({"y"});
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  // Rows now: ".", "..", A.ZIP, B.ZIP, C.ZIP, E.ZIP.
  GoToRow(*vt, 6);
  vt->SendKeys({"F6"});
  AnswerDestination(*vt, "C:\\UP");
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  // The copy comes after the edit, so its record must carry "Alpha2" and not the label on disk.
  GoToRow(*vt, 3);
  vt->SendKeys({"F5"});
  AnswerDestination(*vt, "C:\\UP");
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();

  vt->SendKeys({"F10"});
  ASSERT_TRUE(vt->WaitForText("Data has been updated"));
  vt->SendKeys({"y"});
  EXPECT_TRUE(vt->WaitForText("YAPPLBL.SYS was changed by another program - changes merged"));
  ASSERT_EQ(vt->WaitForExit(), 0);

  const std::string a2 = RecordBytes("C:\\FILES\\A.ZIP", "Alpha2", 1, {'R', 'S', 'V', 'A'});
  // Records made during the run carry the current time, so stamps are left out here. The order is
  // by path, D.ZIP is gone, and the copy in UP has neither the index nor the reserved bytes of
  // A.ZIP, while the moved E.ZIP keeps both.
  EXPECT_EQ(WithoutStamps(bbs.ReadLabelFile()),
            (std::vector<std::string>{
                WithoutStamp(a2),
                WithoutStamp(b_by_bbs),
                WithoutStamp(RecordBytes("C:\\FILES\\C.ZIP", "Gamma")),
                WithoutStamp(upload),
                WithoutStamp(RecordBytes("C:\\UP\\A.ZIP", "Alpha2")),
                WithoutStamp(RecordBytes("C:\\UP\\E.ZIP", "Epsilon", 4, {'R', 'S', 'V', 'E'})),
            }));
  // The moved record keeps its stamp; the edited one too.
  const std::string saved = bbs.ReadLabelFile();
  EXPECT_EQ(saved.substr(0, 128), a2);
  // Records are 128 bytes, so the sixth starts at byte 640.
  EXPECT_EQ(saved.substr(5 * 128, 128),
            RecordBytes("C:\\UP\\E.ZIP", "Epsilon", 4, {'R', 'S', 'V', 'E'}));
  EXPECT_FALSE(bbs.tree().Exists("FILES/D.ZIP"));
  EXPECT_TRUE(bbs.tree().Exists("UP/E.ZIP"));
  EXPECT_TRUE(bbs.tree().Exists("UP/A.ZIP"));
}

TEST(LabelMergeTest, AFileRemovedMeanwhileIsWrittenAnewFromTheList) {
  const std::string a_zip = RecordBytes("C:\\FILES\\A.ZIP", "Alpha", 1, {'R', 'S', 'V', 'A'});
  BbsFixture bbs({}, a_zip);
  bbs.WriteFile("C:\\FILES\\A.ZIP", "A");
  auto vt = bbs.Start();
  ASSERT_TRUE(vt->WaitForText("Vorrand v. 0.30"));
  GoToRow(*vt, 3);
  vt->SendKeys({"F2"});
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  vt->SendText("!");
  vt->SendKeys({"Enter"});
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  // Removed only after the edit is complete, so the save finds no file to merge into.
  ASSERT_EQ(std::remove(bbs.tree().Path("FBB/SYSTEM/YAPPLBL.SYS").c_str()), 0);
  vt->SendKeys({"F10"});
  ASSERT_TRUE(vt->WaitForText("Data has been updated"));
  vt->SendKeys({"y"});
  ASSERT_EQ(vt->WaitForExit(), 0);
  // Compared whole, stamp included: editing a label changes nothing else in its record.
  EXPECT_EQ(bbs.ReadLabelFile(),
            RecordBytes("C:\\FILES\\A.ZIP", "Alpha!", 1, {'R', 'S', 'V', 'A'}));
}

}  // namespace
}  // namespace vorrand::test
