/*
 * Checks a directory scan from end to end: host files go into a temporary tree mapped as a drive,
 * the scan turns them into a linked list, and the tests compare its names, order, data, labels and
 * links. The fixture shares one tree, screen, label list, view and entry list. A scan reads the
 * current directory of the DOS layer and the path in the view, so entering a directory sets both
 * before scanning. A derived fixture passes a callback that copies the list when the first page is
 * shown, so that copy and the finished list can be held against a plain scan. The list and the
 * file count also have a test of their own without the fixture.
 */
#include "browser/dir_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "browser/view_state.h"
#include "dos/dos.h"
#include "labels/label_list.h"
#include "support/exchange_sorted.h"
#include "support/memory_screen.h"
#include "support/temp_tree.h"

namespace vorrand {
namespace {

using test::MemoryScreen;
using test::TempTree;

LabelRecord Record(std::string_view path, std::string_view label) {
  LabelRecord record;
  SetFieldText(record.path, path);
  SetFieldText(record.label, label);
  return record;
}

// Follows the next links from the start. FirstEntry moves the list's cursor, so after this call
// the cursor no longer stands where the scan left it.
std::vector<std::string> Names(DirList& list) {
  std::vector<std::string> names;
  for (DirEntry* entry = list.FirstEntry(); entry != nullptr; entry = entry->next) {
    names.push_back(entry->data.name);
  }
  return names;
}

// A file area C:\FILES\ over a temporary tree, entered as the current
// directory, with the browser state that a scan reads.
class ScanDirectoryTest : public testing::Test {
 protected:
  // Made up front so that Enter also succeeds in a test that writes no file.
  ScanDirectoryTest() { tree_.MakeDir("FILES"); }

  // Enters C:\FILES\<sub> (the area itself when `sub` is empty) and sets the
  // view's path to it.
  void Enter(std::string_view sub = "") {
    std::string path = "C:\\FILES";
    if (!sub.empty()) path += "\\" + std::string(sub);
    // A failed ASSERT leaves only this helper, not the test that called it, and the view then
    // keeps its former path.
    ASSERT_EQ(dos_.ChangeDriveAndDir(path), DosError::kNone) << path;
    // The view's path ends in a backslash, unlike the one given to DOS, so that path plus entry
    // name forms a full path such as C:\FILES\MAPS.ZIP.
    view_.current_path = path + "\\";
  }

  void Scan() { ScanDirectory(screen_, dos_, labels_, view_, list_); }

  TempTree tree_;
  // Must stay below tree_: members are initialized in the order of declaration, and this one reads
  // the tree's root.
  Dos dos_{std::vector<DriveMapping>{{'C', tree_.root()}}};
  MemoryScreen screen_;
  LabelList labels_;
  ViewState view_;
  DirList list_;
};

// The expected order follows byte values: "-" (2D) and "." (2E) come before "9" (39), which puts
// the two dot entries between -OLD and 9LIVES. FOO.TXT precedes FOO1.TXT because "." is below "1"
// (31), and MIXED precedes Mixed because "I" (49) is below "i" (69). The 82 byte sorts last only
// when bytes compare as unsigned; as a signed char it would be negative and come first.
TEST_F(ScanDirectoryTest, OrdersNamesByUnsignedBytesWithoutFoldingCase) {
  for (const char* name : {"FOO1.TXT", "B", "A.B", "ZED", "-OLD", "FOO.TXT", "9LIVES", "A",
                           "!README", "Mixed", "MIXED", "\xC3\xA9T\xC3\xA9"}) {
    tree_.Write(std::string("FILES/SUB/") + name, "x");
  }
  tree_.MakeDir("FILES/SUB/DIRS");
  Enter("SUB");
  Scan();
  // "Mixed" and "MIXED" would both be MIXED, so both keep their host
  // spelling; the accented letter becomes CP437 0x82 and stays lower case.
  const std::vector<std::string> expected = {"!README",  "-OLD",  ".",     "..",   "9LIVES",
                                             "A",        "A.B",   "B",     "DIRS", "FOO.TXT",
                                             "FOO1.TXT", "MIXED", "Mixed", "ZED",  "\x82T\x82"};
  EXPECT_EQ(Names(list_), expected);
}

TEST_F(ScanDirectoryTest, EqualsRepeatedNeighbourExchangeOnRandomNames) {
  // A fixed seed gives the same names on each run, so a failure can be repeated.
  std::mt19937 random(20261222);
  // Has no slash, which the host would take as a directory separator. The dot is added separately
  // below, at most once a name.
  const std::string alphabet = "!#$%&()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ_~abcxyz";
  std::set<std::string> made;
  // Counts distinct names: a repeated draw is refused by the set and drawn again. A name has 1 to
  // 8 characters and, about half the time, a dot with 0 to 3 more, so one ending in a dot can
  // occur.
  while (made.size() < 300) {
    std::string name;
    const int base = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < base; ++i) name += alphabet[random() % alphabet.size()];
    if (random() % 2 == 0) {
      name += '.';
      const int extension = static_cast<int>(random() % 4);
      for (int i = 0; i < extension; ++i) name += alphabet[random() % alphabet.size()];
    }
    if (made.insert(name).second) {
      // About one name in five becomes a directory, to show that directories are sorted among the
      // files and not grouped.
      if (random() % 5 == 0) {
        tree_.MakeDir("FILES/R/" + name);
      } else {
        tree_.Write("FILES/R/" + name, "");
      }
    }
  }
  Enter("R");

