// A hang-up or SIGTERM ends a run with label changes unsaved: Vorrand keeps
// the run's change journal in a recovery file, and the next run offers to
// replay it onto the label file as the BBS has left it.
#include <gtest/gtest.h>
#include <signal.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"
#include "support/label_records.h"
#include "support/linfbb_fixture.h"
#include "support/pty_terminal.h"

namespace vorrand::test {
namespace {

constexpr char kQuestion[] = " of an earlier run to ";

// Whether a recovery file of the label file `label_file` (a host path) lies
// beside it: its name followed by ".vorrand-recovery-" and the run's part.
bool HasRecoveryFile(const std::string& label_file) {
  const std::filesystem::path path(label_file);
  const std::string start = path.filename().string() + ".vorrand-recovery-";
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
    if (entry.path().filename().string().starts_with(start)) return true;
  }
  return false;
}

// Starts Vorrand on the fixture and edits A.ZIP's label to "Alpha!".
std::unique_ptr<PtyTerminal> StartAndEdit(BbsFixture& bbs) {
  auto vt = bbs.Start();
  EXPECT_TRUE(vt->WaitForText("Vorrand v. 0.30"));
  vt->SendKeys({"Down", "Down", "F2"});  // past "." and ".." to A.ZIP
  vt->SendText("!");
  vt->SendKeys({"Enter"});
  // The label is a change once the form has taken Enter: until then the
  // typed text stands in the form alone.
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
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
  ASSERT_TRUE(HasRecoveryFile(bbs_.tree().Path("FBB/SYSTEM/YAPPLBL.SYS")));

  // Meanwhile the BBS records an upload.
  bbs_.WriteLabelFile(before + RecordBytes("C:\\FILES\\C.ZIP", "Uploaded"));

  auto vt = bbs_.Start();
  ASSERT_TRUE(vt->WaitForText(kQuestion));
  EXPECT_EQ(LabelTexts(bbs_.ReadLabelFile()).size(), 3u) << "nothing written before the answer";
  vt->SendKeys({"y"});
  ASSERT_TRUE(vt->WaitForText("Vorrand v. 0.30"));
  EXPECT_TRUE(vt->WaitForText("Alpha!"));
  EXPECT_TRUE(vt->WaitForText("Uploaded"));
  vt->SendKeys({"F10"});
  ASSERT_TRUE(vt->WaitForText("Data has been updated - update YAPPLBL.SYS ? [Y/N]:"));
  vt->SendKeys({"y"});
  EXPECT_EQ(vt->WaitForExit(), 0);
  EXPECT_EQ(LabelTexts(bbs_.ReadLabelFile()),
            (std::vector<std::string>{"C:\\FILES\\A.ZIP=Alpha!", "C:\\FILES\\B.ZIP=Beta",
                                      "C:\\FILES\\C.ZIP=Uploaded"}));
  EXPECT_FALSE(HasRecoveryFile(bbs_.tree().Path("FBB/SYSTEM/YAPPLBL.SYS")))
      << "applied and saved: done with";
}

TEST_F(RecoveryTest, ADroppedConnectionKeepsTheChanges) {
  auto vt = StartAndEdit(bbs_);
  vt->HangUp();
  EXPECT_EQ(vt->WaitForExit(), 128 + SIGHUP);
  ASSERT_TRUE(HasRecoveryFile(bbs_.tree().Path("FBB/SYSTEM/YAPPLBL.SYS")));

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
  ASSERT_TRUE(HasRecoveryFile(bbs_.tree().Path("FBB/SYSTEM/YAPPLBL.SYS")));

  auto vt = bbs_.Start();
  ASSERT_TRUE(vt->WaitForText(kQuestion));
  vt->SendKeys({"n"});
  ASSERT_TRUE(vt->WaitForText("Vorrand v. 0.30"));
  EXPECT_FALSE(HasRecoveryFile(bbs_.tree().Path("FBB/SYSTEM/YAPPLBL.SYS")));
  vt->SendKeys({"F10"});  // nothing changed: no question
  EXPECT_EQ(vt->WaitForExit(), 0);
  EXPECT_EQ(bbs_.ReadLabelFile(), before);
}

TEST_F(RecoveryTest, ARunWithoutChangesLeavesNoRecoveryFile) {
  auto vt = bbs_.Start();
  ASSERT_TRUE(vt->WaitForText("Vorrand v. 0.30"));
  vt->Signal(SIGHUP);
  EXPECT_EQ(vt->WaitForExit(), 128 + SIGHUP);
  EXPECT_FALSE(HasRecoveryFile(bbs_.tree().Path("FBB/SYSTEM/YAPPLBL.SYS")));
}

TEST(LinFbbRecoveryTest, KeepsTheChangesBesideYapplblDatAndSavesThemInItsLayout) {
  constexpr std::size_t kRecordSize = sizeof(long) == 4 ? 160 : 168;
  // As LinFBB's file server writes it: an edit changes it alone.
  LinFbbFixture bbs(LinFbbRecordBytes(kRecordSize, "C:\\\\yapp\\keps.zip", "Keps", "F6FBB", 7));
  bbs.WriteYappFile("keps.zip", "keps");
  {
    auto vt = bbs.Start();
    ASSERT_TRUE(vt->WaitForText("TAGGED")) << vt->ScreenText();
    vt->SendKeys({"Down", "Down", "F2", "Alt-D", "Keps of today", "Enter"});
    // The label is a change once the form has taken Enter.
    ASSERT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
    vt->Signal(SIGHUP);
    EXPECT_EQ(vt->WaitForExit(), 128 + SIGHUP);
  }
  ASSERT_TRUE(HasRecoveryFile(bbs.LabelFilePath()));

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
  EXPECT_FALSE(HasRecoveryFile(bbs.LabelFilePath()));
}

// The changes the recovery file keeps for yapplbl.dat carry LinFBB's own
// fields: a copy and a new label are made as LinFBB makes them, a moved
// record takes its file's new path, a touched one its new date.
TEST(LinFbbRecoveryTest, ReplaysCopiesMovesTouchesAndNewLabelsInLinFbbsLayout) {
  constexpr std::size_t kRecordSize = sizeof(long) == 4 ? 160 : 168;
  const std::array<char, 24> free = {'k', 'e', 'p', 't'};
  const std::string keps = LinFbbRecordBytes(kRecordSize, "C:\\yapp\\keps.zip", "Keps", "F6FBB", 55,
                                             1'500'000'000, free);
  const std::string orbit = LinFbbRecordBytes(kRecordSize, "C:\\yapp\\orbit.txt", "Orbit", "F1AAA",
                                              66, 1'400'000'000, free);
  LinFbbFixture bbs(keps + orbit);
  bbs.WriteYappFile("keps.zip", "keps");
  bbs.WriteYappFile("notes.txt", "notes");
  bbs.WriteYappFile("orbit.txt", "orbit");
  bbs.tree().MakeDir("var/ax25/fbb/fbbdos/yapp/Copies");
  bbs.tree().MakeDir("var/ax25/fbb/fbbdos/yapp/Moved");
  const std::string before_run = bbs.ReadLabelFile();
  const std::int64_t before = std::time(nullptr);
  {
    // ".", "..", COPIES, KEPS.ZIP, MOVED, NOTES.TXT, ORBIT.TXT
    auto vt = bbs.Start();
    ASSERT_TRUE(vt->WaitForText("TAGGED")) << vt->ScreenText();
    vt->SendKeys({"Down", "Down", "Down", "F5"});
    ASSERT_TRUE(vt->WaitForText("[ Copy files to: ]"));
    vt->SendKeys({"Alt-D", "C:\\YAPP\\COPIES", "Enter"});
    ASSERT_TRUE(vt->WaitForText("Copying KEPS.ZIP"));
    ASSERT_TRUE(vt->WaitUntilReady()) << "copied and the page drawn again";
    // Down to the last entry, ORBIT.TXT.
    vt->SendKeys({"Down", "Down", "Down", "Down", "Down", "Down", "F6"});
    ASSERT_TRUE(vt->WaitForText("[ Move files to: ]"));
    vt->SendKeys({"Alt-D", "C:\\YAPP\\MOVED", "Enter"});
    ASSERT_TRUE(vt->WaitForText("Moving ORBIT.TXT"));
    ASSERT_TRUE(vt->WaitUntilReady()) << "moved and the page drawn again";
    // Up to ".", then KEPS.ZIP is touched and NOTES.TXT labelled.
    vt->SendKeys({"Up", "Up", "Up", "Up", "Up", "Up", "Up", "Down", "Down", "Down", "F8"});
    vt->SendKeys({"Down", "Down", "F2", "Notes", "Enter"});
    // Every change made: the touch, then the label once the form has taken
    // Enter.
    ASSERT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
    ASSERT_NE(vt->ScreenText().find("Notes"), std::string::npos) << vt->ScreenText();
    vt->Signal(SIGHUP);
    EXPECT_EQ(vt->WaitForExit(), 128 + SIGHUP);
  }
  ASSERT_EQ(bbs.ReadLabelFile(), before_run);
  ASSERT_TRUE(HasRecoveryFile(bbs.LabelFilePath()));

  auto vt = bbs.Start();
  ASSERT_TRUE(vt->WaitForText(kQuestion));
  vt->SendKeys({"y"});
  ASSERT_TRUE(vt->WaitForText("TAGGED"));
  vt->SendKeys({"F10"});
  ASSERT_TRUE(vt->WaitForText("Data has been updated - update yapplbl.dat ? [Y/N]:"));
  vt->SendKeys({"y"});
  EXPECT_EQ(vt->WaitForExit(), 0);
  const std::int64_t after = std::time(nullptr);

  const std::vector<LinFbbRecordFields> saved = LinFbbRecordsOf(bbs.ReadLabelFile(), kRecordSize);
  ASSERT_EQ(saved.size(), 4u);
  const struct {
    std::string path, label, owner;
    std::int64_t index;
    bool made_in_the_run;  // date_creation of the run, else 1'400'000'000
  } expected[] = {
      // Made and moved records in the file server's spelling.
      {"C:\\\\yapp\\Copies\\keps.zip", "Keps", "F6XYZ", 0, true},
      {"C:\\yapp\\keps.zip", "Keps", "F6FBB", 55, true},
      {"C:\\\\yapp\\Moved\\orbit.txt", "Orbit", "F1AAA", 66, false},
      {"C:\\\\yapp\\notes.txt", "Notes", "F6XYZ", 0, true},
  };
  for (std::size_t i = 0; i < saved.size(); ++i) {
    SCOPED_TRACE(expected[i].path);
    EXPECT_EQ(saved[i].path, expected[i].path);
    EXPECT_EQ(saved[i].label, expected[i].label);
    EXPECT_EQ(saved[i].owner, expected[i].owner);
    EXPECT_EQ(saved[i].index, expected[i].index);
    if (expected[i].made_in_the_run) {
      EXPECT_GE(saved[i].date_creation, before);
      EXPECT_LE(saved[i].date_creation, after);
    } else {
      EXPECT_EQ(saved[i].date_creation, 1'400'000'000);
    }
  }
  EXPECT_EQ(saved[1].free, std::string(free.begin(), free.end()));
}

}  // namespace
}  // namespace vorrand::test
