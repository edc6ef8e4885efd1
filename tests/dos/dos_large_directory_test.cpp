// The directory search over a directory large enough that its entries are
// given to stat side by side: every entry, with the same facts, in the same
// order as the searches of parts of it too small for that.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dos/dos.h"
#include "support/temp_tree.h"

namespace vorrand {
namespace {

using test::TempTree;

bool SameEntry(const DosDirEntry& a, const DosDirEntry& b) {
  return a.name == b.name && a.attribute == b.attribute && a.packed_time == b.packed_time &&
         a.size == b.size && a.host_size == b.host_size;
}

// The entries of `entries` whose names begin with `first`, in their order.
std::vector<DosDirEntry> Beginning(const std::vector<DosDirEntry>& entries, char first) {
  std::vector<DosDirEntry> kept;
  for (const DosDirEntry& entry : entries) {
    if (!entry.name.empty() && entry.name[0] == first) kept.push_back(entry);
  }
  return kept;
}

TEST(DosLargeDirectoryTest, GivesEveryEntryAsTheSearchesOfItsPartsDo) {
  TempTree tree;
  // 1,800 entries in three parts of 600, each part too small to be given to
  // stat side by side, the whole large enough: files of many sizes and
  // times, read-only files, directories, links to files and dangling links,
  // and names that the DOS form must tag.
  for (const char first : {'A', 'B', 'C'}) {
    for (int i = 0; i < 600; ++i) {
      const std::string name = std::string(1, first) + std::to_string(i);
      const std::string path = "BIG/" + name;
      switch (i % 6) {
        case 0:
          tree.MakeDir(path + ".DIR");
          break;
        case 1:
          ASSERT_EQ(::symlink((name + "x.DAT").c_str(), tree.Path(path + ".LNK").c_str()), 0);
          break;
        case 2:
          tree.Write(path + "x.DAT", std::string(static_cast<std::size_t>(i), 'x'));
          ASSERT_EQ(::symlink((name + "x.DAT").c_str(), tree.Path(path + ".SYM").c_str()), 0);
          break;
        case 3:
          tree.Write(path + ".RO", "r");
          ASSERT_EQ(::chmod(tree.Path(path + ".RO").c_str(), 0444), 0);
          break;
        case 4:
          tree.Write(path + " long name with spaces.text", "t");
          break;
        default: {
          tree.Write(path + ".DAT", std::string(static_cast<std::size_t>(i * 7), 'd'));
          const timeval times[2] = {{1'000'000'000 + i * 3'600L, 0},
                                    {1'000'000'000 + i * 3'600L, 0}};
          ASSERT_EQ(::utimes(tree.Path(path + ".DAT").c_str(), times), 0);
        }
      }
    }
  }
  Dos dos({DriveMapping{'C', tree.root()}});
  const DosResult<std::vector<DosDirEntry>> all = dos.FindAll("C:\\BIG\\*.*", kAttrAll);
  ASSERT_TRUE(all.ok());
  ASSERT_GE(all.value.size(), 3 * 600u);
  std::size_t compared = 0;
  for (const char first : {'A', 'B', 'C'}) {
    SCOPED_TRACE(first);
    const DosResult<std::vector<DosDirEntry>> part =
        dos.FindAll(std::string("C:\\BIG\\") + first + "*.*", kAttrAll);
    ASSERT_TRUE(part.ok());
    ASSERT_LT(part.value.size(), 1024u);  // searched one by one
    const std::vector<DosDirEntry> in_all = Beginning(all.value, first);
    ASSERT_EQ(in_all.size(), part.value.size());
    for (std::size_t i = 0; i < in_all.size(); ++i) {
      EXPECT_TRUE(SameEntry(in_all[i], part.value[i]))
          << in_all[i].name << " / " << part.value[i].name;
    }
    compared += in_all.size();
  }
  // Every entry but "." and ".." belongs to a part.
  EXPECT_EQ(compared + 2, all.value.size());
}

}  // namespace
}  // namespace vorrand
