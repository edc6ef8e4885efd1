/*
 * Tests replaying a journal of label changes onto the records a file holds now, which gives the
 * merged records in path order. The journals come from real lists, sorted before they are changed,
 * because an entry finds its record by path and by occurrence in that order. The cases cover a
 * file that did not change, one that another program changed meanwhile, and an empty journal.
 */
#include "labels/label_merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/label_records.h"

namespace vorrand {
namespace {

using test::FileBytes;
using test::MakeRecord;
using test::RecordsOf;

// Gives readable text when a comparison fails, but leaves out stamp and reserved bytes, which need
// a check of their own.
std::vector<std::string> Show(const std::vector<LabelRecord>& records) {
  std::vector<std::string> shown;
  for (const LabelRecord& record : records) {
    shown.push_back(FieldText(record.path) + "=" + FieldText(record.label));
  }
  return shown;
}

// The journal of `change` applied to a list loaded from `loaded`.
template <typename Change>
std::vector<LabelChange> JournalOf(const std::vector<LabelRecord>& loaded, Change change) {
  LabelList labels;
  for (const LabelRecord& record : loaded) labels.AppendLoaded(record);
  labels.SortByPath();
  change(labels);
  // Returned by value, so the journal outlives the local list.
  return labels.journal();
}

// Moves the cursor to the first node as a side effect. The index must be below the number of
// nodes, since the walk does not test for the end.
LabelNode* Nth(LabelList& labels, int index) {
  labels.LabelCursorFirst();
  LabelNode* node = labels.cursor();
  while (index-- > 0) node = node->next;
  return node;
}

TEST(MergeJournalTest, ReplayingOnTheUnchangedFileGivesTheListOfTheRun) {
  const std::vector<LabelRecord> loaded = {
      MakeRecord("C:\\F\\B", "b1"), MakeRecord("C:\\F\\A", "a"), MakeRecord("C:\\F\\B", "b2"),
      MakeRecord("C:\\F\\B", "b3"), MakeRecord("C:\\F\\D", "d")};
  LabelList labels;
  for (const LabelRecord& record : loaded) labels.AppendLoaded(record);
  labels.SortByPath();  // A B1 B2 B3 D
  // Indexes are looked up anew for each change, as earlier ones shift them: once b1 is gone, b3
  // stands at 2, and after the insert before it at 3.
  labels.SetLabel(Nth(labels, 2), "b2 edited");
  labels.Remove(Nth(labels, 1));                                   // b1
  labels.Insert(Nth(labels, 2), MakeRecord("C:\\F\\B", "b new"));  // before b3
  labels.SetPath(Nth(labels, 4), "C:\\F\\B");                      // d becomes a B
  labels.SetStamp(Nth(labels, 3), 77);                             // b3
  labels.LabelCursorLast();
  labels.Insert(nullptr, MakeRecord("C:\\F\\A", "copy of a"));  // appended, unsorted
  labels.SetLabel(Nth(labels, 5), "copy of a, edited");
  labels.SortByPath();

  EXPECT_EQ(Show(MergeJournal(loaded, labels.journal(), labels.codec())), Show(RecordsOf(labels)));
  // Catches what Show leaves out, such as the stamp 77 set on b3.
  EXPECT_EQ(FileBytes(MergeJournal(loaded, labels.journal(), labels.codec())),
            FileBytes(RecordsOf(labels)));
}

TEST(MergeJournalTest, KeepsTheOtherProgramsRecordsAndDropsChangesOfRecordsItRemoved) {
  const std::vector<LabelRecord> loaded = {MakeRecord("C:\\F\\A", "a"), MakeRecord("C:\\F\\B", "b"),
                                           MakeRecord("C:\\F\\C", "c")};
  const std::vector<LabelChange> journal = JournalOf(loaded, [](LabelList& labels) {
    labels.SetLabel(Nth(labels, 1), "b edited");  // the other program removes B
    labels.SetStamp(Nth(labels, 2), 5);           // and changes C's label
  });
  // B is missing, C has another label and stamp, E is new, and the records are out of path order.
  const std::vector<LabelRecord> now = {MakeRecord("C:\\F\\E", "e", 0, {'k', 'e', 'p', 't'}),
                                        MakeRecord("C:\\F\\C", "c by bbs", 1),
                                        MakeRecord("C:\\F\\A", "a")};
  Fbb515Codec codec;
  const std::vector<LabelRecord> merged = MergeJournal(now, journal, codec);
  EXPECT_EQ(Show(merged),
            (std::vector<std::string>{"C:\\F\\A=a", "C:\\F\\C=c by bbs", "C:\\F\\E=e"}));
  // An entry changes just its own field, so the stamp goes from 1 to 5 while the label written
  // meanwhile stays.
  EXPECT_EQ(merged[1].stamp, 5) << "this run's stamp, the other's label";
  EXPECT_EQ(merged[2].reserved, (std::array<char, 4>{'k', 'e', 'p', 't'}));
}

TEST(MergeJournalTest, AnEmptyJournalGivesTheFileSortedStably) {
  // The two records of C:\B must come out as 1 before 3, the order they have in the file.
  const std::vector<LabelRecord> now = {MakeRecord("C:\\B", "1"), MakeRecord("C:\\A", "2"),
                                        MakeRecord("C:\\B", "3")};
  Fbb515Codec codec;
  EXPECT_EQ(Show(MergeJournal(now, {}, codec)),
            (std::vector<std::string>{"C:\\A=2", "C:\\B=1", "C:\\B=3"}));
  EXPECT_TRUE(MergeJournal({}, {}, codec).empty());
}

}  // namespace
}  // namespace vorrand
