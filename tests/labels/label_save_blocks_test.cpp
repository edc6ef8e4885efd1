// Saves of label files of many blocks, whose records are encoded while the
// blocks before them are written: the file must hold every record in order
// and its hash must be the file's. (A write that fails part way is among
// the failed-write cases of label_file_test.cpp.)

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "labels/label_file.h"
#include "labels/label_list.h"
#include "support/label_records.h"
#include "support/memory_screen.h"
#include "support/temp_tree.h"

namespace vorrand {
namespace {

namespace fs = std::filesystem;
using test::FileBytes;
using test::MakeRecord;

// `count` records in random order, each told apart by its label, stamp and
// reserved bytes.
std::vector<LabelRecord> ShuffledRecords(std::size_t count) {
  std::vector<LabelRecord> records;
  for (std::size_t i = 0; i < count; ++i) {
    records.push_back(
        MakeRecord("C:\\FILES\\D" + std::to_string(i % 97) + "\\N" + std::to_string(i),
                   "label " + std::to_string(i), static_cast<int>(i * 7919),
                   {static_cast<char>(i), static_cast<char>(i >> 8), 'r', '\0'}));
  }
  std::shuffle(records.begin(), records.end(), std::mt19937(20261225));
  return records;
}

class LabelSaveBlocksTest : public testing::Test {
 protected:
  LabelSaveBlocksTest() : dos_({DriveMapping{'C', tree_.root()}}) { screen_.set_echo(true); }

  test::TempTree tree_;
  Dos dos_;
  test::MemoryScreen screen_;
};

TEST_F(LabelSaveBlocksTest, WritesEveryBlockInOrderWithTheFilesHash) {
  // Block sizes in records: a whole number of blocks, one more record, and
  // a few blocks and a part.
  for (const std::size_t count : {2 * kBlockRecords, 2 * kBlockRecords + 1, 30'000ul}) {
    SCOPED_TRACE(std::to_string(count) + " records");
    tree_.MakeDir("FBB");
    std::vector<LabelRecord> records = ShuffledRecords(count);
    tree_.Write("FBB/YAPPLBL.SYS", FileBytes(records));
    LabelList labels;
    LoadLabelFile(screen_, dos_, test::YapplblSysIn("C:\\FBB\\"), labels);
    SortLabelList(screen_, labels);

    ASSERT_EQ(SaveLabelFile(screen_, dos_, test::YapplblSysIn("C:\\FBB\\"), labels),
              SaveResult::kSaved);

    std::stable_sort(records.begin(), records.end(),
                     [](const LabelRecord& a, const LabelRecord& b) {
                       return FieldText(a.path) < FieldText(b.path);
                     });
    const std::string bytes = tree_.Read("FBB/YAPPLBL.SYS");
    EXPECT_TRUE(bytes == FileBytes(records)) << "the file holds other bytes";
    EXPECT_EQ(labels.loaded().hash, FileHashOf(bytes));
    EXPECT_EQ(std::distance(fs::directory_iterator(tree_.Path("FBB")), fs::directory_iterator()), 1)
        << "no file is left beside the label file";
    fs::remove_all(tree_.Path("FBB"));
  }
}

}  // namespace
}  // namespace vorrand