  // The order the search gives, sorted by literal passes of exchanges.
  DosResult<std::vector<DosDirEntry>> found = dos_.FindAll("*.*", kAttrAll);
  ASSERT_TRUE(found.ok());
  std::vector<std::string> expected;
  // Taken from the search and not from `made`, since the DOS form of a name can differ from its
  // host spelling and the search also returns the dot entries.
  for (const DosDirEntry& entry : found.value) expected.push_back(entry.name);
  expected = test::ExchangeSorted(std::move(expected));

  Scan();
  EXPECT_EQ(Names(list_), expected);
  EXPECT_EQ(list_.cursor(), list_.LastEntry());
}

// The files are written in the reverse of their sorted order and have different sizes, so a sort
// that moved names without their data would show up here.
TEST_F(ScanDirectoryTest, KeepsTheDataOfEachEntryTogether) {
  tree_.Write("FILES/ZZ.TXT", "three");
  tree_.Write("FILES/AA.TXT", "a");
  tree_.MakeDir("FILES/MM");
  Enter();
  Scan();
  ASSERT_EQ(Names(list_), (std::vector<std::string>{".", "..", "AA.TXT", "MM", "ZZ.TXT"}));
  // Steps over "." and ".." to AA.TXT.
  DirEntry* entry = list_.FirstEntry()->next->next;
  EXPECT_EQ(entry->data.size, 1);
  EXPECT_FALSE(entry->data.is_directory());
  EXPECT_TRUE(entry->next->data.is_directory());
  EXPECT_EQ(entry->next->data.size, 0);
  EXPECT_EQ(entry->next->next->data.size, 5);
  EXPECT_EQ(entry->next->next->previous, entry->next);
}

TEST_F(ScanDirectoryTest, ShowsItsNoticeWhileScanningAndClosesIt) {
  tree_.Write("FILES/A", "");
  Enter();
  Scan();
  // The screen still reports the text of a window after it has closed, while open_windows counts
  // those that remain.
  EXPECT_EQ(screen_.WindowTexts(), std::vector<std::string>{"Processing directory, please wait"});
  EXPECT_EQ(screen_.open_windows(), 0u);
}

TEST_F(ScanDirectoryTest, LinksOnlyTheRecordOfTheExactPath) {
  tree_.Write("FILES/MAPS.ZIP", "");
  tree_.Write("FILES/NEWS.TXT", "");
  tree_.Write("FILES/OTHER.TXT", "");
  tree_.Write("FILES/WX.GIF", "");
  std::vector<std::pair<std::string, std::string>> records = {
      {"C:\\FILES", "the directory itself, without its backslash"},
      {"C:\\FILES\\\\NEWS.TXT", "doubled backslash"},
      {"C:\\FILES\\MAPS.ZIP", "Maps"},
      {"C:\\FILES\\SUB\\WX.GIF", "same name in another directory"},
      {"C:\\FILES\\WX.GIF", "Weather"},
      {"C:\\FILES\\other.txt", "other case"},
      {"C:\\files\\NEWS.TXT", "other case of the directory"},
  };
  // In byte order the doubled backslash (5C) sorts after the "W" (57) of WX.GIF, and the paths
  // with lower case letters come last. The near misses thus lie before, between and after the two
  // records that match.
  std::sort(records.begin(), records.end());  // path order, as after sorting the labels
  for (const auto& [path, label] : records) labels_.AppendLoaded(Record(path, label));
  labels_.LabelCursorLast();  // the sweep must also walk back to the start
  Enter();
  Scan();
  std::vector<std::string> linked;
  for (DirEntry* entry = list_.FirstEntry(); entry != nullptr; entry = entry->next) {
    linked.push_back(entry->label == nullptr ? "-" : FieldText(entry->label->record.label));
  }
  EXPECT_EQ(linked, (std::vector<std::string>{"-", "-", "Maps", "-", "-", "Weather"}));
}

TEST_F(ScanDirectoryTest, LinksWithAnEmptyLabelList) {
  tree_.Write("FILES/A", "");
  Enter();
  Scan();
  EXPECT_EQ(list_.LastEntry()->label, nullptr);
}

// The count of 4 agrees with the tags set: ".", "..", A and B.
TEST_F(ScanDirectoryTest, ClearsEveryTagAndTheCount) {
  tree_.Write("FILES/A", "");
  tree_.Write("FILES/B", "");
  Enter();
  Scan();
  for (DirEntry* entry = list_.FirstEntry(); entry != nullptr; entry = entry->next) {
    entry->tagged = 1;
  }
  view_.tagged_count = 4;
  view_.page[0] = list_.FirstEntry();
  Scan();
  for (DirEntry* entry = list_.FirstEntry(); entry != nullptr; entry = entry->next) {
    EXPECT_EQ(entry->tagged, 0) << entry->data.name;
  }
  EXPECT_EQ(view_.tagged_count, 0);
  // The page table names no entry of the released list.
  EXPECT_EQ(view_.page[0], nullptr);
}

// A drive's root has no dot entries, so one file gives a list of a single entry, which is first
// and last at once.
TEST_F(ScanDirectoryTest, KeepsTheOnlyEntryOfADrivesRoot) {
  TempTree other;
  other.Write("ONLY.TXT", "1");
  Dos dos(std::vector<DriveMapping>{{'D', other.root()}});
  view_.current_path = "D:\\";
  labels_.AppendLoaded(Record("D:\\ONLY.TXT", "the one"));
  labels_.LabelCursorFirst();
  ScanDirectory(screen_, dos, labels_, view_, list_);
  ASSERT_EQ(Names(list_), std::vector<std::string>{"ONLY.TXT"});
  ASSERT_NE(list_.cursor()->label, nullptr);
  EXPECT_EQ(FieldText(list_.cursor()->label->record.label), "the one");
}

TEST_F(ScanDirectoryTest, GivesAnEmptyListForAnEmptyRootOrAFailedSearch) {
  TempTree empty;
  Dos dos(std::vector<DriveMapping>{{'D', empty.root()}});
  view_.current_path = "D:\\";
  tree_.Write("FILES/A", "");
  Enter();
  Scan();
  // The list has to hold entries first, or finding it empty after the next scan would prove
  // nothing.
  ASSERT_FALSE(list_.empty());
  ScanDirectory(screen_, dos, labels_, view_, list_);
  EXPECT_TRUE(list_.empty());
  EXPECT_EQ(list_.FirstEntry(), nullptr);
  EXPECT_EQ(list_.LastEntry(), nullptr);

  // The browsed directory removed behind the program's back.
  tree_.MakeDir("FILES/GONE");
  // Entered while it still exists; the removal below then makes the search fail, not the change of
  // directory.
  Enter("GONE");
  std::error_code error;
  std::filesystem::remove(tree_.Path("FILES/GONE"), error);
  ASSERT_FALSE(error);
  Scan();
  EXPECT_TRUE(list_.empty());
  // The notice must be closed on the failing path as well.
  EXPECT_EQ(screen_.open_windows(), 0u);
}

// What an entry of the list holds, for comparing scans.
using EntryFacts =
    std::tuple<std::string, std::uint8_t, std::uint32_t, std::int32_t, std::int64_t, std::string>;

// Copies values instead of keeping pointers, because a new scan releases the old entries. On the
// way it checks that the back links match the next links; "-" stands for an entry without a label.
std::vector<EntryFacts> Entries(DirList& list) {
  std::vector<EntryFacts> entries;
  for (DirEntry* entry = list.FirstEntry(); entry != nullptr; entry = entry->next) {
    entries.emplace_back(entry->data.name, entry->data.attribute, entry->data.packed_time,
                         entry->data.size, entry->data.host_size,
                         entry->label == nullptr ? "-" : FieldText(entry->label->record.label));
    EXPECT_EQ(entry->next == nullptr || entry->next->previous == entry, true);
  }
  return entries;
}

// A scan that shows its page first: what the page saw, and the list after.
class PageFirstScanTest : public ScanDirectoryTest {
 protected:
  // An area of `files` files of sizes 1, 2, ..., a directory, a read-only
  // file and symbolic links, with labels for some files; entered.
  void MakeArea(int files) {
    for (int i = 0; i < files; ++i) {
      char name[24];
      // The zero padding makes byte order equal to number order, so labels appended in this loop
      // are already in path order and need no sort.
      std::snprintf(name, sizeof name, "F%04d.ZIP", i);
      // Sizes differ from file to file, so data attached to the wrong name is noticed.
      tree_.Write(std::string("FILES/") + name, std::string(static_cast<std::size_t>(i + 1), 'x'));
      if (i % 7 == 0) {
        labels_.AppendLoaded(
            Record(std::string("C:\\FILES\\") + name, "label " + std::to_string(i)));
      }
    }
    tree_.MakeDir("FILES/DIR");
    tree_.Write("FILES/READ.ME", "read only");
    ::chmod(tree_.Path("FILES/READ.ME").c_str(), 0444);
    // The target is relative to the link's own directory.
    std::filesystem::create_symlink("F0003.ZIP", tree_.Path("FILES/LINK.ZIP"));
    std::filesystem::create_symlink("missing", tree_.Path("FILES/DANGLE"));
    labels_.LabelCursorFirst();
    Enter();
  }

