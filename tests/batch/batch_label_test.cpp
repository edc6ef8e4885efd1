// vorrand label, the real program run without a terminal on FBB 5.15 and
// LinFBB trees, and beside an interactive Vorrand on the same BBS.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/bbs_fixture.h"
#include "support/label_records.h"
#include "support/linfbb_fixture.h"
#include "support/pty_terminal.h"

namespace vorrand::test {
namespace {

// Runs the label command on small BBS trees and checks what it prints and the bytes it leaves in
// the label file. The FBB 5.15 fixture starts with a labelled file, an unlabelled file and a label
// whose file is gone, so reading, adding and deleting each have a subject. The LinFBB cases seed
// their own records and decode them again after the command. The cases with a terminal follow one
// order: the interactive run loads the list and edits a label without saving, the batch command
// saves its own change, and the interactive save then has to merge both.
class BatchLabelTest : public testing::Test {
 protected:
  BatchLabelTest()
      : bbs_({}, RecordBytes("C:\\FILES\\A.ZIP", "Alpha", 7, {'R', 'S', 'V', 'A'}) +
                     RecordBytes("C:\\FILES\\GONE.ZIP", "Gone")) {
    bbs_.WriteFile("C:\\FILES\\A.ZIP", "A");
    bbs_.WriteFile("C:\\FILES\\B.ZIP", "B");
  }
  BatchRun Label(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"label"};
    all.insert(all.end(), args.begin(), args.end());
    return RunVorrandBatch(all, bbs_.Env(), bbs_.tree().root());
  }

