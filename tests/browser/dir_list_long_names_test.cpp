// The order of the directory list where names are longer than the part of a
// name its sort holds in numbers: names that share beginnings of 14 to 20
// bytes, one a proper prefix of another, names that differ only in case or
// are tagged, and bytes from 128 up.

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "browser/dir_list.h"
#include "browser/view_state.h"
#include "dos/dos.h"
#include "labels/label_list.h"
#include "support/exchange_sorted.h"
#include "support/memory_screen.h"
#include "support/temp_tree.h"

namespace vorrand {
namespace {

using test::ExchangeSorted;

TEST(ScanDirectoryLongNamesTest, EqualsRepeatedNeighbourExchangeOnLongSharedBeginnings) {
  test::TempTree tree;
  std::mt19937 random(1522);
  static const char* const kBeginnings[] = {"ARCHIVE-2026-1",       "ARCHIVE-2026-12",
                                            "archive-2026-12",      "ARCHIVE-2026-12-",
                                            "ARCHIVE-2026-12-3",    "ARCHIVE-2026-12-31",
                                            "ARCHIVE-2026-12-31.T", "\xC3\xA9T\xC3\xA9-2026-12-31"};
  const std::string tails = "0123456789ABab._-";
  std::set<std::string> made;
  while (made.size() < 400) {
    std::string name = kBeginnings[random() % std::size(kBeginnings)];
    const int tail = static_cast<int>(random() % 5);
    for (int i = 0; i < tail; ++i) name += tails[random() % tails.size()];
    if (made.insert(name).second) tree.Write("FILES/LONG/" + name, "x");
  }
  // Names the DOS form must tell apart by case or by a tag.
  tree.Write("FILES/LONG/ARCHIVE-2026-12-31.TXT", "x");
  tree.Write("FILES/LONG/Archive-2026-12-31.txt", "x");
  tree.Write("FILES/LONG/ARCHIVE-2026-12-31\\.TXT", "x");

  Dos dos{std::vector<DriveMapping>{{'C', tree.root()}}};
  ASSERT_EQ(dos.ChangeDriveAndDir("C:\\FILES\\LONG"), DosError::kNone);
  DosResult<std::vector<DosDirEntry>> found = dos.FindAll("*.*", kAttrAll);
  ASSERT_TRUE(found.ok());
  std::vector<std::string> listed;
  for (const DosDirEntry& entry : found.value) listed.push_back(entry.name);
  ASSERT_GT(listed.size(), 400u);

  test::MemoryScreen screen;
  LabelList labels;
  ViewState view;
  view.current_path = "C:\\FILES\\LONG\\";
  DirList list;
  ScanDirectory(screen, dos, labels, view, list);
  std::vector<std::string> names;
  for (DirEntry* entry = list.FirstEntry(); entry != nullptr; entry = entry->next) {
    names.push_back(entry->data.name);
  }
  EXPECT_EQ(names, ExchangeSorted(listed));
}

}  // namespace
}  // namespace vorrand
