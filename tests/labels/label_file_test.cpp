/*
 * Runs real YAPPLBL.SYS files of 128-byte records through load, sort, edit and save in a temporary
 * tree, and checks the bytes left on disk, the result of the save and the boxes shown. The load
 * notes the file's size and hash, and the list journals the edits made after it. A save writes the
 * whole list if the file still has the loaded bytes or is gone; if another program changed the
 * bytes, it replays the journal onto the new file and the list becomes the merged one. So an edit
 * has to come after the load, and a rewrite of the file between load and save decides which way
 * the save goes.
 */
#include "labels/label_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "labels/label_list.h"
#include "support/label_records.h"
#include "support/memory_screen.h"
#include "support/small_disk.h"
#include "support/temp_tree.h"

namespace vorrand {
namespace {

namespace fs = std::filesystem;
using test::FileBytes;
using test::MakeRecord;
using test::PathsOf;
using test::RecordBytes;
using test::RecordsOf;
using test::SmallDisk;

// The directory as DOS names it and, below, the label file as the tree names it. They meet because
// drive C is the root of the tree, so the two must be changed together.
constexpr char kLabelDir[] = "C:\\FBB\\";
constexpr char kHostFile[] = "FBB/YAPPLBL.SYS";
constexpr char kCannotOpen[] = "Could not open YAPPLBL.SYS - Press any key to exit";
constexpr char kCannotWrite[] = "Could not write YAPPLBL.SYS - Press any key to exit";

class LabelFileTest : public testing::Test {
 protected:
  // Drive C is the root of the tree, which is why tree_ must stay declared before dos_.
  LabelFileTest() : dos_({DriveMapping{'C', tree_.root()}}) {
    tree_.MakeDir("FBB");
    // EXPECT_EXIT sees only what the child process writes to stderr, so the screen has to echo its
    // windows for the exit test to match their text.
    screen_.set_echo(true);
  }

  // The host path, for calls of std::filesystem that go past the DOS layer, such as setting
  // permissions or the file time.
  std::string Host(std::string_view relative = kHostFile) const { return tree_.Path(relative); }