  BbsFixture bbs_;
};

TEST_F(BatchLabelTest, PrintsTheLabelOfAFileByItsHostOrDosPath) {
  // A relative host path, an absolute host path and the DOS path in either case all have to lead
  // to the same record.
  for (const std::string& file :
       {std::string("FILES/A.ZIP"), bbs_.HostOf("C:\\FILES\\A.ZIP"),
        std::string("C:\\FILES\\A.ZIP"), std::string("c:\\files\\a.zip")}) {
    SCOPED_TRACE(file);
    const BatchRun run = Label({file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Alpha\n");
    EXPECT_EQ(run.err, "");
  }
  // No label: nothing, status 1. A gone file's label still reads.
  const BatchRun none = Label({"FILES/B.ZIP"});
  EXPECT_EQ(none.status, 1);
  // Joining the two streams checks with one comparison that both are empty, so the exit status
  // alone tells a script that there is no label.
  EXPECT_EQ(none.out + none.err, "");
  EXPECT_EQ(Label({"C:\\FILES\\GONE.ZIP"}).out, "Gone\n");
}

TEST_F(BatchLabelTest, SetsALabelAsF2DoesAndDeletesRecords) {
  // An existing label changes its text only; a new one is made in its sorted
  // place.
  BatchRun run = Label({"FILES/A.ZIP", "Alpha, again"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  run = Label({"C:\\FILES\\B.ZIP", "Beta \xC3\xA9t\xC3\xA9 \xE2\x8C\x82"});  // "Beta été ⌂"
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string saved = bbs_.ReadLabelFile();
  // The first record is compared over all its 128 bytes, stamp included. Relabelling may change
  // the text, while the 7 and the bytes R, S, V and A of the seed record have to survive.
  EXPECT_EQ(saved.substr(0, 128),
            RecordBytes("C:\\FILES\\A.ZIP", "Alpha, again", 7, {'R', 'S', 'V', 'A'}));
  // B.ZIP belongs between A.ZIP and GONE.ZIP. Its text is stored in code page 437, where é is the
  // single byte 82h and the house sign is 7Fh, although they came in as two and three bytes of
  // UTF-8.
  EXPECT_EQ(
      WithoutStamps(saved),
      (std::vector<std::string>{
          WithoutStamp(RecordBytes("C:\\FILES\\A.ZIP", "Alpha, again", 7, {'R', 'S', 'V', 'A'})),
          WithoutStamp(RecordBytes("C:\\FILES\\B.ZIP", "Beta \x82t\x82 \x7F")),
          WithoutStamp(RecordBytes("C:\\FILES\\GONE.ZIP", "Gone"))}));
  // Reading turns the code page bytes back into the UTF-8 that was given.
  EXPECT_EQ(Label({"FILES/B.ZIP"}).out, "Beta \xC3\xA9t\xC3\xA9 \xE2\x8C\x82\n");

  run = Label({"--delete", "C:\\FILES\\GONE.ZIP"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Three records less the deleted one leave two. The deletion works by the record's path, since
  // GONE.ZIP has no file in the tree.
  EXPECT_EQ(WithoutStamps(bbs_.ReadLabelFile()).size(), 2u);
  // Nothing left to delete.
  EXPECT_EQ(Label({"--delete", "C:\\FILES\\GONE.ZIP"}).status, 1);
}

TEST_F(BatchLabelTest, RefusesWhatTheLabelFieldWouldNotTake) {
  const std::string before = bbs_.ReadLabelFile();
  // Status 2 stands for arguments that are refused as such: too long, not representable, too many,
  // missing or unknown. Status 1 stands for a well-formed request whose file cannot be labelled.
  // The limit lies between 39 characters, taken below, and the 40 refused here.
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"FILES/A.ZIP", std::string(40, 'x')}, 2},
      {{"FILES/A.ZIP", "tab\there"}, 2},
      {{"FILES/A.ZIP", "\xE2\x98\xBA"}, 2},  // a glyph of a control code
      {{"FILES/A.ZIP", "\xE4\xB8\xAD"}, 2},  // not in code page 437
      {{"FILES/A.ZIP", "bad \xFF utf-8"}, 2},
      {{"FILES/A.ZIP", "one", "two"}, 2},
      {{"--delete", "FILES/A.ZIP", "text"}, 2},
      {{}, 2},
      {{"--nope", "FILES/A.ZIP"}, 2},
      {{"FILES/NONE.ZIP", "text"}, 1},    // no such file to label
      {{"/elsewhere/A.ZIP", "text"}, 1},  // on no drive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const BatchRun run = Label(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    // One line on standard error.
    EXPECT_TRUE(run.err.starts_with("vorrand label: ")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // 39 characters are taken.
  EXPECT_EQ(Label({"FILES/A.ZIP", std::string(39, 'x')}).status, 0);
  EXPECT_NE(bbs_.ReadLabelFile(), before);
}

TEST_F(BatchLabelTest, AnInteractiveRunKeepsTheBatchLabelAtItsSaveAndTheReverse) {
  std::unique_ptr<PtyTerminal> vt = bbs_.Start();
  // Keys are sent only once the list is drawn and the program is ready for input. By then it holds
  // its own view of the labels, older than what the script is about to write.
  ASSERT_TRUE(vt->WaitForText("B.ZIP"));
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  // The interactive run relabels A.ZIP (rows ".", "..", A.ZIP, B.ZIP), unsaved.
  vt->SendKeys({"Down", "Down", "F2", "Alt-D"});
  vt->SendText("By the sysop");
  vt->SendKeys({"Enter"});
  // The edit has to be finished inside the interactive run before the script saves, or the two
  // changes would not overlap.
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();

  // Meanwhile a script labels B.ZIP and removes the gone file's record.
  ASSERT_EQ(Label({"FILES/B.ZIP", "By the script"}).status, 0);
  ASSERT_EQ(Label({"--delete", "FILES/GONE.ZIP"}).status, 0);

  vt->SendKeys({"F10"});
  ASSERT_TRUE(vt->WaitForText("Data has been updated"));
  vt->SendKeys({"y"});
  // The message shows that the save noticed the newer file on disk and did not simply write over
  // it.
  EXPECT_TRUE(vt->WaitForText("YAPPLBL.SYS was changed by another program - changes merged"));
  ASSERT_EQ(vt->WaitForExit(), 0);
  // Each side keeps its change: the sysop's text on A.ZIP, the script's new record for B.ZIP, and
  // the deletion of GONE.ZIP, which the interactive run's older view must not bring back.
  EXPECT_EQ(
      WithoutStamps(bbs_.ReadLabelFile()),
      (std::vector<std::string>{
          WithoutStamp(RecordBytes("C:\\FILES\\A.ZIP", "By the sysop", 7, {'R', 'S', 'V', 'A'})),
          WithoutStamp(RecordBytes("C:\\FILES\\B.ZIP", "By the script"))}));

  // The reverse: what the interactive run saved stays through the script's
  // own save.
  ASSERT_EQ(Label({"FILES/B.ZIP", "Script again"}).status, 0);
  EXPECT_EQ(Label({"FILES/A.ZIP"}).out, "By the sysop\n");
  EXPECT_EQ(Label({"FILES/B.ZIP"}).out, "Script again\n");
}

TEST_F(BatchLabelTest, SaysWhyTheLabelFileCannotBeSaved) {
  bbs_.tree().MakeDir("FBB/SYSTEM");
  // With read permission left, the command can still load the labels and gets as far as the save,
  // which is the step that has to fail.
  std::filesystem::permissions(bbs_.tree().Path("FBB/SYSTEM/YAPPLBL.SYS"),
                               std::filesystem::perms::owner_read);
  const std::string before = bbs_.ReadLabelFile();
  const BatchRun run = Label({"FILES/B.ZIP", "Beta"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vorrand label: Could not open YAPPLBL.SYS\n");
  // A failed save must leave the old file byte for byte as it was.
  EXPECT_EQ(bbs_.ReadLabelFile(), before);
}

// LinFBB: records of yapplbl.dat in LinFBB's layout, the file named as
// LinFBB's users see it.
TEST(BatchLabelLinFbbTest, ReadsAndWritesYapplblDat) {
  // The functions that build and decode the records both take 168, and the two values have to
  // agree or the fields would be cut at the wrong places.
  LinFbbFixture bbs(LinFbbRecordBytes(168, "C:\\yapp\\keps.zip", "Keps", "F6XYZ", 12, 1700000000));
  bbs.WriteYappFile("keps.zip", "K");
  bbs.WriteYappFile("prop.txt", "P");
  const auto label = [&](const std::vector<std::string>& args) {
    std::vector<std::string> all = {"label"};
    all.insert(all.end(), args.begin(), args.end());
    return RunVorrandBatch(all, bbs.Env(), bbs.tree().root());
  };
  // The stored path is in lower case, so the upper-case DOS path on the next line has to match it
  // without regard to case.
  EXPECT_EQ(label({bbs.YappDir() + "/keps.zip"}).out, "Keps\n");
  EXPECT_EQ(label({"C:\\YAPP\\KEPS.ZIP"}).out, "Keps\n");
  const BatchRun set = label({bbs.YappDir() + "/prop.txt", "Propagation"});
  ASSERT_EQ(set.status, 0) << set.err;
  const std::vector<LinFbbRecordFields> records = LinFbbRecordsOf(bbs.ReadLabelFile(), 168);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].path, "C:\\yapp\\keps.zip");
  EXPECT_EQ(records[0].label, "Keps");
  // Adding a record for another file must leave the path, label and index of the existing one
  // alone.
  EXPECT_EQ(records[0].index, 12);
  EXPECT_EQ(records[1].label, "Propagation");
  // No owner is given on the command line. The new record takes the configured callsign up to its
  // first dot.
  EXPECT_EQ(records[1].owner, "F6XYZ");
  // The record keeps the file's name in the lower case it has on the host, although it can be
  // looked up in upper case.
  EXPECT_NE(records[1].path.find("prop.txt"), std::string::npos) << records[1].path;
  EXPECT_EQ(label({"C:\\YAPP\\PROP.TXT"}).out, "Propagation\n");

  ASSERT_EQ(label({"--delete", "C:\\YAPP\\KEPS.ZIP"}).status, 0);
  EXPECT_EQ(LinFbbRecordsOf(bbs.ReadLabelFile(), 168).size(), 1u);
}

TEST(BatchLabelLinFbbTest, AnInteractiveRunKeepsTheBatchLabelAtItsSave) {
  // The seeded path has a doubled backslash after the drive, and the record still has to be found
  // as the label of KEPS.ZIP.
  LinFbbFixture bbs(
      LinFbbRecordBytes(168, "C:\\\\yapp\\keps.zip", "Keps", "F6XYZ", 12, 1700000000));
  bbs.WriteYappFile("keps.zip", "K");
  bbs.WriteYappFile("prop.txt", "P");
  std::unique_ptr<PtyTerminal> vt = bbs.Start();
  ASSERT_TRUE(vt->WaitForText("PROP.TXT"));
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  // Rows ".", "..", KEPS.ZIP, PROP.TXT: the sysop relabels KEPS.ZIP.
  vt->SendKeys({"Down", "Down", "F2", "Alt-D"});
  vt->SendText("By the sysop");
  vt->SendKeys({"Enter"});
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();

  // The script saves while the sysop's edit exists only in the interactive run, so the coming save
  // meets a changed file.
  const BatchRun run = RunVorrandBatch({"label", bbs.YappDir() + "/prop.txt", "By the script"},
                                       bbs.Env(), bbs.tree().root());
  ASSERT_EQ(run.status, 0) << run.err;

  vt->SendKeys({"F10"});
  ASSERT_TRUE(vt->WaitForText("update yapplbl.dat ? [Y/N]:"));
  vt->SendKeys({"y"});
  EXPECT_TRUE(vt->WaitForText("yapplbl.dat was changed by another program - changes merged"));
  ASSERT_EQ(vt->WaitForExit(), 0);
  const std::vector<LinFbbRecordFields> records = LinFbbRecordsOf(bbs.ReadLabelFile(), 168);
  // The merge updates the existing record in place, with its index 12, and keeps the script's
  // record behind it.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].label, "By the sysop");
  EXPECT_EQ(records[0].index, 12);
  EXPECT_EQ(records[1].label, "By the script");
}

// A file that LinFBB labelled twice, through its file server's PUT and its
// YL, in their two spellings: all its records are the file's.
TEST(BatchLabelLinFbbTest, SetsAndDeletesEveryRecordOfAFile) {
  // The two paths differ only in which backslash is doubled. The second record is dated 100
  // seconds later, which is why its text is the one shown below.
  LinFbbFixture bbs(
      LinFbbRecordBytes(168, "C:\\\\yapp\\keps.zip", "By PUT", "F6ABC", 3, 1700000000) +
      LinFbbRecordBytes(168, "C:\\yapp\\\\keps.zip", "By YL", "F6ABC", 4, 1700000100));
  bbs.WriteYappFile("keps.zip", "K");
  const auto label = [&](const std::vector<std::string>& args) {
    std::vector<std::string> all = {"label"};
    all.insert(all.end(), args.begin(), args.end());
    return RunVorrandBatch(all, bbs.Env(), bbs.tree().root());
  };
  // The most recently dated record shows.
  EXPECT_EQ(label({"C:\\YAPP\\KEPS.ZIP"}).out, "By YL\n");
  ASSERT_EQ(label({"C:\\YAPP\\KEPS.ZIP", "Keplerian elements"}).status, 0);
  std::vector<LinFbbRecordFields> records = LinFbbRecordsOf(bbs.ReadLabelFile(), 168);
  ASSERT_EQ(records.size(), 2u);
  // Both records get the new text but keep their own spelling of the path, so setting a label
  // neither joins nor rewrites them.
  EXPECT_EQ(records[0].path, "C:\\\\yapp\\keps.zip");
  EXPECT_EQ(records[1].path, "C:\\yapp\\\\keps.zip");
  for (const LinFbbRecordFields& record : records) EXPECT_EQ(record.label, "Keplerian elements");

  ASSERT_EQ(label({"--delete", bbs.YappDir() + "/keps.zip"}).status, 0);
  // Deleting by the file's host path removes both spellings, and with no record left the label
  // file is empty.
  EXPECT_EQ(bbs.ReadLabelFile(), "");
}

}  // namespace
}  // namespace vorrand::test
