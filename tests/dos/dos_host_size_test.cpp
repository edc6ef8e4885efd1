/*
 * Lists a temporary tree, mapped as drive C, through the DOS search and checks by name that each
 * row carries both the size DOS can hold and the host's real one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dos/dos.h"
#include "support/temp_tree.h"

namespace vorrand {
namespace {

// Beside the size capped as DOS holds it, a search gives the host's own.
TEST(DosHostSizeTest, SearchGivesTheUncappedHostSize) {
  test::TempTree tree;
  tree.Write("big.dat", "");
  std::filesystem::resize_file(tree.Path("big.dat"), 5LL << 30);  // sparse
  tree.Write("small.txt", "12345");
  tree.MakeDir("sub");
  Dos dos({DriveMapping{'C', tree.root()}});
  const DosResult<std::vector<DosDirEntry>> found = dos.FindAll("C:\\*.*", kAttrAll);
  ASSERT_TRUE(found.ok());
  ASSERT_EQ(found.value.size(), 3u);
  for (const DosDirEntry& entry : found.value) {
    SCOPED_TRACE(entry.name);
    if (entry.name == "BIG.DAT") {
      // The cap is 2^31 - 1, the largest signed 32-bit value; the file's 5 * 2^30 = 5368709120
      // bytes lie above it.
      EXPECT_EQ(entry.size, 2147483647);
      EXPECT_EQ(entry.host_size, 5LL << 30);
    } else if (entry.name == "SMALL.TXT") {
      EXPECT_EQ(entry.size, 5);
      EXPECT_EQ(entry.host_size, 5);
    } else {
      EXPECT_EQ(entry.name, "SUB");
      EXPECT_EQ(entry.host_size, 0);
    }
  }
}

}  // namespace
}  // namespace vorrand