  test::TempTree tree_;
  Dos dos_;
  test::MemoryScreen screen_;
  LabelList labels_;
};

TEST(FieldTextTest, ReadsUpToTheFirstZeroByte) {
  std::array<char, 40> field{};
  EXPECT_EQ(FieldText(field), "");
  // Twelve bytes: seven of "Weather", the zero and four of "maps". What follows the zero stays in
  // the field but is no part of its text.
  std::memcpy(field.data(), "Weather\0maps", 12);
  EXPECT_EQ(FieldText(field), "Weather");
  field.fill('x');  // no zero at all: the whole width
  EXPECT_EQ(FieldText(field), std::string(40, 'x'));
  EXPECT_EQ(FieldView(field).size(), 40u);
}

// A field of 40 bytes holds at most 39 characters and one of 80 at most 79, as the last byte is
// kept for the zero. Longer text is cut without an error.
TEST(SetFieldTextTest, EndsTheTextWithAZeroByteInsideTheField) {
  const std::string k39(39, 'L');
  const std::string k79(79, 'P');
  const struct {
    std::size_t width;
    std::string text, stored;
  } cases[] = {
      {40, "", ""},   {40, "Weather maps", "Weather maps"},
      {40, k39, k39}, {40, k39 + "X", k39},  // a 40th character does not fit
      {80, k79, k79}, {80, k79 + "QQ", k79},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The storage is 80 bytes and the field its first c.width, so with a width of 40 the other 40
    // bytes show a write past the end. With a width of 80 nothing lies beyond, and that check
    // passes over an empty range.
    std::array<char, 80> storage;
    storage.fill('\x7F');  // the bytes of an older, longer text
    const std::span<char> field(storage.data(), c.width);
    SetFieldText(field, c.text);
    EXPECT_EQ(FieldText(field), c.stored);
    // The whole rest of the field is zeroed, not just one byte after the text, so nothing of an
    // older text reaches the file.
    EXPECT_TRUE(std::all_of(field.begin() + static_cast<std::ptrdiff_t>(c.stored.size()),
                            field.end(), [](char byte) { return byte == '\0'; }));
    EXPECT_TRUE(std::all_of(storage.begin() + static_cast<std::ptrdiff_t>(c.width), storage.end(),
                            [](char byte) { return byte == '\x7F'; }))
        << "nothing beyond the field";
  }
}

TEST(LabelRecordTest, EncodesTheStampLeastSignificantByteFirstAndKeepsEveryByte) {
  const LabelRecord record =
      MakeRecord("C:\\FBB\\FILES\\A.ZIP", "An archive", 0x12345678, {'\x01', '\0', '\xFE', 'r'});
  const std::array<char, 128> bytes = EncodeRecord(record);
  const std::string expected =
      RecordBytes("C:\\FBB\\FILES\\A.ZIP", "An archive", 0x12345678, {'\x01', '\0', '\xFE', 'r'});
  EXPECT_EQ(std::string(bytes.data(), bytes.size()), expected);
  // The stamp starts at byte 120, after the 80 bytes of the path and the 40 of the label, and the
  // four reserved bytes end the record. 0x12345678 is stored as 78 56 34 12.
  EXPECT_EQ(expected.substr(120, 4), "\x78\x56\x34\x12");
  // Stamps are signed: -2 is FE FF FF FF in the file, so its first byte is FE.
  EXPECT_EQ(EncodeRecord(MakeRecord("", "", -2))[120], '\xFE');
  EXPECT_EQ(
      DecodeRecord(std::span<const char, 128>(RecordBytes("P", "L", -2'000'000'000).data(), 128))
          .stamp,
      -2'000'000'000);

  // Any 128 bytes, garbage after the zeros included, come back unchanged.
  std::mt19937 random(7);
  // The generator has a fixed seed, so a failing round comes back in the next run. Decoding must
  // keep the bytes after a text's zero, or the comparison fails.
  for (int round = 0; round < 20; ++round) {
    std::array<char, 128> raw;
    for (char& byte : raw) byte = static_cast<char>(random());
    EXPECT_EQ(EncodeRecord(DecodeRecord(raw)), raw);
  }
}

// The paths are B, A, C on purpose: the load keeps the file's order, and sorting is a step of its
// own.
TEST_F(LabelFileTest, LoadsTheRecordsInFileOrderWithTheCursorOnTheFirst) {
  const std::string bytes = RecordBytes("C:\\FILES\\B", "bee", 5, {'a', 'b', 'c', 'd'}) +
                            RecordBytes("C:\\FILES\\A", "ay", -1) +
                            RecordBytes("C:\\FILES\\C", std::string(39, 'c'), 7);
  tree_.Write(kHostFile, bytes);
  LoadLabelFile(screen_, dos_, test::YapplblSysIn(kLabelDir), labels_);
  EXPECT_EQ(PathsOf(labels_),
            (std::vector<std::string>{"C:\\FILES\\B", "C:\\FILES\\A", "C:\\FILES\\C"}));
  EXPECT_EQ(FieldText(labels_.cursor()->record.label), "bee");
  EXPECT_EQ(labels_.cursor()->record.reserved, (std::array<char, 4>{'a', 'b', 'c', 'd'}));
  EXPECT_EQ(FileBytes(RecordsOf(labels_)), bytes);
  // Loaded records are not changes. Were they journaled, a later merge would add them to a file
  // that already has them.
  EXPECT_TRUE(labels_.journal().empty());
  EXPECT_TRUE(screen_.windows().empty()) << "loading shows nothing";

  // The save compares the file with these facts to learn whether another program has changed it
  // since.
  const LoadedFileFacts& loaded = labels_.loaded();
  EXPECT_TRUE(loaded.existed);
  EXPECT_EQ(loaded.facts.size, 3 * 128);
  EXPECT_EQ(loaded.hash, FileHashOf(bytes));
}

// The file has 20,001 times 128, that is 2,560,128 bytes. Each record has its own path and stamp,
// so a block lost, repeated or out of order shows in the comparison, and the hash must cover all
// the blocks.
TEST_F(LabelFileTest, LoadsFilesLargerThanOneReadBlock) {
  // 20,001 records: more than two of the blocks the reader takes at a time.
  std::vector<LabelRecord> records;
  for (int i = 0; i < 20'001; ++i) {
    records.push_back(MakeRecord("C:\\F\\N" + std::to_string(i), "L", i, {'\0', '\0', '\0', 'x'}));
  }
  const std::string bytes = FileBytes(records);
  tree_.Write(kHostFile, bytes);
  LoadLabelFile(screen_, dos_, test::YapplblSysIn(kLabelDir), labels_);
  EXPECT_EQ(labels_.Count(), 20'001u);
  EXPECT_EQ(FileBytes(RecordsOf(labels_)), bytes);
  EXPECT_EQ(labels_.loaded().hash, FileHashOf(bytes));
}

// A file of no bytes holds zero whole records, so it is valid. Sort, search and save must all do
// without a first node, and the save still leaves a file.
TEST_F(LabelFileTest, AnEmptyFileGivesAnEmptyListThatSavesAsAnEmptyFile) {
  tree_.Write(kHostFile, "");
  LoadLabelFile(screen_, dos_, test::YapplblSysIn(kLabelDir), labels_);
  EXPECT_TRUE(labels_.empty());
  SortLabelList(screen_, labels_);
  EXPECT_EQ(FindLabel(labels_, "C:\\", "A"), nullptr);
  EXPECT_EQ(SaveLabelFile(screen_, dos_, test::YapplblSysIn(kLabelDir), labels_),
            SaveResult::kSaved);
  EXPECT_TRUE(tree_.Exists(kHostFile));
  EXPECT_EQ(fs::file_size(Host()), 0u);
}

TEST_F(LabelFileTest, AFileThatCannotBeOpenedForWritingEndsTheProgramWithStatus1) {
  // The missing file has to come first, since the case after it creates the file and nothing
  // removes it.
  const struct {
    std::string name;
    bool create, read_only;
  } cases[] = {
      {"missing", false, false},
      {"read-only", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.create) tree_.Write(kHostFile, RecordBytes("C:\\A", "a"));
    if (c.read_only) fs::permissions(Host(), fs::perms::owner_read | fs::perms::group_read);
    screen_.PushKeys({CharKey('x')});
    // The load runs in a child process, so its exit does not end the test and the fixture's list
    // stays as it was. The pattern wants the error box and then an empty line.
    EXPECT_EXIT(LoadLabelFile(screen_, dos_, test::YapplblSysIn(kLabelDir), labels_),
                testing::ExitedWithCode(1),
                std::string("window: ") + kCannotOpen + "\nline: \\[\\]");
    if (c.create) {
      EXPECT_EQ(tree_.Read(kHostFile), RecordBytes("C:\\A", "a"));
    }
  }
}

TEST_F(LabelFileTest, APartialRecordEndsTheProgramWith100AndWritesNothing) {
  // No size is a multiple of 128: 150 is one record and 22 bytes, 258 two records and 2 bytes.
  // Whole records before the partial one do not make the file loadable.
  for (const std::size_t size : {1u, 127u, 150u, 129u * 2}) {
    SCOPED_TRACE(size);
    std::string bytes = RecordBytes("C:\\A.TXT", "one") + RecordBytes("C:\\B.TXT", "two");
    // Cuts the 256 bytes of the two records down to the size, or for 258 adds two x.
    bytes.resize(size, 'x');
    tree_.Write(kHostFile, bytes);
    EXPECT_EXIT(LoadLabelFile(screen_, dos_, test::YapplblSysIn(kLabelDir), labels_),
                testing::ExitedWithCode(100), "");
    EXPECT_EQ(tree_.Read(kHostFile), bytes);
  }
}

TEST_F(LabelFileTest, SavesTheSortedRecordsByteForByte) {
  // Random order, equal paths, Reserved bytes of the BBS and odd stamps.
  const std::vector<LabelRecord> in_file = {
      MakeRecord("C:\\FILES\\Z.ZIP", "zed", 1, {'\x01', '\x02', '\x03', '\x04'}),
      MakeRecord("C:\\FILES\\A.ZIP", "first a", -7, {'\xFF', '\0', '\xFF', '\0'}),
      MakeRecord("C:\\FILES\\M.ZIP", "em", 2'000'000'000),
      MakeRecord("C:\\FILES\\A.ZIP", "second a", 3, {'s', 'e', 'c', '2'}),
      MakeRecord("C:\\FILES", "the directory", 4),
  };
  tree_.Write(kHostFile, FileBytes(in_file));
  // Permissions unlike those of a newly written file, so the check after the save shows that they
  // are carried over.
  fs::permissions(Host(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  LoadLabelFile(screen_, dos_, test::YapplblSysIn(kLabelDir), labels_);
  SortLabelList(screen_, labels_);
  EXPECT_EQ(SaveLabelFile(screen_, dos_, test::YapplblSysIn(kLabelDir), labels_),
            SaveResult::kSaved);

  // The directory's path is the start of the others and comes first. The two records of A.ZIP
  // compare equal and keep their order in the file, first a before second a.
  const std::vector<LabelRecord> sorted = {in_file[4], in_file[1], in_file[3], in_file[2],
                                           in_file[0]};
  EXPECT_EQ(tree_.Read(kHostFile), FileBytes(sorted));
  EXPECT_EQ(fs::status(Host()).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(FieldText(labels_.cursor()->record.label), "zed") << "the cursor ends on the last node";
  EXPECT_EQ(std::distance(fs::directory_iterator(tree_.Path("FBB")), fs::directory_iterator()), 1)
      << "no file is left beside the label file";
}

// With one record the first node is also the last; neither the sort nor the save may lose it or
// its reserved bytes.
TEST_F(LabelFileTest, AOneRecordFileLoadsSortsAndSavesUnchanged) {
  const std::string bytes = RecordBytes("C:\\FILES\\ONLY.TXT", "only", 99, {'k', 'e', 'e', 'p'});
  tree_.Write(kHostFile, bytes);
  LoadLabelFile(screen_, dos_, test::YapplblSysIn(kLabelDir), labels_);
  SortLabelList(screen_, labels_);
  EXPECT_EQ(SaveLabelFile(screen_, dos_, test::YapplblSysIn(kLabelDir), labels_),
            SaveResult::kSaved);
  EXPECT_EQ(tree_.Read(kHostFile), bytes);
}

TEST_F(LabelFileTest, ARecordCreatedByTheProgramHasZerosAfterItsTextsAndInReserved) {
  tree_.Write(kHostFile, RecordBytes("C:\\FILES\\A", "a"));
  LoadLabelFile(screen_, dos_, test::YapplblSysIn(kLabelDir), labels_);
  LabelRecord record;
  SetFieldText(record.path, "C:\\FILES\\B");
  SetFieldText(record.label, "new");
  record.stamp = 1234;
  // With a null node the record goes to the end of the list, so B follows A in the file although
  // the list is never sorted here.
  labels_.Insert(nullptr, record);
  EXPECT_EQ(SaveLabelFile(screen_, dos_, test::YapplblSysIn(kLabelDir), labels_),
            SaveResult::kSaved);
  EXPECT_EQ(tree_.Read(kHostFile),
            RecordBytes("C:\\FILES\\A", "a") + RecordBytes("C:\\FILES\\B", "new", 1234));
}

// The refused save leaves both the file's bytes and the reason to the user: one box, which takes
// the one key pushed.
TEST_F(LabelFileTest, AFileThatCannotBeCreatedIsLeftAsItWas) {
  const std::string bytes = RecordBytes("C:\\FILES\\A", "a");
  tree_.Write(kHostFile, bytes);
  LoadLabelFile(screen_, dos_, test::YapplblSysIn(kLabelDir), labels_);
  labels_.SetLabel(labels_.cursor(), "changed");
  fs::permissions(Host(), fs::perms::owner_read);  // read-only for DOS, root included

  screen_.PushKeys({CharKey(kKeyEnter)});
  EXPECT_EQ(SaveLabelFile(screen_, dos_, test::YapplblSysIn(kLabelDir), labels_),
            SaveResult::kCannotCreate);
  EXPECT_EQ(screen_.WindowTexts(), std::vector<std::string>{kCannotOpen});
  EXPECT_EQ(screen_.pending_keys(), 0u) << "the error box waits for a key";
  EXPECT_EQ(tree_.Read(kHostFile), bytes);
}

// The list was never loaded and holds only an inserted record. The save does not create the
// directory, and it reports the same result and box as for a read-only file.
TEST_F(LabelFileTest, AMissingLabelDirectoryAtSavingIsReportedAsCannotOpen) {
  LabelList labels;
  labels.Insert(nullptr, MakeRecord("C:\\A", "a"));
  screen_.PushKeys({CharKey(kKeyEsc)});
  EXPECT_EQ(SaveLabelFile(screen_, dos_, test::YapplblSysIn("C:\\NOWHERE\\"), labels),
            SaveResult::kCannotCreate);
  EXPECT_EQ(screen_.WindowTexts(), std::vector<std::string>{kCannotOpen});
  EXPECT_FALSE(tree_.Exists("NOWHERE"));
}

TEST_F(LabelFileTest, AFailedWriteKeepsTheOldFileAndRemovesTheNewOne) {
  struct Case {
    const char* what;
    int records;
    int disk_kb;
  };
  // The old file and a new one do not both fit: the write fails in the only
  // block, or in a later block, written while the next is being encoded.
  const Case cases[] = {{"one block", 300, 64}, {"several blocks", 20'000, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = std::string("DISK") + std::to_string(c.records);
    tree_.MakeDir(dir);
    SmallDisk disk;
    // Where the disk cannot be mounted the whole test is skipped, the cases still to come
    // included.
    if (!disk.Mount(tree_.Path(dir), c.disk_kb)) GTEST_SKIP() << disk.problem();
    std::vector<LabelRecord> records;
    for (int i = 0; i < c.records; ++i) {
      records.push_back(MakeRecord("C:\\F\\N" + std::to_string(i), "l"));
    }
    const std::string bytes = FileBytes(records);
    tree_.Write(dir + "/YAPPLBL.SYS", bytes);
    // Makes sure that the old file fits on the disk by itself, or the later failure would prove
    // nothing. Comparing inside EXPECT_TRUE or ASSERT_TRUE keeps megabytes of bytes out of a
    // failure message.
    ASSERT_TRUE(tree_.Read(dir + "/YAPPLBL.SYS") == bytes);

    // A list of its own for each case, so that no record or journal entry of the case before is
    // left in it.
    LabelList labels;
    const LabelFileSpec spec = test::YapplblSysIn("C:\\" + dir + "\\");
    LoadLabelFile(screen_, dos_, spec, labels);
    labels.Insert(nullptr, MakeRecord("C:\\F\\NEW", "new"));
    screen_.PushKeys({CharKey(' ')});
    EXPECT_EQ(SaveLabelFile(screen_, dos_, spec, labels), SaveResult::kWriteFailed);
    // Only the last box is looked at, because both cases share the fixture's screen and its
    // windows add up.
    EXPECT_EQ(screen_.WindowTexts().back(), kCannotWrite);
    EXPECT_TRUE(tree_.Read(dir + "/YAPPLBL.SYS") == bytes) << "the old file changed";
    EXPECT_EQ(std::distance(fs::directory_iterator(tree_.Path(dir)), fs::directory_iterator()), 1)
        << "the new file is removed";
  }
}

// Another program (the BBS) rewrites the label file while the run goes on.
class LabelMergeFileTest : public LabelFileTest {
 protected:
  // The reserved bytes name their record, ra, rb and rc, so a merged record shows whether it kept
  // the bytes of the file or was made by the program.
  void SetUp() override {
    tree_.Write(kHostFile, FileBytes({MakeRecord("C:\\F\\A", "a", 1, {'r', 'a', '\0', '\0'}),
                                      MakeRecord("C:\\F\\B", "b", 2, {'r', 'b', '\0', '\0'}),
                                      MakeRecord("C:\\F\\C", "c", 3, {'r', 'c', '\0', '\0'})}));
    LoadLabelFile(screen_, dos_, test::YapplblSysIn(kLabelDir), labels_);
    SortLabelList(screen_, labels_);
  }
  // Gives null if the list has no such path; the tests here ask only for records that it holds.
  LabelNode* Node(std::string_view name) { return FindLabel(labels_, "C:\\F\\", name); }
};

TEST_F(LabelMergeFileTest, MergesThisRunsChangesIntoTheFileTheOtherProgramWrote) {
  // One change of each kind: a label set, a record removed, a record inserted. B is left alone, so
  // that the other program's edit of it can come through.
  labels_.SetLabel(Node("A"), "edited here");
  labels_.Remove(Node("C"));
  LabelNode* before = Node("B");
  labels_.Insert(before, MakeRecord("C:\\F\\AB", "created here"));

  // Meanwhile the BBS changed B's label, added D and kept its own order.
  tree_.Write(kHostFile, FileBytes({MakeRecord("C:\\F\\D", "bbs new", 9),
                                    MakeRecord("C:\\F\\C", "c", 3, {'r', 'c', '\0', '\0'}),
                                    MakeRecord("C:\\F\\B", "bbs edit", 2, {'r', 'b', '\0', '\0'}),
                                    MakeRecord("C:\\F\\A", "a", 1, {'r', 'a', '\0', '\0'})}));

  EXPECT_EQ(SaveLabelFile(screen_, dos_, test::YapplblSysIn(kLabelDir), labels_),
            SaveResult::kMerged);
  // A takes this run's label and keeps its reserved bytes, C stays removed though the other
  // program still wrote it, and B and D come as the file has them. The file was in the order D, C,
  // B, A; the merged one is sorted.
  EXPECT_EQ(tree_.Read(kHostFile),
            FileBytes({MakeRecord("C:\\F\\A", "edited here", 1, {'r', 'a', '\0', '\0'}),
                       MakeRecord("C:\\F\\AB", "created here"),
                       MakeRecord("C:\\F\\B", "bbs edit", 2, {'r', 'b', '\0', '\0'}),
                       MakeRecord("C:\\F\\D", "bbs new", 9)}));
  const std::vector<std::string> texts = screen_.WindowTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "YAPPLBL.SYS was changed by another program - changes merged");
  // No key was pushed in this test, so the notice closes without waiting for one.
  EXPECT_EQ(screen_.open_windows(), 0u);

  // The list is now the merged file, and saved once more it is a plain save.
  EXPECT_EQ(FileBytes(RecordsOf(labels_)), tree_.Read(kHostFile));
  // The merged changes are in the file now. Left in the journal, they would be replayed by the
  // next merge.
  EXPECT_TRUE(labels_.journal().empty());
  EXPECT_EQ(SaveLabelFile(screen_, dos_, test::YapplblSysIn(kLabelDir), labels_),
            SaveResult::kSaved);
  EXPECT_EQ(FileBytes(RecordsOf(labels_)), tree_.Read(kHostFile));
}

// A plain save must empty the journal and take the saved file as the new base. If the insertion of
// AB stayed in the journal, the second save would insert it again and the path would be listed
// twice.
TEST_F(LabelMergeFileTest, AChangeAlreadySavedIsNotMergedAgain) {
  labels_.Insert(Node("B"), MakeRecord("C:\\F\\AB", "created here"));
  EXPECT_EQ(SaveLabelFile(screen_, dos_, test::YapplblSysIn(kLabelDir), labels_),
            SaveResult::kSaved);
  tree_.Write(kHostFile, tree_.Read(kHostFile) + FileBytes({MakeRecord("C:\\F\\D", "bbs")}));
  labels_.SetLabel(Node("C"), "c edited");

  EXPECT_EQ(SaveLabelFile(screen_, dos_, test::YapplblSysIn(kLabelDir), labels_),
            SaveResult::kMerged);
  EXPECT_EQ(test::PathsOf(labels_), (std::vector<std::string>{"C:\\F\\A", "C:\\F\\AB", "C:\\F\\B",
                                                              "C:\\F\\C", "C:\\F\\D"}));
  EXPECT_EQ(FileBytes(RecordsOf(labels_)), tree_.Read(kHostFile));
  EXPECT_EQ(FieldText(labels_.cursor()->record.path), "C:\\F\\D") << "the cursor on the last";
}

// The time alone does not decide: the bytes are the same as at the load, so the save is a plain
// one with no merge and no notice.
TEST_F(LabelMergeFileTest, ANewTimeWithTheSameBytesIsNoChange) {
  labels_.SetLabel(Node("B"), "edited");
  const std::string bytes = tree_.Read(kHostFile);
  tree_.Write(kHostFile, bytes);
  fs::last_write_time(Host(), fs::last_write_time(Host()) + std::chrono::hours(1));
  EXPECT_EQ(SaveLabelFile(screen_, dos_, test::YapplblSysIn(kLabelDir), labels_),
            SaveResult::kSaved);
  // Records are 128 bytes, so B, the second one, starts at byte 128.
  EXPECT_EQ(
      FieldText(
          DecodeRecord(std::span<const char, 128>(tree_.Read(kHostFile).data() + 128, 128)).label),
      "edited");
}

// A missing file ends the program at the load, but not at the save. There is nothing to merge
// with, so the whole list is written, the unedited A and C as well as B, and it counts as a plain
// save.
TEST_F(LabelMergeFileTest, AFileRemovedMeanwhileIsWrittenAnewFromTheList) {
  labels_.SetLabel(Node("B"), "edited");
  fs::remove(Host());
  EXPECT_EQ(SaveLabelFile(screen_, dos_, test::YapplblSysIn(kLabelDir), labels_),
            SaveResult::kSaved);
  EXPECT_EQ(tree_.Read(kHostFile),
            FileBytes({MakeRecord("C:\\F\\A", "a", 1, {'r', 'a', '\0', '\0'}),
                       MakeRecord("C:\\F\\B", "edited", 2, {'r', 'b', '\0', '\0'}),
                       MakeRecord("C:\\F\\C", "c", 3, {'r', 'c', '\0', '\0'})}));
}

}  // namespace
}  // namespace vorrand
