/*
 * Tests a doubly linked list of label records that keeps a cursor and a journal of changes, along
 * with sorting it by path and looking up a path from the cursor. The tests build a list, act on
 * it, then read the nodes back from the cursor and compare order, cursor and journal. Loading and
 * sorting leave no journal entry, while inserts, removals and field changes do. An entry names its
 * record by path and by occurrence among equal paths, so the order of equal paths has to survive a
 * sort, and several tests check just that.
 */
#include "labels/label_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/label_records.h"
#include "support/memory_screen.h"

namespace vorrand {
namespace {

using test::MakeRecord;
using test::PathsOf;
using test::RecordsOf;

// Builds a list holding `paths` in this order, each labelled with its index.
void Fill(LabelList& labels, const std::vector<std::string>& paths) {
  // AppendLoaded writes nothing to the journal, so a test that starts from Fill finds just its own
  // changes there.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    labels.AppendLoaded(MakeRecord(paths[i], std::to_string(i)));
  }
  // Gives the tests a known start, since searches, removals and NodesOf depend on where the cursor
  // stands.
  labels.LabelCursorFirst();
}

// Reaches the first node by following the previous links back from the cursor, then collects
// forward, so the cursor itself does not move. A list with nodes must therefore have a cursor; a
// null one gives an empty vector.
std::vector<LabelNode*> NodesOf(const LabelList& labels) {
  LabelNode* node = labels.cursor();
  while (node != nullptr && node->previous != nullptr) node = node->previous;
  std::vector<LabelNode*> nodes;
  for (; node != nullptr; node = node->next) nodes.push_back(node);
  return nodes;
}

// The node must not be null; callers that may hold none test for it first.
std::string LabelOf(const LabelNode* node) { return FieldText(node->record.label); }

TEST(LabelListTest, StartsEmptyAndMovesTheCursorToEitherEnd) {
  LabelList labels;
  EXPECT_TRUE(labels.empty());
  EXPECT_EQ(labels.Count(), 0u);
  // Moving the cursor in an empty list is allowed and leaves it null.
  labels.LabelCursorFirst();
  labels.LabelCursorLast();
  EXPECT_EQ(labels.cursor(), nullptr);

  Fill(labels, {"C:\\A", "C:\\B", "C:\\C"});
  EXPECT_EQ(labels.Count(), 3u);
  EXPECT_EQ(LabelOf(labels.cursor()), "0");
  labels.LabelCursorLast();
  EXPECT_EQ(LabelOf(labels.cursor()), "2");
  labels.LabelCursorFirst();
  EXPECT_EQ(LabelOf(labels.cursor()), "0");
  EXPECT_EQ(labels.journal().size(), 0u) << "loading is not a change";

  labels.FreeLabelList();
  EXPECT_TRUE(labels.empty());
  EXPECT_EQ(labels.Count(), 0u);
}

TEST(LabelListTest, InsertLinksBeforeTheNodeOrAtTheEndAndLeavesTheCursor) {
  LabelList labels;
  // A null position means the end of the list. The four inserts give M, then M Z, then A M Z, then
  // A M N Z.
  LabelNode* only = labels.Insert(nullptr, MakeRecord("C:\\M", "m"));
  EXPECT_EQ(labels.cursor(), only) << "the first node of an empty list is the cursor";

  LabelNode* last = labels.Insert(nullptr, MakeRecord("C:\\Z", "z"));
  LabelNode* first = labels.Insert(only, MakeRecord("C:\\A", "a"));
  labels.Insert(last, MakeRecord("C:\\N", "n"));
  // Neither the insert before the cursor's node nor those behind it have moved the cursor.
  EXPECT_EQ(labels.cursor(), only);
  EXPECT_EQ(PathsOf(labels), (std::vector<std::string>{"C:\\A", "C:\\M", "C:\\N", "C:\\Z"}));
  EXPECT_EQ(first->previous, nullptr);
  EXPECT_EQ(last->next, nullptr);
  // The backward links agree with the forward ones.
  const std::vector<LabelNode*> nodes = NodesOf(labels);
  for (std::size_t i = 1; i < nodes.size(); ++i) EXPECT_EQ(nodes[i]->previous, nodes[i - 1]);

  // The journal keeps the order of the calls, not of the list, so C:\A, inserted third, is entry
  // 2. The four paths differ, hence occurrence 0 throughout.
  ASSERT_EQ(labels.journal().size(), 4u);
  for (const LabelChange& change : labels.journal()) {
    EXPECT_EQ(change.kind, LabelChange::Kind::kCreate);
    EXPECT_EQ(change.occurrence, 0);
  }
  EXPECT_EQ(labels.journal()[2].path, "C:\\A");
  EXPECT_EQ(FieldText(labels.journal()[2].record.label), "a");
}

// InsertInPathOrder gives the list and the journal that appending the
// record at the end and sorting give, from wherever the cursor stands.
TEST(LabelListTest, InsertInPathOrderPlacesTheRecordAsAppendingAndSortingWould) {
  // The doubled C:\D makes the place among equal paths visible: a further C:\D has to land behind
  // both, with two equal paths before it.
  const std::vector<std::string> paths = {"C:\\B", "C:\\D", "C:\\D", "C:\\F"};
  for (const char* added : {"C:\\A", "C:\\B", "C:\\C", "C:\\D", "C:\\DD", "C:\\F", "C:\\G"}) {
    for (std::size_t cursor = 0; cursor < paths.size(); ++cursor) {
      SCOPED_TRACE(std::string(added) + " from node " + std::to_string(cursor));
      LabelList appended;
      Fill(appended, paths);
      // The reference result: the new record starts behind its equals, and a stable sort keeps it
      // there.
      appended.Insert(nullptr, MakeRecord(added, "new"));
      appended.SortByPath();

      LabelList placed;
      Fill(placed, paths);
      // Each of the four starting nodes is tried, so the place has to be found both forward and
      // backward from the cursor.
      placed.set_cursor(NodesOf(placed)[cursor]);
      LabelNode* node = placed.InsertInPathOrder(MakeRecord(added, "new"));
      EXPECT_EQ(LabelOf(node), "new");
      EXPECT_TRUE(placed.sorted());
      EXPECT_EQ(PathsOf(placed), PathsOf(appended));
      const std::vector<LabelNode*> nodes = NodesOf(placed);
      const std::vector<LabelNode*> sorted_nodes = NodesOf(appended);
      ASSERT_EQ(nodes.size(), sorted_nodes.size());
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        // Paths alone could not show a new record standing at the wrong place among its equals;
        // the labels can.
        EXPECT_EQ(LabelOf(nodes[i]), LabelOf(sorted_nodes[i]));
      }
      for (std::size_t i = 1; i < nodes.size(); ++i) EXPECT_EQ(nodes[i]->previous, nodes[i - 1]);
      // A record placed behind the former last node, as C:\G is, must become the end that
      // LabelCursorLast reaches.
      placed.LabelCursorLast();
      EXPECT_EQ(placed.cursor(), nodes.back());
      ASSERT_EQ(placed.journal().size(), 1u);
      // A single entry here also shows that SortByPath adds none of its own to that of the insert.
      ASSERT_EQ(appended.journal().size(), 1u);
      EXPECT_EQ(placed.journal()[0].path, appended.journal()[0].path);
      EXPECT_EQ(placed.journal()[0].occurrence, appended.journal()[0].occurrence);
      EXPECT_EQ(placed.journal()[0].occurrence_after, appended.journal()[0].occurrence_after);
    }
  }
}

