// The sort of lists large enough that it works in several runs and merges
// them: the result must be the stable order by Path that a small list gets,
// with the records moved between the nodes and the nodes and links kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "labels/label_list.h"
#include "support/label_records.h"

namespace vorrand {
namespace {

using test::MakeRecord;
using test::RecordsOf;

std::vector<const LabelNode*> NodesOf(LabelList& labels) {
  std::vector<const LabelNode*> nodes;
  labels.LabelCursorFirst();
  for (const LabelNode* node = labels.cursor(); node != nullptr; node = node->next) {
    nodes.push_back(node);
  }
  return nodes;
}

// Records whose paths share long beginnings, agree in their first 24 bytes
// or more, repeat often, are prefixes of one another and hold bytes from 128
// up; the label numbers each record, so that a change of order among equal
// paths shows.
std::vector<LabelRecord> Records(std::size_t count, std::mt19937& random, std::string_view root) {
  const std::vector<std::string> dirs = {"", "A\\", "SUBDIRECTORY_OF_SOME_LENGTH\\", "\x82\xe9\\",
                                         "a\\"};
  std::vector<LabelRecord> records;
  records.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string path(root);
    path += dirs[random() % dirs.size()];
    path += dirs[random() % dirs.size()];
    // About a thousand names, so that every name stands in many records.
    path += "F" + std::to_string(random() % 1000);
    if (random() % 4 == 0) path += ".TXT";
    records.push_back(MakeRecord(path, std::to_string(i), static_cast<int>(i)));
  }
  return records;
}

bool PathBefore(const LabelRecord& a, const LabelRecord& b) {
  return std::memcmp(a.path.data(), b.path.data(), a.path.size()) < 0;
}

TEST(LargeSortTest, SortsManyRunsStablyInPlace) {
  struct Case {
    const char* what;
    std::size_t count;
    const char* root;
    bool loaded;  // else built by inserting at the front, nodes in the other order
  };
  const Case cases[] = {
      {"one record past a run", (std::size_t{1} << 16) + 1, "C:\\FBB\\FILES\\", true},
      {"several runs, paths with no shared beginning", 300'000, "", true},
      {"several runs, nodes not in the order they were made", 200'000, "C:\\YAPP\\", false},
  };
  std::mt19937 random(20261225);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<LabelRecord> records = Records(c.count, random, c.root);
    LabelList labels;
    if (c.loaded) {
      for (const LabelRecord& record : records) labels.AppendLoaded(record);
    } else {
      for (std::size_t i = records.size(); i-- > 0;) {
        labels.LabelCursorFirst();
        labels.Insert(labels.cursor(), records[i]);
      }
    }
    const std::vector<const LabelNode*> nodes_before = NodesOf(labels);

    labels.SortByPath();

    std::stable_sort(records.begin(), records.end(), PathBefore);
    const std::vector<LabelRecord> sorted = RecordsOf(labels);
    ASSERT_EQ(sorted.size(), records.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      if (std::memcmp(&sorted[i], &records[i], sizeof(LabelRecord)) != 0) ++differing;
    }
    EXPECT_EQ(differing, 0u) << "records out of the stable order by Path";
    EXPECT_TRUE(labels.sorted());
    EXPECT_EQ(labels.cursor(), nodes_before.front());
    EXPECT_EQ(NodesOf(labels), nodes_before) << "records move; nodes and links stay";
  }
}

}  // namespace
}  // namespace vorrand
