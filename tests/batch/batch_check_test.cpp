// vorrand check, the real program run without a terminal: each kind of
// finding in a small tree, --prune, a directory of the area, LinFBB.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/batch_run.h"
#include "support/bbs_fixture.h"
#include "support/label_records.h"
#include "support/linfbb_fixture.h"

namespace vorrand::test {
namespace {

// A name that makes a path of 80 characters below C:\FILES\SUB\.
const std::string kLongName = std::string(63, 'L') + ".TXT";

// Holds a label file and a tree that differ in known ways. GONE.ZIP and LOST.TXT have records but
// no file, B.ZIP has a file but no record, and D.TXT has two records. The other entries check what
// must not be reported: the record of a directory, the record outside C:\FILES and the file
// .hidden.
class BatchCheckTest : public testing::Test {
 protected:
  BatchCheckTest()
      : labelled_(RecordBytes("C:\\FILES\\A.ZIP", "Alpha") +
                  RecordBytes("C:\\FILES\\GONE.ZIP", "Gone\tfor good") +
                  RecordBytes("C:\\FILES\\SUB", "A directory") +
                  RecordBytes("C:\\FILES\\SUB\\D.TXT", "First") +
                  RecordBytes("C:\\FILES\\SUB\\D.TXT", "Second") +
                  RecordBytes("C:\\FILES\\SUB\\LOST.TXT", "Lost") +
                  RecordBytes("C:\\OTHER\\GONE.ZIP", "Outside the area")),
        bbs_({}, labelled_) {
    bbs_.WriteFile("C:\\FILES\\A.ZIP", "A");
    bbs_.WriteFile("C:\\FILES\\B.ZIP", "B");
    bbs_.WriteFile("C:\\FILES\\.hidden", "H");
    bbs_.WriteFile("C:\\FILES\\SUB\\D.TXT", "D");
    // This file has no record either, yet the tests expect it as too-long and not as an orphan.
    bbs_.WriteFile("C:\\FILES\\SUB\\" + kLongName, "L");
  }
  // Runs the program with "check" ahead of the given arguments, on the fixture's environment and
  // tree, so successive calls in one test see the label file the previous one left.
  BatchRun Check(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"check"};
    all.insert(all.end(), args.begin(), args.end());
    return RunVorrandBatch(all, bbs_.Env(), bbs_.tree().root());
  }

  // Declared before bbs_, whose constructor takes it: members are initialised in declaration
  // order. It also keeps the original bytes for comparing with the file after a run.
  std::string labelled_;
  BbsFixture bbs_;
};

TEST_F(BatchCheckTest, FindsEachKindOverTheFileArea) {
  const BatchRun run = Check({});
  EXPECT_EQ(run.status, 1);
  // The whole output is compared, so the order of the lines counts too. The tab in the label of
  // GONE.ZIP is expected as U+25CB, which keeps the tab-separated columns intact.
  EXPECT_EQ(run.out,
            "gone\tC:\\FILES\\GONE.ZIP\tGone\u25CBfor good\n"
            "gone\tC:\\FILES\\SUB\\LOST.TXT\tLost\n"
            "orphan\tC:\\FILES\\B.ZIP\n"
            "duplicate\tC:\\FILES\\SUB\\D.TXT\t2\n"
            "too-long\tC:\\FILES\\SUB\\" +
                kLongName + "\n");
  EXPECT_EQ(run.err, "vorrand check: 2 gone, 1 orphan, 1 too-long, 1 duplicate\n");
  // Without --prune the label file must stay the same byte for byte.
  EXPECT_EQ(bbs_.ReadLabelFile(), labelled_);
}

TEST_F(BatchCheckTest, PruneRemovesOnlyTheGoneRecordsOfWhatItChecked) {
  // C:\FILES\SUB only: the gone record above it stays.
  BatchRun run = Check({"--prune", "FILES/SUB"});
  // Findings give status 1 even when --prune has just removed the gone record.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "gone\tC:\\FILES\\SUB\\LOST.TXT\tLost\n"
            "duplicate\tC:\\FILES\\SUB\\D.TXT\t2\n"
            "too-long\tC:\\FILES\\SUB\\" +
                kLongName + "\n");
  EXPECT_EQ(run.err,
            "vorrand check: 1 gone, 0 orphan, 1 too-long, 1 duplicate\n"
            "vorrand check: 1 record of gone files removed\n");
  // The expected file is the original without LOST.TXT. Both D.TXT records stay, as pruning does
  // not settle duplicates.
  const std::string without_lost = RecordBytes("C:\\FILES\\A.ZIP", "Alpha") +
                                   RecordBytes("C:\\FILES\\GONE.ZIP", "Gone\tfor good") +
                                   RecordBytes("C:\\FILES\\SUB", "A directory") +
                                   RecordBytes("C:\\FILES\\SUB\\D.TXT", "First") +
                                   RecordBytes("C:\\FILES\\SUB\\D.TXT", "Second") +
                                   RecordBytes("C:\\OTHER\\GONE.ZIP", "Outside the area");
  EXPECT_EQ(bbs_.ReadLabelFile(), without_lost);