TEST(LabelListTest, RemoveMovesTheCursorToThePreviousNodeElseTheNext) {
  LabelList labels;
  Fill(labels, {"C:\\A", "C:\\B", "C:\\C"});
  // Taken before the removals; an entry may be used until its own node is removed, because
  // removing a neighbour leaves the other nodes where they are.
  std::vector<LabelNode*> nodes = NodesOf(labels);

  labels.set_cursor(nodes[0]);
  labels.Remove(nodes[1]);
  EXPECT_EQ(labels.cursor(), nodes[0]) << "to the previous node, wherever the cursor was";
  EXPECT_EQ(PathsOf(labels), (std::vector<std::string>{"C:\\A", "C:\\C"}));

  // With no previous node to go to, the cursor moves on to C, which becomes the first node and so
  // must lose its backward link.
  labels.Remove(nodes[0]);
  EXPECT_EQ(labels.cursor(), nodes[2]) << "the first node has only a next one";
  EXPECT_EQ(nodes[2]->previous, nullptr);

  labels.Remove(nodes[2]);
  EXPECT_TRUE(labels.empty());
  EXPECT_EQ(labels.Count(), 0u);

  // The journal outlives the nodes. Each removal keeps a copy of the record as it was, so the
  // label "1" of B can still be read here.
  ASSERT_EQ(labels.journal().size(), 3u);
  EXPECT_EQ(labels.journal()[0].kind, LabelChange::Kind::kRemove);
  EXPECT_EQ(labels.journal()[0].path, "C:\\B");
  EXPECT_EQ(FieldText(labels.journal()[0].record.label), "1");

  // A list emptied so takes new records again.
  labels.Insert(nullptr, MakeRecord("C:\\D", "d"));
  EXPECT_EQ(PathsOf(labels), (std::vector<std::string>{"C:\\D"}));
}

