// A hang-up or SIGTERM ends a run with label changes unsaved: Vorrand keeps
// the run's change journal in a recovery file, and the next run offers to
// replay it onto the label file as the BBS has left it.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"
#include "support/label_records.h"
#include "support/linfbb_fixture.h"
#include "support/pty_terminal.h"

namespace vorrand::test {
namespace {

constexpr char kRecoveryFile[] = "FBB/SYSTEM/YAPPLBL.SYS.vorrand-recovery";
constexpr char kQuestion[] = "Apply the unsaved label changes of an earlier run ? [Y/N]:";

// The Path and Label texts of each record, leaving out the stamps that the
// edit sets to the present time.
std::vector<std::string> Labels(const std::string& file) {
  std::vector<std::string> shown;
  for (std::size_t at = 0; at + 128 <= file.size(); at += 128) {
    const std::string path = file.substr(at, 80);
    const std::string label = file.substr(at + 80, 40);
    shown.push_back(path.substr(0, path.find('\0')) + "=" + label.substr(0, label.find('\0')));
  }
  return shown;
}

// Starts Vorrand on the fixture and edits A.ZIP's label to "Alpha!".
std::unique_ptr<PtyTerminal> StartAndEdit(BbsFixture& bbs) {
  auto vt = bbs.Start();
  EXPECT_TRUE(vt->WaitForText("Vorrand v. 0.30"));
  vt->SendKeys({"Down", "Down", "F2"});  // past "." and ".." to A.ZIP
  vt->WaitUntilQuiet();
  vt->SendText("!");
  vt->SendKeys({"Enter"});
  // The label is a change once the form has taken Enter: until then the
  // typed text stands in the form alone.
  vt->WaitUntilQuiet();
  EXPECT_TRUE(vt->WaitForText("Alpha!"));
  return vt;
}

class RecoveryTest : public testing::Test {
 protected:
  RecoveryTest()
      : bbs_({},
             RecordBytes("C:\\FILES\\A.ZIP", "Alpha") + RecordBytes("C:\\FILES\\B.ZIP", "Beta")) {
    bbs_.WriteFile("C:\\FILES\\A.ZIP", "A");
    bbs_.WriteFile("C:\\FILES\\B.ZIP", "B");
    bbs_.WriteFile("C:\\FILES\\C.ZIP", "C");
  }
  BbsFixture bbs_;
};

TEST_F(RecoveryTest, AHangUpKeepsTheChangesAndTheNextRunAppliesThemOnYes) {
  const std::string before = bbs_.ReadLabelFile();
  {
    auto vt = StartAndEdit(bbs_);
    vt->Signal(SIGHUP);
    EXPECT_EQ(vt->WaitForExit(), 128 + SIGHUP);
  }
  EXPECT_EQ(bbs_.ReadLabelFile(), before) << "nothing written without the Y at quitting";
  ASSERT_TRUE(bbs_.tree().Exists(kRecoveryFile));

  // Meanwhile the BBS records an upload.
  bbs_.WriteLabelFile(before + RecordBytes("C:\\FILES\\C.ZIP", "Uploaded"));

  auto vt = bbs_.Start();
  ASSERT_TRUE(vt->WaitForText(kQuestion));
  EXPECT_EQ(Labels(bbs_.ReadLabelFile()).size(), 3u) << "nothing written before the answer";
  vt->SendKeys({"y"});
  ASSERT_TRUE(vt->WaitForText("Vorrand v. 0.30"));
  EXPECT_TRUE(vt->WaitForText("Alpha!"));
  EXPECT_TRUE(vt->WaitForText("Uploaded"));
  vt->SendKeys({"F10"});
  ASSERT_TRUE(vt->WaitForText("Data has been updated - update YAPPLBL.SYS ? [Y/N]:"));
  vt->SendKeys({"y"});
  EXPECT_EQ(vt->WaitForExit(), 0);
  EXPECT_EQ(Labels(bbs_.ReadLabelFile()),
            (std::vector<std::string>{"C:\\FILES\\A.ZIP=Alpha!", "C:\\FILES\\B.ZIP=Beta",
                                      "C:\\FILES\\C.ZIP=Uploaded"}));
  EXPECT_FALSE(bbs_.tree().Exists(kRecoveryFile)) << "applied and saved: done with";
}

TEST_F(RecoveryTest, ADroppedConnectionKeepsTheChanges) {
  auto vt = StartAndEdit(bbs_);
  vt->HangUp();
  EXPECT_EQ(vt->WaitForExit(), 128 + SIGHUP);
  ASSERT_TRUE(bbs_.tree().Exists(kRecoveryFile));

  vt = bbs_.Start();
  ASSERT_TRUE(vt->WaitForText(kQuestion));
  vt->SendKeys({"y"});
  ASSERT_TRUE(vt->WaitForText("Alpha!"));
}

TEST_F(RecoveryTest, NoAtTheNextStartDiscardsTheChangesOfASigterm) {
  const std::string before = bbs_.ReadLabelFile();
  {
    auto vt = StartAndEdit(bbs_);
    vt->Signal(SIGTERM);
    EXPECT_EQ(vt->WaitForExit(), 128 + SIGTERM);
  }
  ASSERT_TRUE(bbs_.tree().Exists(kRecoveryFile));

  auto vt = bbs_.Start();
  ASSERT_TRUE(vt->WaitForText(kQuestion));
  vt->SendKeys({"n"});
  ASSERT_TRUE(vt->WaitForText("Vorrand v. 0.30"));
  EXPECT_FALSE(bbs_.tree().Exists(kRecoveryFile));
  vt->SendKeys({"F10"});  // nothing changed: no question
  EXPECT_EQ(vt->WaitForExit(), 0);
  EXPECT_EQ(bbs_.ReadLabelFile(), before);
}

TEST_F(RecoveryTest, ARunWithoutChangesLeavesNoRecoveryFile) {
  auto vt = bbs_.Start();
  ASSERT_TRUE(vt->WaitForText("Vorrand v. 0.30"));
  vt->Signal(SIGHUP);
  EXPECT_EQ(vt->WaitForExit(), 128 + SIGHUP);
  EXPECT_FALSE(bbs_.tree().Exists(kRecoveryFile));
}

TEST(LinFbbRecoveryTest, KeepsTheChangesBesideYapplblDatAndSavesThemInItsLayout) {
  constexpr std::size_t kRecordSize = sizeof(long) == 4 ? 160 : 168;
  LinFbbFixture bbs(LinFbbRecordBytes(kRecordSize, "C:\\yapp\\keps.zip", "Keps", "F6FBB", 7));
  bbs.WriteYappFile("keps.zip", "keps");
  const std::string recovery = bbs.LabelFilePath() + ".vorrand-recovery";
  {
    auto vt = bbs.Start();
    ASSERT_TRUE(vt->WaitForText("TAGGED")) << vt->ScreenText();
    vt->SendKeys({"Down", "Down", "F2", "Alt-D", "Keps of today", "Enter"});
    vt->WaitUntilQuiet();
    vt->Signal(SIGHUP);
    EXPECT_EQ(vt->WaitForExit(), 128 + SIGHUP);
  }
  ASSERT_TRUE(std::filesystem::exists(recovery));

  auto vt = bbs.Start();
  ASSERT_TRUE(vt->WaitForText(kQuestion));
  vt->SendKeys({"y"});
  ASSERT_TRUE(vt->WaitForText("Keps of today"));
  vt->SendKeys({"F10"});
  ASSERT_TRUE(vt->WaitForText("Data has been updated - update yapplbl.dat ? [Y/N]:"));
  vt->SendKeys({"y"});
  EXPECT_EQ(vt->WaitForExit(), 0);
  const std::vector<LinFbbRecordFields> saved = LinFbbRecordsOf(bbs.ReadLabelFile(), kRecordSize);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].label, "Keps of today");
  EXPECT_EQ(saved[0].index, 7) << "LinFBB's own fields stay";
  EXPECT_FALSE(std::filesystem::exists(recovery));
}

}  // namespace
}  // namespace vorrand::test
