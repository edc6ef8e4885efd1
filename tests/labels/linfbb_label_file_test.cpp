// LinFBB's label file yapplbl.dat: its two record sizes found from the file,
// the refusal of any other layout, free records, LinFBB's own fields kept
// byte for byte, records made and touched in UTC, case-blind links and the
// host spelling of new paths. Real files in a LinFBB tree.

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "labels/file_labels.h"
#include "labels/label_file.h"
#include "labels/label_list.h"
#include "labels/record_codec.h"
#include "support/label_records.h"
#include "support/linfbb_fixture.h"
#include "support/memory_screen.h"

namespace vorrand {
namespace {

using test::LinFbbRecordBytes;
using test::LinFbbRecordsOf;

// The first seven bytes are set and the other 17 are zero. The zero in the middle and the byte 255
// show a codec that treats the field as text, which would stop after the fourth byte.
constexpr std::array<char, 24> kFreeBytes = {'B', 'B', 'S', '\x01', '\0', '\xFF', 'z'};

// With a record size as the count this is a free record; with 24 it is the free field of a new
// record.
std::string Zeros(std::size_t count) { return std::string(count, '\0'); }

// LinFBB's record size on this computer.
constexpr std::size_t kHostSize = sizeof(long) == 4 ? 160 : 168;

// The contents decide between 160 and 168 bytes, and the size of the host's long counts only where
// no record in use tells. A length that does not divide evenly, or a record that does not read as
// one, is refused.
TEST(DetectLinFbbLayoutTest, TellsTheRecordSizeFromTheFileAndRefusesOtherLayouts) {
  const std::string r168 = LinFbbRecordBytes(168, "C:\\yapp\\keps.zip", "Keplerian elements");
  const std::string r160 = LinFbbRecordBytes(160, "C:\\yapp\\keps.zip", "Keplerian elements");
  // Since the length fits eight records of 160 bytes, only a look into the records can refuse this
  // file.
  std::string fbb515;  // YAPPLBL.SYS: 128-byte records, 1,280 bytes = 8 x 160
  for (int i = 0; i < 10; ++i) fbb515 += test::RecordBytes("C:\\FILES\\F" + std::to_string(i), "x");
  // Read at 168, the second record would begin 8 bytes into the second real one, so a check of the
  // length alone could not choose.
  std::string all_in_use_160;  // 21 x 160 = 20 x 168: only 160 reads as records
  for (int i = 0; i < 21; ++i) all_in_use_160 += r160;
  const struct {
    std::string name, bytes;
    // Size of long in bytes: 4 goes with records of 160, 8 with 168. The first three cases give
    // the size that contradicts the file, so a detector that trusted the host would fail them.
    std::size_t host_long;
    // Empty where the file must be refused. Zeros(320) on a 64-bit host is such a case: it makes
    // two free records of 160, but 320 is no multiple of 168 and nothing in use speaks for 160.
    std::optional<LinFbbLayout> layout;
  } cases[] = {
      {"168 with a free record", r168 + Zeros(168) + r168, 4, LinFbbLayout::k168},
      {"160 with a free record", r160 + Zeros(160), 8, LinFbbLayout::k160},
      {"160, a length that 168 divides too", all_in_use_160, 8, LinFbbLayout::k160},
      {"empty: this host's size", "", 8, LinFbbLayout::k168},
      {"empty on a 32-bit host", "", 4, LinFbbLayout::k160},
      {"free records that suit both sizes", Zeros(3360), 4, LinFbbLayout::k160},
      {"free records of 160 bytes on a 64-bit host", Zeros(320), 8, std::nullopt},
      {"free records of 168 bytes on a 32-bit host", Zeros(168), 4, std::nullopt},
      {"YAPPLBL.SYS", fbb515, 8, std::nullopt},
      {"a partial record", r168 + "x", 8, std::nullopt},
      {"a path without its zero", std::string(168, 'C'), 8, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string problem;
    EXPECT_EQ(DetectLinFbbLayout(c.bytes, c.host_long, &problem), c.layout);
    // The problem text is filled exactly when no layout is returned, so a caller can rely on
    // either sign.
    EXPECT_EQ(problem.empty(), c.layout.has_value()) << problem;
  }
}

// Decoding gives the path in upper case, yet encoding must return the mixed case of the file. The
// codec therefore has to keep the file's own bytes along with the DOS path.
TEST(LinFbbRecordTest, DecodesToTheDosPathAndEncodesBackByteForByte) {
  for (const std::size_t size : {160u, 168u}) {
    SCOPED_TRACE(size);
    // The name given here differs from the record's owner F6FBB, so an encoder that put its own
    // name into existing records would show.
    LinFbbCodec codec("F6XYZ");
    codec.set_layout(size == 160 ? LinFbbLayout::k160 : LinFbbLayout::k168);
    std::string bytes = LinFbbRecordBytes(size, "C:\\yapp\\Keps.zip", "Keps", "F6FBB", -1234567,
                                          1'700'000'000, kFreeBytes);
    bytes[70] = 'j';  // bytes after the zero of nomfic belong to the file as well
    LabelRecord record;
    ASSERT_TRUE(codec.Decode(bytes, record));
    EXPECT_EQ(FieldText(record.path), "C:\\YAPP\\KEPS.ZIP");
    EXPECT_EQ(FieldText(record.label), "Keps");
    const LinFbbFields* fields = codec.FieldsOf(record);
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(FieldText(fields->owner), "F6FBB");
    EXPECT_EQ(fields->index, -1234567);
    EXPECT_EQ(fields->date_creation, 1'700'000'000);
    // Filled with x and not with zeros, so that any byte Encode leaves unwritten makes the
    // comparison fail.
    std::string encoded(size, 'x');
    codec.Encode(record, encoded);
    EXPECT_EQ(encoded, bytes);
  }
}

// Each test writes a label file into its own tree, loads it, changes the list or the file behind
// its back, saves, and then compares the bytes on disk.
class LinFbbLabelFileTest : public testing::Test {
 protected:
  LinFbbLabelFileTest()
      : spec_(test::YapplblDatAt(bbs_.LabelFilePath(), "F6XYZ")),
        dos_({DriveMapping{'C', bbs_.DiskC()}}) {
    // EXPECT_EXIT matches the standard error of a child process, whose screen in memory ends with
    // it. The "line:" and "window:" texts the tests look for come through this echo.
    screen_.set_echo(true);
  }

  // Sorting belongs to loading here: the tests expect the saved records in path order, whatever
  // their order in the file. A refused file ends the process inside this call, so such loads run
  // under EXPECT_EXIT.
  void Load() {
    LoadLabelFile(screen_, dos_, spec_, labels_);
    SortLabelList(screen_, labels_);
  }
  // The result tells whether the file gained records since the load: kMerged if they had to be
  // brought in, kSaved if the list was simply written.
  SaveResult Save() { return SaveLabelFile(screen_, dos_, spec_, labels_); }

  // Members are initialised in the order they are declared, and spec_ and dos_ take their paths
  // from bbs_, so bbs_ has to stay first.
  test::LinFbbFixture bbs_;
  LabelFileSpec spec_;
  Dos dos_;
  test::MemoryScreen screen_;
  LabelList labels_;
};

// The file holds zed before keps with free records between and after them, so the save has to
// reorder and drop records while the bytes of each one survive.
TEST_F(LinFbbLabelFileTest, KeepsLinFbbsFieldsOfEveryRecordAndWritesTheFileCompacted) {
  for (const std::size_t size : {160u, 168u}) {
    SCOPED_TRACE(size);
    const std::string zed =
        LinFbbRecordBytes(size, "C:\\yapp\\zed.txt", "zed", "F1AAA", 77, 1'600'000'000, kFreeBytes);
    // The index 4,000,000,000 is beyond a signed 32-bit number and the date -5 lies before 1970.
    // Both must come back unchanged, as must the odd case of the path.
    const std::string keps = LinFbbRecordBytes(size, "c:\\Yapp\\keps.zip", "Keplerian elements",
                                               "F6FBB", 4'000'000'000, -5, {});
    bbs_.WriteLabelFile(zed + Zeros(size) + keps + Zeros(size));
    Load();
    EXPECT_EQ(labels_.codec().record_size(), size);
    // Free records are not in the list; the others link without case.
    EXPECT_EQ(test::PathsOf(labels_),
              (std::vector<std::string>{"C:\\YAPP\\KEPS.ZIP", "C:\\YAPP\\ZED.TXT"}));
    LabelNode* node = FindLabel(labels_, "C:\\YAPP\\", "ZED.TXT");
    ASSERT_NE(node, nullptr);

    labels_.SetLabel(node, "Zed, edited");
    EXPECT_EQ(Save(), SaveResult::kSaved);
    const std::string saved = bbs_.ReadLabelFile();
    ASSERT_EQ(saved.size(), 2 * size);  // sorted, without the free records
    EXPECT_EQ(saved.substr(0, size), keps);
    // Only the label differs from the record loaded: editing it must not respell the path in upper
    // case or touch the date.
    EXPECT_EQ(saved.substr(size), LinFbbRecordBytes(size, "C:\\yapp\\zed.txt", "Zed, edited",
                                                    "F1AAA", 77, 1'600'000'000, kFreeBytes));
    // Both passes share one list, so it is emptied before the file of the other record size is
    // loaded.
    labels_.FreeLabelList();
  }
}

TEST_F(LinFbbLabelFileTest, AFileOfAnotherLayoutIsRefusedAndLeftAsItIs) {
  std::string fbb515;
  for (int i = 0; i < 10; ++i) fbb515 += test::RecordBytes("C:\\FILES\\F" + std::to_string(i), "x");
  // The single free record of 160 bytes is refused where the host's long has 8 bytes, since free
  // records alone are accepted only at the host's own size.
  for (const std::string& bytes : {fbb515, Zeros(160)}) {
    bbs_.WriteLabelFile(bytes);
    // The load runs in a child process, so labels_ stays empty here and the loop can go on to the
    // next file.
    EXPECT_EXIT(Load(), testing::ExitedWithCode(1),
                "^line: \\[Error! - " + bbs_.LabelFilePath() + " is not a label file of LinFBB: ");
    // The tree is on disk and shared with the child, so anything written before the exit would
    // show here.
    EXPECT_EQ(bbs_.ReadLabelFile(), bytes);
  }
}

TEST_F(LinFbbLabelFileTest, AMissingFileIsAnEmptyListThatTheFirstSaveMakesInTheHostsLayout) {
  std::remove(bbs_.LabelFilePath().c_str());
  bbs_.WriteYappFile("keps.zip", "k");
  Load();
  EXPECT_TRUE(labels_.empty());
  EXPECT_FALSE(labels_.loaded().existed);
  AddLabelOfFile(labels_, "C:\\YAPP\\KEPS.ZIP", "Keps");
  ASSERT_EQ(Save(), SaveResult::kSaved);
  const std::string saved = bbs_.ReadLabelFile();
  // No file gave a record size, so the one record has the size of the host.
  ASSERT_EQ(saved.size(), kHostSize);
  // A new path has two backslashes after the colon, and the rest is spelled as on the host.
  EXPECT_EQ(LinFbbRecordsOf(saved, kHostSize)[0].path, "C:\\\\yapp\\keps.zip");
}

// The list was loaded with no file there, so the save must notice that one has appeared and keep
// its record instead of overwriting it.
TEST_F(LinFbbLabelFileTest, AFileThatLinFbbMakesDuringTheRunIsMergedWith) {
  std::remove(bbs_.LabelFilePath().c_str());
  bbs_.WriteYappFile("keps.zip", "k");
  bbs_.WriteYappFile("put.txt", "p");
  Load();
  AddLabelOfFile(labels_, "C:\\YAPP\\KEPS.ZIP", "Keps");
  const std::string put =
      LinFbbRecordBytes(kHostSize, "C:\\\\yapp\\put.txt", "Put", "G4XYZ", 101, 5);
  bbs_.WriteLabelFile(put);  // LinFBB's first label
  ASSERT_EQ(Save(), SaveResult::kMerged);
  const std::vector<test::LinFbbRecordFields> saved =
      LinFbbRecordsOf(bbs_.ReadLabelFile(), kHostSize);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].label, "Keps");
  EXPECT_EQ(saved[1].label, "Put");
}

TEST_F(LinFbbLabelFileTest, AMissingFileInAMissingDirectoryIsReportedAsAMissingYapplblSys) {
  spec_ = test::YapplblDatAt(bbs_.DataDir() + "/gone/yapplbl.dat", "F6XYZ");
  // The key is queued before the load, because the message waits for one before the program ends.
  screen_.PushKeys({CharKey('x')});
  EXPECT_EXIT(Load(), testing::ExitedWithCode(1),
              "window: Could not open yapplbl.dat - Press any key to exit\nline: \\[\\]");
}

TEST_F(LinFbbLabelFileTest, NewCopiedAndMovedRecordsAreMadeAsLinFbbMakesThem) {
  const std::string old_record =
      LinFbbRecordBytes(168, "C:\\yapp\\old.txt", "old", "F1AAA", 9, 1'000'000'000, kFreeBytes);
  // The size is fixed at 168 whatever the host, so the new record has to follow the layout of the
  // loaded file.
  bbs_.WriteLabelFile(old_record);
  bbs_.WriteYappFile("keps.zip", "k");
  bbs_.WriteYappFile("Sub/Moved.Txt", "m");
  Load();

  // The two clock readings enclose the insertion and the save, so the date may be set at either
  // step.
  const std::int64_t before = std::time(nullptr);
  LabelRecord made;
  SetFieldText(made.path, "C:\\YAPP\\KEPS.ZIP");
  SetFieldText(made.label, "Keplerian elements");
  labels_.Insert(nullptr, made);
  LabelNode* moved = FindLabel(labels_, "C:\\YAPP\\", "OLD.TXT");
  ASSERT_NE(moved, nullptr);
  labels_.SetPath(moved, "C:\\YAPP\\SUB\\MOVED.TXT");  // the file's host spelling differs
  // The sort puts KEPS.ZIP before SUB\MOVED.TXT, so the new record is saved[0] and the moved one
  // saved[1] below.
  labels_.SortByPath();
  ASSERT_EQ(Save(), SaveResult::kSaved);
  const std::int64_t after = std::time(nullptr);

  const std::vector<test::LinFbbRecordFields> saved = LinFbbRecordsOf(bbs_.ReadLabelFile(), 168);
  ASSERT_EQ(saved.size(), 2u);
  // New and moved records in the file server's spelling, the names the host's.
  EXPECT_EQ(saved[0].path, "C:\\\\yapp\\keps.zip");
  EXPECT_EQ(saved[0].label, "Keplerian elements");
  EXPECT_EQ(saved[0].owner, "F6XYZ");
  EXPECT_EQ(saved[0].index, 0);
  EXPECT_GE(saved[0].date_creation, before);
  EXPECT_LE(saved[0].date_creation, after);
  EXPECT_EQ(saved[0].free, Zeros(24));
  // The moved record keeps its owner, index, date and free bytes.
  EXPECT_EQ(saved[1].path, "C:\\\\yapp\\Sub\\Moved.Txt");
  EXPECT_EQ(saved[1].owner, "F1AAA");
  EXPECT_EQ(saved[1].index, 9);
  EXPECT_EQ(saved[1].date_creation, 1'000'000'000);
  EXPECT_EQ(saved[1].free, std::string(kFreeBytes.begin(), kFreeBytes.end()));
}

TEST_F(LinFbbLabelFileTest, ATouchSetsDateCreationToTheUtcSecondOnly) {
  const std::string record =
      LinFbbRecordBytes(160, "C:\\yapp\\keps.zip", "keps", "F1AAA", 9, 1'000'000'000, kFreeBytes);
  bbs_.WriteLabelFile(record);
  Load();
  const std::int64_t before = std::time(nullptr);
  labels_.SetStamp(labels_.cursor(), NowStamp());
  ASSERT_EQ(Save(), SaveResult::kSaved);
  const std::vector<test::LinFbbRecordFields> saved = LinFbbRecordsOf(bbs_.ReadLabelFile(), 160);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_GE(saved[0].date_creation, before);
  EXPECT_LE(saved[0].date_creation, std::time(nullptr));
  // In this layout the date stands at bytes 132 to 135. Both copies get four zeros there, so the
  // comparison covers the other 156 bytes.
  std::string expected = record;
  std::string got = bbs_.ReadLabelFile();
  // Everything but the 4 bytes of date_creation stays.
  expected.replace(132, 4, 4, '\0');
  got.replace(132, 4, 4, '\0');
  EXPECT_EQ(got, expected);
}

TEST_F(LinFbbLabelFileTest, ChangesMadeMeanwhileByLinFbbAreMergedInItsLayout) {
  const std::string a = LinFbbRecordBytes(168, "C:\\yapp\\a.txt", "a", "F1AAA", 1, 10, kFreeBytes);
  const std::string b = LinFbbRecordBytes(168, "C:\\yapp\\b.txt", "b", "F1AAA", 2, 20, {});
  bbs_.WriteLabelFile(a + b);
  Load();
  labels_.SetLabel(FindLabel(labels_, "C:\\YAPP\\", "A.TXT"), "a, by Vorrand");
  // LinFBB meanwhile adds a record in the free place it keeps.
  const std::string c = LinFbbRecordBytes(168, "C:\\yapp\\c.txt", "c", "F6FBB", 3, 30, {});
  // The new record lies between a and b and a free one follows. The merged file must have a, b, c
  // in path order, with the edit made here and without the free record.
  bbs_.WriteLabelFile(a + c + b + Zeros(168));
  EXPECT_EQ(Save(), SaveResult::kMerged);
  EXPECT_EQ(bbs_.ReadLabelFile(),
            LinFbbRecordBytes(168, "C:\\yapp\\a.txt", "a, by Vorrand", "F1AAA", 1, 10, kFreeBytes) +
                b + c);
}

TEST_F(LinFbbLabelFileTest, AFileRemovedMeanwhileIsWrittenAnewAsYapplblDat) {
  // Records of 160 bytes differ from the host's own where long has 8 bytes, so a save that fell
  // back to the host's layout would show.
  bbs_.WriteLabelFile(LinFbbRecordBytes(160, "C:\\yapp\\a.txt", "a"));
  Load();
  std::remove(bbs_.LabelFilePath().c_str());
  labels_.SetLabel(labels_.cursor(), "a again");
  EXPECT_EQ(Save(), SaveResult::kSaved);
  // In the layout it was loaded in, under LinFBB's lower-case name.
  EXPECT_EQ(bbs_.ReadLabelFile(), LinFbbRecordBytes(160, "C:\\yapp\\a.txt", "a again"));
  EXPECT_FALSE(bbs_.tree().Exists("var/ax25/fbb/YAPPLBL.DAT"));
}

}  // namespace
}  // namespace vorrand