TEST(LabelListTest, ChangesKeepTheOtherFieldsAndAreJournalledByPathAndOccurrence) {
  LabelList labels;
  // Two records share a path but differ in label, stamp and reserved bytes, so a change that hit
  // the wrong one would show.
  labels.AppendLoaded(MakeRecord("C:\\F\\A", "first", 11, {'r', 's', 't', 'u'}));
  labels.AppendLoaded(MakeRecord("C:\\F\\A", "second", 22, {'v', 'w', 'x', 'y'}));
  labels.AppendLoaded(MakeRecord("C:\\F\\B", "third", 33));
  labels.LabelCursorFirst();
  const std::vector<LabelNode*> nodes = NodesOf(labels);

  // The label field has 40 bytes and its text ends with a zero, so 45 characters are cut to 39.
  labels.SetLabel(nodes[1], std::string(45, 'L'));
  EXPECT_EQ(FieldText(nodes[1]->record.label), std::string(39, 'L'));
  EXPECT_EQ(nodes[1]->record.stamp, 22);
  EXPECT_EQ(nodes[1]->record.reserved, (std::array<char, 4>{'v', 'w', 'x', 'y'}));

  labels.SetStamp(nodes[0], -5);
  EXPECT_EQ(nodes[0]->record.stamp, -5);
  EXPECT_EQ(FieldText(nodes[0]->record.label), "first");

  std::array<char, 40> raw{};
  // The 8 bytes are three letters, the zero and four more letters. SetLabelBytes stores the field
  // whole, where a text setter would stop at the zero.
  std::memcpy(raw.data(), "raw\0tail", 8);
  labels.SetLabelBytes(nodes[2], raw);
  EXPECT_EQ(nodes[2]->record.label, raw) << "the bytes after the zero stay as given";

  labels.SetPath(nodes[1], "C:\\G\\A");
  EXPECT_EQ(FieldText(nodes[1]->record.path), "C:\\G\\A");
  EXPECT_EQ(nodes[1]->record.reserved, (std::array<char, 4>{'v', 'w', 'x', 'y'}));

  using Kind = LabelChange::Kind;
  // Occurrences count from 0 in list order: nodes[1] is the second C:\F\A, hence 1, and nodes[0]
  // is the first, hence 0. An entry that does not touch the path has the same number before and
  // after.
  const struct {
    Kind kind;
    std::string path;
    int occurrence, occurrence_after;
  } expected[] = {
      {Kind::kSetLabel, "C:\\F\\A", 1, 1},
      {Kind::kSetStamp, "C:\\F\\A", 0, 0},
      {Kind::kSetLabel, "C:\\F\\B", 0, 0},
      {Kind::kSetPath, "C:\\F\\A", 1, 0},  // named by its old path; the first of its new path
  };
  ASSERT_EQ(labels.journal().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const LabelChange& change = labels.journal()[i];
    EXPECT_EQ(change.kind, expected[i].kind);
    EXPECT_EQ(change.path, expected[i].path);
    EXPECT_EQ(change.occurrence, expected[i].occurrence);
    EXPECT_EQ(change.occurrence_after, expected[i].occurrence_after);
  }
  // The entry's path finds the record under its old name, while the record it carries already has
  // the new path, along with the stamp 22 it was loaded with.
  EXPECT_EQ(FieldText(labels.journal()[3].record.path), "C:\\G\\A");
  EXPECT_EQ(labels.journal()[3].record.stamp, 22);
}