  // ScanDirectory with a page shown first: `meanwhile` runs once the page
  // has been recorded.
  void ScanPageFirst(const std::function<void()>& meanwhile = {}) {
    page_.clear();
    shows_ = 0;
    ScanDirectory(screen_, dos_, labels_, view_, list_, [&] {
      ++shows_;
      windows_at_show_ = screen_.open_windows();
      tagged_at_show_ = view_.tagged_count;
      // Reading the list moves its cursor to the first entry in the middle of the scan, and the
      // rest of the scan has to cope with that.
      page_ = Entries(list_);
      // Calling an empty std::function would throw, and the default argument is empty.
      if (meanwhile) meanwhile();
    });
  }

  std::vector<EntryFacts> page_;
  int shows_ = 0;
  // This start value and the -1 below differ from the expected 0, so a callback that never runs
  // cannot pass for a good one.
  std::size_t windows_at_show_ = 1;
  std::int16_t tagged_at_show_ = -1;
};

TEST_F(PageFirstScanTest, ShowsTheFirstPageCompleteAndEndsWithAFullScansList) {
  // Fewer entries than a page, exactly a page, and many more, with labels
  // or none.
  for (const int files : {3, 14, 400, 1500}) {
    SCOPED_TRACE(files);
    std::filesystem::remove_all(tree_.Path("FILES"));
    tree_.MakeDir("FILES");
    // Without this, records of the former round would stay in the list and break its path order.
    labels_.FreeLabelList();
    MakeArea(files);
    Scan();
    const std::vector<EntryFacts> full = Entries(list_);
    // The six are ".", "..", DIR, READ.ME, LINK.ZIP and DANGLE, so a link without a target is
    // listed too. With 14 files this makes 20 entries.
    ASSERT_EQ(full.size(), static_cast<std::size_t>(files) + 6);  // ".", "..", DIR and the rest
    // Not zero, so that the check below shows the count was cleared before the page appeared.
    view_.tagged_count = 3;
    ScanPageFirst();
    EXPECT_EQ(shows_, 1);
    EXPECT_EQ(windows_at_show_, 0u);  // the notice went before the page
    EXPECT_EQ(tagged_at_show_, 0);
    const std::size_t page_size = std::min<std::size_t>(full.size(), kPageRows);
    EXPECT_EQ(page_, std::vector<EntryFacts>(full.begin(), full.begin() + page_size));
    EXPECT_EQ(Entries(list_), full);
    EXPECT_EQ(list_.cursor(), list_.LastEntry());
  }
}

// Which names are listed is settled before the page shows, while the attributes, sizes and times
// of entries beyond the page are those found afterwards.
TEST_F(PageFirstScanTest, EntriesChangedWhileThePageShowsGetTheirFactsOfThen) {
  MakeArea(1200);
  std::filesystem::create_symlink("F0950.ZIP", tree_.Path("FILES/ZLINK.ZIP"));
  ScanPageFirst([&] {
    // Past the page: one file goes, one becomes read-only, one grows, one
    // becomes a directory, and a link loses its target.
    std::filesystem::remove(tree_.Path("FILES/F0500.ZIP"));
    ::chmod(tree_.Path("FILES/F0600.ZIP").c_str(), 0444);
    tree_.Write("FILES/F0700.ZIP", std::string(5000, 'y'));
    std::filesystem::remove(tree_.Path("FILES/F0800.ZIP"));
    tree_.MakeDir("FILES/F0800.ZIP");
    std::filesystem::remove(tree_.Path("FILES/F0950.ZIP"));
    tree_.Write("FILES/NEWER.TXT", "made after the listing");
  });
  const std::vector<EntryFacts> got = Entries(list_);
  // The interrupted scan did not list this file, but a new scan would, so it goes before the two
  // are compared.
  std::filesystem::remove(tree_.Path("FILES/NEWER.TXT"));
  labels_.LabelCursorFirst();
  Scan();
  EXPECT_EQ(got, Entries(list_));
  // The 7 are the six extra entries of MakeArea and ZLINK.ZIP; the 2 are F0500.ZIP and F0950.ZIP.
  // F0800.ZIP still counts, now as a directory, and ZLINK.ZIP stays without its target.
  EXPECT_EQ(got.size(), 1200u + 7 - 2);
}

// The callback runs once even when there is nothing to list, so a caller can rely on it to draw
// the page.
TEST_F(PageFirstScanTest, ShowsAnEmptyPageForAFailedSearch) {
  tree_.MakeDir("FILES/GONE");
  Enter("GONE");
  std::filesystem::remove(tree_.Path("FILES/GONE"));
  ScanPageFirst();
  EXPECT_EQ(shows_, 1);
  EXPECT_EQ(windows_at_show_, 0u);
  EXPECT_TRUE(page_.empty());
  EXPECT_TRUE(list_.empty());
}

TEST(DirListTest, AppendsInOrderAndFreesEverything) {
  DirList list;
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.FirstEntry(), nullptr);
  for (const char* name : {"A", "B", "C"}) list.Append(DirData{0, 0, 0, name});
  EXPECT_EQ(list.cursor()->data.name, "C");
  EXPECT_EQ(list.FirstEntry()->data.name, "A");
  EXPECT_EQ(list.cursor()->data.name, "A");
  // Append adds at the end wherever the cursor stands; inserting after the cursor would give A, D,
  // B, C.
  list.Append(DirData{0, 0, 0, "D"});  // from a cursor at the start
  EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(list.LastEntry()->previous->data.name, "C");
  list.FreeDirectoryList();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.LastEntry(), nullptr);
}

// The count covers the current directory of the DOS object. SUB gives 0 because its dot entries
// are directories too.
TEST(CountFilesTest, CountsEntriesThatAreNotDirectories) {
  TempTree tree;
  tree.Write("WORK/A.7PL", "a");
  tree.Write("WORK/B.7PL", "b");
  tree.MakeDir("WORK/SUB");
  Dos dos(std::vector<DriveMapping>{{'C', tree.root()}});
  ASSERT_EQ(dos.ChangeDir("C:\\WORK"), DosError::kNone);
  EXPECT_EQ(CountFiles(dos), 2);
  ASSERT_EQ(dos.ChangeDir("C:\\WORK\\SUB"), DosError::kNone);
  EXPECT_EQ(CountFiles(dos), 0);
}

}  // namespace
}  // namespace vorrand
