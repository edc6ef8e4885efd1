// The labels of one file: LinFBB's three spellings of a path naming one
// file, the record shown of several, and edits, deletes, moves, touches and
// copies acting on all of a file's records; YAPPLBL.SYS's one record per
// link as before. Real label files in a LinFBB tree.

#include "labels/file_labels.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "labels/label_file.h"
#include "labels/record_codec.h"
#include "support/label_records.h"
#include "support/linfbb_fixture.h"
#include "support/memory_screen.h"

namespace vorrand {
namespace {

using test::LinFbbRecordBytes;
using test::LinFbbRecordFields;
using test::LinFbbRecordsOf;

// The record size follows the width of long in this build, 160 bytes where long has 4 and 168
// otherwise, so the records written here have the layout the load expects. The same size cuts the
// saved file into records again.
constexpr std::size_t kSize = sizeof(long) == 4 ? 160 : 168;

// Each run of backslashes counts as one, however long, and the letters are put in upper case; the
// last spelling has two runs of three.
TEST(LinFbbSpellingTest, EveryDoublingOfBackslashesNamesTheSameFile) {
  for (const char* nomfic : {"C:\\\\yapp\\keps.zip", "C:\\yapp\\\\keps.zip", "C:\\yapp\\keps.zip",
                             "c:\\\\\\YAPP\\\\\\Keps.Zip"}) {
    EXPECT_EQ(DosFormOfLinFbbPath(nomfic), "C:\\YAPP\\KEPS.ZIP") << nomfic;
  }
}

// The spelling asks for exactly two backslashes after the drive's colon and one at each later
// place. The case of letters does not matter, so c:\\YAPP\Sub\K is in it, while three after the
// drive, or a second doubling further on, is not.
TEST(LinFbbSpellingTest, TheFileServersSpellingDoublesTheDrivesBackslashOnly) {
  EXPECT_EQ(FileServerSpelling("C:\\yapp\\Sub\\keps.zip"), "C:\\\\yapp\\Sub\\keps.zip");
  EXPECT_EQ(FileServerSpelling("C:\\keps.zip"), "C:\\\\keps.zip");
  const struct {
    const char* nomfic;
    bool listed;
  } cases[] = {
      {"C:\\\\yapp\\keps.zip", true},    {"c:\\\\YAPP\\Sub\\K", true},
      {"C:\\yapp\\\\keps.zip", false},   {"C:\\yapp\\keps.zip", false},
      {"C:\\\\\\yapp\\keps.zip", false}, {"C:\\\\yapp\\\\keps.zip", false},
  };
  for (const auto& c : cases) EXPECT_EQ(InFileServerSpelling(c.nomfic), c.listed) << c.nomfic;
}

// A LinFBB label file as LinFBB's own commands leave it: BOTH.TXT labelled
// by PUT and then YL, YU.BIN by YU only, PLAIN.TXT in the plain spelling.
class FileLabelsTest : public testing::Test {
 protected:
  // The label file must be written before the load, and the sort follows as at the program's
  // start. The file has kYu before kPlain; the sort puts plain.txt before yu.bin.
  FileLabelsTest()
      : spec_(test::YapplblDatAt(bbs_.LabelFilePath(), "F6XYZ")),
        dos_({DriveMapping{'C', bbs_.DiskC()}}) {
    for (const char* name : {"both.txt", "yu.bin", "plain.txt", "Sub/x"}) {
      bbs_.WriteYappFile(name, "x");
    }
    bbs_.WriteLabelFile(kPut + kYl + kYu + kPlain);
    LoadLabelFile(screen_, dos_, spec_, labels_);
    SortLabelList(screen_, labels_);
  }

  // The name is given in its DOS form, in upper case, though the records hold lower case. The
  // result is null for a file without a label.
  LabelNode* Find(const char* name) { return FindLabelOfFile(labels_, "C:\\YAPP\\", name); }
  // Expects a plain save, so a test that rewrites the label file behind the list has to call
  // SaveLabelFile itself.
  std::vector<LinFbbRecordFields> Saved() {
    EXPECT_EQ(SaveLabelFile(screen_, dos_, spec_, labels_), SaveResult::kSaved);
    return LinFbbRecordsOf(bbs_.ReadLabelFile(), kSize);
  }
  static std::vector<std::string> PathsAndLabels(const std::vector<LinFbbRecordFields>& records) {
    std::vector<std::string> texts;
    for (const LinFbbRecordFields& record : records)
      texts.push_back(record.path + " " + record.label);
    return texts;
  }