TEST(LabelListTest, CountsOccurrencesInListOrderAlsoWhenUnsorted) {
  // A copy appended at the end of a sorted list, as the copy command does
  // before it sorts: its occurrence counts the equal path far before it.
  LabelList labels;
  Fill(labels, {"C:\\A", "C:\\D\\X", "C:\\E"});
  labels.LabelCursorLast();
  LabelNode* copy = labels.Insert(nullptr, MakeRecord("C:\\D\\X", "copy"));
  // C:\D\X now stands behind C:\E, which breaks the path order until the next sort.
  EXPECT_FALSE(labels.sorted());
  labels.SetLabel(copy, "copy 2");
  labels.SetLabel(NodesOf(labels)[1], "original");
  ASSERT_EQ(labels.journal().size(), 3u);
  // The insert and the edit of the copy both count the original before it, giving 1; the edit of
  // the original finds no equal path before it, giving 0.
  EXPECT_EQ(labels.journal()[0].occurrence, 1);
  EXPECT_EQ(labels.journal()[1].occurrence, 1);
  EXPECT_EQ(labels.journal()[2].occurrence, 0);

  labels.SortByPath();
  EXPECT_TRUE(labels.sorted());
  EXPECT_EQ(PathsOf(labels), (std::vector<std::string>{"C:\\A", "C:\\D\\X", "C:\\D\\X", "C:\\E"}));
  EXPECT_EQ(LabelOf(NodesOf(labels)[2]), "copy 2") << "the copy stays after the original";
}

TEST(LabelListTest, ReplaceAllRecordsReusesTheNodesFromTheFirst) {
  // Covers an equal count, fewer records, more records, filling an empty list and emptying a
  // filled one.
  const struct { std::size_t before, after; } cases[] = {{3, 3}, {3, 1}, {1, 4}, {0, 2}, {2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " to " + std::to_string(c.after));
    LabelList labels;
    // Built with Insert rather than AppendLoaded so that the journal already holds c.before
    // entries, and the check at the end can tell whether the replacement added more.
    for (std::size_t i = 0; i < c.before; ++i) labels.Insert(nullptr, MakeRecord("C:\\OLD", "o"));
    const std::vector<LabelNode*> old_nodes = NodesOf(labels);
    std::vector<LabelRecord> records;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < c.after; ++i) {
      paths.push_back("C:\\NEW" + std::to_string(i));
      records.push_back(MakeRecord(paths.back(), "n"));
    }
    labels.ReplaceAllRecords(records);
    EXPECT_EQ(PathsOf(labels), paths);
    EXPECT_EQ(labels.Count(), c.after);
    const std::vector<LabelNode*> nodes = NodesOf(labels);
    // The shorter count limits the reuse: from 3 to 1 the first node stays, and from 1 to 4 the
    // old node stays first with new ones behind it.
    for (std::size_t i = 0; i < std::min(c.before, c.after); ++i) EXPECT_EQ(nodes[i], old_nodes[i]);
    if (c.after > 0) {
      // Unlike a sort, which leaves the cursor on the first node, a replacement leaves it on the
      // last.
      EXPECT_EQ(labels.cursor(), nodes.back());
      EXPECT_EQ(nodes.back()->next, nullptr);
    } else {
      EXPECT_TRUE(labels.empty());
    }
    EXPECT_EQ(labels.journal().size(), c.before) << "only the inserts are journalled";
  }
}

// The sort as a literal pass-exchange: neighbours whose first Path is greater
// (all 80 bytes, unsigned) exchange records until a pass exchanges nothing.
void PassExchangeSort(std::vector<LabelRecord>& records) {
  // Exchanging on strictly greater alone keeps equal paths in order and lets the loop end. B A1 A2
  // becomes A1 B A2, then A1 A2 B in the first pass; the second exchanges nothing and stops.
  bool exchanged = true;
  while (exchanged) {
    exchanged = false;
    // Starting at 1 and looking back keeps an empty vector out of the loop, where size() - 1 would
    // wrap around.
    for (std::size_t i = 1; i < records.size(); ++i) {
      if (std::memcmp(records[i - 1].path.data(), records[i].path.data(), 80) > 0) {
        std::swap(records[i - 1], records[i]);
        exchanged = true;
      }
    }
  }
}