  // The second run starts from the file the first one left and covers the whole area, so GONE.ZIP
  // now goes as well. C:\OTHER\GONE.ZIP stays, being outside the area, and the trailing backslash
  // is accepted.
  run = Check({"--prune", "C:\\FILES\\"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(bbs_.ReadLabelFile(), RecordBytes("C:\\FILES\\A.ZIP", "Alpha") +
                                      RecordBytes("C:\\FILES\\SUB", "A directory") +
                                      RecordBytes("C:\\FILES\\SUB\\D.TXT", "First") +
                                      RecordBytes("C:\\FILES\\SUB\\D.TXT", "Second") +
                                      RecordBytes("C:\\OTHER\\GONE.ZIP", "Outside the area"));
}

TEST_F(BatchCheckTest, NothingFoundIsStatusZero) {
  // One record for D.TXT, together with the removal of the long name, leaves nothing to report in
  // SUB. B.ZIP still has no record, but it lies above the directory checked.
  bbs_.WriteLabelFile(RecordBytes("C:\\FILES\\SUB\\D.TXT", "Delta"));
  std::filesystem::remove(bbs_.HostOf("C:\\FILES\\SUB\\" + kLongName));
  const BatchRun run = Check({"C:\\FILES\\SUB"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "");
  // The summary goes to the error stream even when every count is zero, while standard output
  // stays empty.
  EXPECT_EQ(run.err, "vorrand check: 0 gone, 0 orphan, 0 too-long, 0 duplicate\n");
}

TEST_F(BatchCheckTest, RefusesADirectoryOutsideTheFileArea) {
  // OTHER is created so that its refusal comes from lying outside the area and not from being
  // absent; C:\NOWHERE covers a directory that does not exist.
  bbs_.tree().MakeDir("OTHER");
  for (const std::string& dir : {std::string("OTHER"), std::string("C:\\OTHER"),
                                 std::string("C:\\NOWHERE"), std::string("/")}) {
    SCOPED_TRACE(dir);
    const BatchRun run = Check({dir});
    // Status 2 sets a refused argument apart from status 1 for findings, and the message must be
    // exactly one line.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

TEST(BatchCheckLinFbbTest, ChecksTheYappArea) {
  LinFbbFixture bbs(LinFbbRecordBytes(168, "C:\\yapp\\keps.zip", "Keps") +
                    LinFbbRecordBytes(168, "C:\\yapp\\old.zip", "Old"));
  bbs.WriteYappFile("keps.zip", "K");
  bbs.WriteYappFile("new.txt", "N");
  BatchRun run = RunVorrandBatch({"check", "--prune"}, bbs.Env(), bbs.tree().root());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "gone\tC:\\YAPP\\OLD.ZIP\tOld\norphan\tC:\\YAPP\\NEW.TXT\n");
  EXPECT_EQ(bbs.ReadLabelFile(), LinFbbRecordBytes(168, "C:\\yapp\\keps.zip", "Keps"));
}

}  // namespace
}  // namespace vorrand::test