  // The two records of both.txt differ in index (101, 102) and creation date (500, 600), so a test
  // can tell which one was shown, kept or changed.
  const std::string kPut =
      LinFbbRecordBytes(kSize, "C:\\\\yapp\\both.txt", "Put", "G4XYZ", 101, 500);
  const std::string kYl = LinFbbRecordBytes(kSize, "C:\\yapp\\\\both.txt", "Yl", "G4XYZ", 102, 600);
  const std::string kYu = LinFbbRecordBytes(kSize, "C:\\yapp\\\\yu.bin", "Yu", "G4XYZ", 103, 700);
  const std::string kPlain = LinFbbRecordBytes(kSize, "C:\\yapp\\plain.txt", "Plain", "F6XYZ");
  // Has to stay declared above spec_ and dos_, whose initialisers take their paths from it.
  test::LinFbbFixture bbs_;
  LabelFileSpec spec_;
  Dos dos_;
  test::MemoryScreen screen_;
  LabelList labels_;
};

// Yl is dated 600 and Put 500, so Yl is shown, yet both records belong to the file. SUB is a
// directory without any record.
TEST_F(FileLabelsTest, ShowsTheMostRecentlyDatedRecordOfAFile) {
  ASSERT_NE(Find("BOTH.TXT"), nullptr);
  EXPECT_EQ(FieldText(Find("BOTH.TXT")->record.label), "Yl");
  EXPECT_EQ(RecordsOfFile(labels_, Find("BOTH.TXT")).size(), 2u);
  EXPECT_EQ(FieldText(Find("YU.BIN")->record.label), "Yu");
  EXPECT_EQ(FieldText(Find("PLAIN.TXT")->record.label), "Plain");
  EXPECT_EQ(Find("SUB"), nullptr);
}

// both.txt already has a record in the file server's spelling, the one of PUT, and gains none.
// yu.bin has only the other spelling and gains one, which makes five records out of four.
TEST_F(FileLabelsTest, AnEditSetsEveryRecordAndAddsOneForTheFileServerOnlyWhereNoneIs) {
  LabelNode* both = SetLabelOfFile(labels_, Find("BOTH.TXT"), "Both new");
  EXPECT_EQ(FieldText(both->record.label), "Both new");
  const std::int64_t before = std::time(nullptr);
  LabelNode* yu = SetLabelOfFile(labels_, Find("YU.BIN"), "Yu new");
  EXPECT_EQ(FieldText(yu->record.label), "Yu new");
  EXPECT_EQ(Find("YU.BIN"), yu);  // the record added is the one shown
  const std::vector<LinFbbRecordFields> saved = Saved();
  // The order is that of the DOS forms, where doubled backslashes do not count: both.txt,
  // plain.txt, yu.bin. The added record stands after the one that was there.
  EXPECT_EQ(PathsAndLabels(saved),
            (std::vector<std::string>{"C:\\\\yapp\\both.txt Both new",
                                      "C:\\yapp\\\\both.txt Both new", "C:\\yapp\\plain.txt Plain",
                                      "C:\\yapp\\\\yu.bin Yu new", "C:\\\\yapp\\yu.bin Yu new"}));
  // The records that were there keep their own fields; the one added is made.
  EXPECT_EQ(saved[1].index, 102);
  EXPECT_EQ(saved[1].date_creation, 600);
  EXPECT_EQ(saved[4].owner, "F6XYZ");
  EXPECT_EQ(saved[4].index, 0);
  EXPECT_GE(saved[4].date_creation, before);
}

TEST_F(FileLabelsTest, ADeleteAMoveAndATouchActOnEveryRecordOfTheFile) {
  RemoveLabelsOfFile(labels_, Find("YU.BIN"));
  // The target is given in upper case, but the saved paths read Sub\x, the names as the tree has
  // them.
  MoveLabelsOfFile(labels_, Find("BOTH.TXT"), "C:\\YAPP\\SUB\\X");
  const std::int64_t before = std::time(nullptr);
  TouchLabelsOfFile(labels_, FindLabelOfFile(labels_, "C:\\YAPP\\SUB\\", "X"), NowStamp());
  // The move changes the paths, so the list is sorted again before the save: PLAIN.TXT comes
  // before SUB\X.
  SortLabelList(screen_, labels_);
  const std::vector<LinFbbRecordFields> saved = Saved();
  // The moved records are spelled anew, as the file server spells them.
  EXPECT_EQ(PathsAndLabels(saved),
            (std::vector<std::string>{"C:\\yapp\\plain.txt Plain", "C:\\\\yapp\\Sub\\x Put",
                                      "C:\\\\yapp\\Sub\\x Yl"}));
  EXPECT_GE(saved[1].date_creation, before);
  EXPECT_GE(saved[2].date_creation, before);
  // A move and a touch change path and date only; the index 102 still marks the record of YL.
  EXPECT_EQ(saved[2].index, 102);
}

// Two records of both.txt give one copy, so four records become five. Sorted, the copy is the
// fourth, between plain.txt and yu.bin.
TEST_F(FileLabelsTest, ACopyGivesOneRecordWithTheTextShown) {
  AddCopiedLabel(labels_, *Find("BOTH.TXT"), "C:\\YAPP\\SUB\\X");
  SortLabelList(screen_, labels_);
  const std::vector<LinFbbRecordFields> saved = Saved();
  ASSERT_EQ(saved.size(), 5u);
  EXPECT_EQ(saved[3].path, "C:\\\\yapp\\Sub\\x");
  EXPECT_EQ(saved[3].label, "Yl");
}

// The edit and the removal hold for the file and not just for the records known at the load. Of
// the six records then on disk, both of yu.bin go and all three of both.txt take the new text,
// which leaves four with plain.txt.
TEST_F(FileLabelsTest, TheMergeAtSavingChangesTheRecordsThatLinFbbAddedMeanwhile) {
  SetLabelOfFile(labels_, Find("BOTH.TXT"), "Both new");
  RemoveLabelsOfFile(labels_, Find("YU.BIN"));
  // Meanwhile LinFBB's LABEL and YL write a record each, in their spellings.
  bbs_.WriteLabelFile(
      kPut + kYl + kYu + kPlain +
      LinFbbRecordBytes(kSize, "C:\\\\yapp\\yu.bin", "Yu by LABEL", "G4XYZ", 104, 800) +
      LinFbbRecordBytes(kSize, "C:\\yapp\\\\both.txt", "Yl again", "G4XYZ", 105, 900));
  ASSERT_EQ(SaveLabelFile(screen_, dos_, spec_, labels_), SaveResult::kMerged);
  EXPECT_EQ(
      PathsAndLabels(LinFbbRecordsOf(bbs_.ReadLabelFile(), kSize)),
      (std::vector<std::string>{"C:\\\\yapp\\both.txt Both new", "C:\\yapp\\\\both.txt Both new",
                                "C:\\yapp\\\\both.txt Both new", "C:\\yapp\\plain.txt Plain"}));
}

// A list that loaded no yapplbl.dat treats two records of one path as separate labels: the edit
// returns the same node and adds none, and the removal leaves the first record.
TEST(Fbb515FileLabelsTest, ARecordOfAPathIsChangedAloneAsBefore) {
  LabelList labels;
  LabelRecord record;
  SetFieldText(record.path, "C:\\FILES\\A.ZIP");
  SetFieldText(record.label, "first");
  labels.AppendLoaded(record);
  SetFieldText(record.label, "second");
  labels.AppendLoaded(record);
  LabelNode* second = labels.cursor();
  EXPECT_EQ(RecordsOfFile(labels, second), std::vector<LabelNode*>{second});
  EXPECT_EQ(SetLabelOfFile(labels, second, "edited"), second);
  RemoveLabelsOfFile(labels, second);
  ASSERT_EQ(labels.Count(), 1u);
  labels.LabelCursorFirst();
  EXPECT_EQ(FieldText(labels.cursor()->record.label), "first");
}

}  // namespace
}  // namespace vorrand