TEST(SortLabelListTest, GivesExactlyThePassExchangeResultOnRandomLists) {
  // The fixed seed gives the same lists on each run, so a failure can be repeated from its size
  // and round.
  std::mt19937 random(20261222);
  // Few distinct paths, so that equal paths and shared beginnings are common;
  // some bytes from 128 up to catch signed comparisons.
  // A long part makes paths that agree far beyond their common beginning.
  const std::vector<std::string> parts = {"A", "B",  "AB",   "\x82", "a",
                                          "Z", "\\", ".TXT", "0",    "SUBDIRECTORY\\"};
  for (const std::size_t size : {0u, 1u, 2u, 3u, 10u, 50u, 400u}) {
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE("size " + std::to_string(size) + " round " + std::to_string(round));
      std::vector<LabelRecord> records;
      for (std::size_t i = 0; i < size; ++i) {
        // Even rounds share a 13-character beginning, odd rounds have none and can even give an
        // empty path. The longest path is 13 + 3 * 13 = 52 characters, well within the 80 bytes
        // compared.
        std::string path = round % 2 == 0 ? "C:\\FBB\\FILES\\" : "";
        const std::size_t length = random() % 4;
        for (std::size_t p = 0; p < length; ++p) path += parts[random() % parts.size()];
        // Label and reserved bytes identify each record.
        const auto id = static_cast<std::uint32_t>(i);
        // The low two bytes of the index go into the reserved field: record 399 gets 143 and 1.
        // Records with equal paths thus still differ, and a lost or swapped one shows in the byte
        // comparison.
        records.push_back(
            MakeRecord(path, "L" + std::to_string(i), static_cast<int>(random()),
                       {static_cast<char>(id), static_cast<char>(id >> 8), 'x', 'y'}));
      }
      LabelList labels;
      if (round < 3) {
        for (const LabelRecord& record : records) labels.AppendLoaded(record);
      } else {
        // The same list with its nodes made in the other order.
        for (std::size_t i = size; i-- > 0;) {
          // Going backward and inserting before the first node restores the order of records. In
          // the first step the list is empty, so the null cursor makes Insert append.
          labels.LabelCursorFirst();
          labels.Insert(labels.cursor(), records[i]);
        }
      }
      const std::vector<LabelNode*> nodes_before = NodesOf(labels);
      test::MemoryScreen screen;

      SortLabelList(screen, labels);

      // The vector is still in its first order here, so both sorts started from the same sequence.
      PassExchangeSort(records);
      EXPECT_EQ(test::FileBytes(RecordsOf(labels)), test::FileBytes(records));
      EXPECT_EQ(NodesOf(labels), nodes_before) << "records move; nodes and links stay";
      // front() may not be called on an empty vector, so size 0 skips the cursor check.
      if (size > 0) {
        EXPECT_EQ(labels.cursor(), nodes_before.front());
      }
      EXPECT_EQ(screen.WindowTexts(), std::vector<std::string>{"Sorting YAPPLBL.SYS records"});
      EXPECT_EQ(screen.open_windows(), 0u);
    }
  }
}

TEST(SortLabelListTest, OrdersByUnsignedBytesWithAPrefixFirstAndNoFoldingOfCase) {
  LabelList labels;
  Fill(labels, {"C:\\F\\a.txt", "C:\\F\\\x82T\x82", "C:\\F\\AB", "C:\\F\\A", "C:\\F\\Z",
                "C:\\F\\A.TXT", "C:\\F\\A\\B"});
  test::MemoryScreen screen;
  SortLabelList(screen, labels);
  // After C:\F\A the next bytes decide: the end of the text, then '.' (0x2E), 'B' (0x42) and '\'
  // (0x5C). The byte 0x82 comes last as 130; read as signed it would be -126 and come first.
  EXPECT_EQ(PathsOf(labels),
            (std::vector<std::string>{"C:\\F\\A", "C:\\F\\A.TXT", "C:\\F\\AB", "C:\\F\\A\\B",
                                      "C:\\F\\Z", "C:\\F\\a.txt", "C:\\F\\\x82T\x82"}));
}

TEST(SortLabelListTest, ComparesThePathTextsAlone) {
  // Bytes after the zero that ends a Path take no part: records of one path
  // keep the order they had, as the journal that counts them expects.
  LabelRecord first = MakeRecord("C:\\SAME", "first");
  // The text takes 7 characters and ends at index 7, so index 60 lies behind it. Were the whole
  // field compared, this byte would push the record behind "second".
  first.path[60] = 'x';
  LabelRecord longer = MakeRecord("C:\\SAME.", "longer");
  LabelList labels;
  labels.AppendLoaded(longer);
  labels.AppendLoaded(first);
  labels.AppendLoaded(MakeRecord("C:\\SAME", "second"));
  labels.SortByPath();
  // Read straight from the cursor, which SortByPath leaves on the first node.
  EXPECT_EQ(LabelOf(labels.cursor()), "first");
  EXPECT_EQ(LabelOf(labels.cursor()->next), "second");
  EXPECT_EQ(LabelOf(labels.cursor()->next->next), "longer");
  EXPECT_EQ(labels.cursor()->record.path[60], 'x');  // kept as it was
}

