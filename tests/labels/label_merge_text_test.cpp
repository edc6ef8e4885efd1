// The merge names records by the text of their Path, as the journal does: a
// record whose Path field holds bytes after its ending zero (left there by
// the BBS or an older tool) is found, and those bytes stay as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "labels/label_file.h"
#include "labels/label_list.h"
#include "labels/label_merge.h"
#include "support/label_records.h"
#include "support/memory_screen.h"
#include "support/temp_tree.h"

namespace vorrand {
namespace {

using test::FileBytes;
using test::MakeRecord;

// A record whose Path field holds `tail` after the zero that ends its text.
LabelRecord WithTail(std::string_view path, std::string_view label, std::string_view tail) {
  LabelRecord record = MakeRecord(path, label);
  std::copy(tail.begin(), tail.end(),
            record.path.begin() + static_cast<std::ptrdiff_t>(path.size()) + 1);
  return record;
}

TEST(LabelMergeTextTest, AnEditOfARecordWithBytesAfterItsPathIsMergedIntoTheChangedFile) {
  test::TempTree tree;
  tree.MakeDir("FBB");
  Dos dos({DriveMapping{'C', tree.root()}});
  test::MemoryScreen screen;
  const LabelRecord tailed = WithTail("C:\\F\\B", "b", "old bytes");
  tree.Write("FBB/YAPPLBL.SYS", FileBytes({MakeRecord("C:\\F\\A", "a"), tailed,
                                           WithTail("C:\\F\\C", "c", "\x01\x02")}));
  LabelList labels;
  LoadLabelFile(screen, dos, test::YapplblSysIn("C:\\FBB\\"), labels);
  SortLabelList(screen, labels);
  labels.SetLabel(FindLabel(labels, "C:\\F\\", "B"), "edited");
  labels.Remove(FindLabel(labels, "C:\\F\\", "C"));

  // Meanwhile the BBS appends a record.
  tree.Write("FBB/YAPPLBL.SYS",
             tree.Read("FBB/YAPPLBL.SYS") + FileBytes({MakeRecord("C:\\F\\D", "d")}));
  EXPECT_EQ(SaveLabelFile(screen, dos, test::YapplblSysIn("C:\\FBB\\"), labels),
            SaveResult::kMerged);

  LabelRecord edited = tailed;
  SetFieldText(edited.label, "edited");
  EXPECT_EQ(tree.Read("FBB/YAPPLBL.SYS"),
            FileBytes({MakeRecord("C:\\F\\A", "a"), edited, MakeRecord("C:\\F\\D", "d")}));
}

TEST(LabelMergeTextTest, RecordsOfOneTextAreCountedInTheOrderOfTheSortedList) {
  // Three records of one text, told apart only by the bytes after it: the
  // list and the merge both count them in the order they stand in, which the
  // sort keeps.
  const std::vector<LabelRecord> loaded = {WithTail("C:\\A", "z", "z"), MakeRecord("C:\\A", "none"),
                                           WithTail("C:\\A", "m", "m"), MakeRecord("C:\\B", "b")};
  LabelList labels;
  for (const LabelRecord& record : loaded) labels.AppendLoaded(record);
  labels.SortByPath();
  labels.LabelCursorFirst();
  LabelNode* second = labels.cursor()->next;
  ASSERT_EQ(FieldText(second->record.label), "none");
  labels.SetLabel(second, "none edited");
  labels.Insert(second, MakeRecord("C:\\A", "new"));

  EXPECT_EQ(FileBytes(MergeJournal(loaded, labels.journal(), labels.codec())),
            FileBytes(test::RecordsOf(labels)));
}

}  // namespace
}  // namespace vorrand