TEST(SortLabelListTest, ShowsItsNoticeAlsoForAnEmptyList) {
  LabelList labels;
  test::MemoryScreen screen;
  SortLabelList(screen, labels);
  EXPECT_TRUE(labels.empty());
  EXPECT_EQ(screen.WindowTexts(), std::vector<std::string>{"Sorting YAPPLBL.SYS records"});
  EXPECT_EQ(screen.open_windows(), 0u);
}

TEST(FindLabelTest, WalksFromTheCursorAndLeavesItWhereTheWalkStopped) {
  // Labels are the indexes: 0 A, 1 C, 2 C, 3 C, 4 E.
  const std::vector<std::string> paths = {"C:\\F\\A", "C:\\F\\C", "C:\\F\\C", "C:\\F\\C",
                                          "C:\\F\\E"};
  const struct {
    int start;
    std::string name;
    std::string found;  // label of the node returned, "" for none
    std::string cursor;
  } cases[] = {
      {0, "C", "1", "1"},  // forward onto equal paths: the first of them
      {4, "C", "3", "3"},  // backward onto equal paths: the last of them
      {2, "C", "2", "2"},  // already there
      {0, "E", "4", "4"}, {4, "A", "0", "0"},
      {0, "Z", "", "4"},  // greater than every path: the last node, none
      {4, "0", "", "0"},  // less than every path: the first node, none
      {0, "B", "", "1"},  // forward stops on the first node not less
      {4, "D", "", "3"},  // backward stops on the last node not greater
      {4, "c", "", "4"},  // another case is another path
      {1, "", "", "0"},   // the directory alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " " + c.name);
    LabelList labels;
    Fill(labels, paths);
    // FindLabel moves the cursor, so each case gets a fresh list and its own starting node.
    labels.set_cursor(NodesOf(labels)[c.start]);
    const LabelNode* found = FindLabel(labels, "C:\\F\\", c.name);
    // A null result is turned into "" first, because LabelOf reads through its argument.
    EXPECT_EQ(found == nullptr ? "" : LabelOf(found), c.found);
    EXPECT_EQ(LabelOf(labels.cursor()), c.cursor);
  }
}

TEST(FindLabelTest, FindsEveryFileOfADirectoryInOneSweep) {
  std::vector<std::string> paths;
  for (const char* dir : {"C:\\F\\", "C:\\F\\SUB\\", "C:\\G\\"}) {
    // Each directory gets ten names, N10, N13 and so on to N37. Two digits throughout make byte
    // order and number order agree.
    for (int i = 0; i < 30; i += 3)
      paths.push_back(std::string(dir) + "N" + std::to_string(10 + i));
  }
  LabelList labels;
  Fill(labels, paths);
  labels.SortByPath();
  // The names of C:\F\ in name order, every third one labelled.
  int found = 0;
  for (int i = 0; i < 30; ++i) {
    const std::string name = "N" + std::to_string(10 + i);
    // The cursor carries over from one name to the next. N11 walks forward to N13 and finds none,
    // N12 steps back to N10, and N13 goes forward again and is found, so a miss must not leave the
    // cursor where the next name is out of reach.
    const LabelNode* node = FindLabel(labels, "C:\\F\\", name);
    if (i % 3 == 0) {
      ASSERT_NE(node, nullptr) << name;
      EXPECT_EQ(FieldText(node->record.path), "C:\\F\\" + name);
      ++found;
    } else {
      EXPECT_EQ(node, nullptr) << name;
    }
  }
  EXPECT_EQ(found, 10);
}

TEST(FindLabelTest, GivesNoneOnAnEmptyList) {
  LabelList labels;
  EXPECT_EQ(FindLabel(labels, "C:\\F\\", "A"), nullptr);
  EXPECT_EQ(labels.cursor(), nullptr);
}

}  // namespace
}  // namespace vorrand
