// The search in two steps: names at once, facts when asked for. Once every
// entry's facts are taken, what it keeps is what FindAll gives at that time,
// also when entries change, vanish or turn into something else in between.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "dos/dos.h"
#include "support/temp_tree.h"

namespace vorrand {
namespace {

using Facts = std::tuple<std::string, std::uint8_t, std::uint32_t, std::int32_t, std::int64_t>;

Facts FactsOf(const DosDirEntry& entry) {
  return {entry.name, entry.attribute, entry.packed_time, entry.size, entry.host_size};
}

std::vector<Facts> FoundFacts(const DosSearch& search) {
  std::vector<Facts> facts;
  for (std::size_t i = 0; i < search.size(); ++i) {
    if (search.Found(i)) facts.push_back(FactsOf(search.entry(i)));
  }
  return facts;
}

std::vector<Facts> FindAllFacts(const Dos& dos, std::string_view pattern, std::uint8_t mask) {
  const DosResult<std::vector<DosDirEntry>> found = dos.FindAll(pattern, mask);
  EXPECT_TRUE(found.ok()) << pattern;
  std::vector<Facts> facts;
  for (const DosDirEntry& entry : found.value) facts.push_back(FactsOf(entry));
  return facts;
}

// The index of the entry named `name`, or size() when none is.
std::size_t IndexOf(const DosSearch& search, std::string_view name) {
  for (std::size_t i = 0; i < search.size(); ++i) {
    if (search.entry(i).name == name) return i;
  }
  return search.size();
}

// A directory of every kind of entry a file area may hold, entered as C:\AREA.
class DosSearchTest : public testing::Test {
 protected:
  DosSearchTest() {
    tree_.Write("AREA/small.txt", "12345");
    tree_.Write("AREA/EMPTY.DAT", "");
    tree_.Write("AREA/Mixed.Txt", "mixed case");
    tree_.Write("AREA/READONLY.TXT", "kept");
    ::chmod(tree_.Path("AREA/READONLY.TXT").c_str(), 0444);
    tree_.MakeDir("AREA/SUB.TXT");
    tree_.Write("AREA/bad\xF4.txt", "not UTF-8");
    std::filesystem::create_symlink("small.txt", tree_.Path("AREA/TOFILE.TXT"));
    std::filesystem::create_symlink("SUB.TXT", tree_.Path("AREA/TODIR"));
    std::filesystem::create_symlink("nowhere", tree_.Path("AREA/DANGLING.TXT"));
    for (int i = 0; i < 30; ++i) tree_.Write("AREA/F" + std::to_string(i) + ".ZIP", "zip");
    EXPECT_EQ(dos_.ChangeDriveAndDir("C:\\AREA"), DosError::kNone);
  }

  test::TempTree tree_;
  Dos dos_{std::vector<DriveMapping>{{'C', tree_.root()}}};
};

TEST_F(DosSearchTest, GivesWhatFindAllGivesOnceEveryFactIsTaken) {
  // Patterns, masks with and without directories, and a path with a drive.
  const std::tuple<const char*, std::uint8_t> searches[] = {
      {"*.*", kAttrAll},
      {"*.TXT", kAttrAll},
      {"*.TXT", kAttrReadOnly | kAttrArchive},
      {"C:\\AREA\\F1*.*", kAttrAll},
      {"C:\\*.*", kAttrAll},
      {"NOTHING.*", kAttrAll},
  };
  for (const auto& [pattern, mask] : searches) {
    SCOPED_TRACE(pattern);
    DosResult<DosSearch> search = dos_.FindNames(pattern, mask);
    ASSERT_TRUE(search.ok());
    // Some facts first, in any order, an index twice and one past the end.
    const std::size_t some[] = {search.value.size() / 2, 0, search.value.size() / 2,
                                search.value.size()};
    search.value.TakeFacts(some);
    search.value.TakeAllFacts();
    EXPECT_EQ(FoundFacts(search.value), FindAllFacts(dos_, pattern, mask));
  }
}

TEST_F(DosSearchTest, NamesComeAtOnceAndTheDotsWithTheirFacts) {
  DosResult<DosSearch> search = dos_.FindNames("*.*", kAttrAll);
  ASSERT_TRUE(search.ok());
  const DosSearch& found = search.value;
  ASSERT_GE(found.size(), 2u);
  EXPECT_EQ(found.entry(0).name, ".");
  EXPECT_EQ(found.entry(1).name, "..");
  EXPECT_TRUE(found.Found(0) && found.Found(1));
  EXPECT_EQ(found.entry(0).attribute, kAttrDirectory);
  // Every other name is there, without its facts yet.
  std::vector<std::string> names;
  for (std::size_t i = 2; i < found.size(); ++i) {
    EXPECT_FALSE(found.HasFacts(i)) << found.entry(i).name;
    EXPECT_FALSE(found.Found(i)) << found.entry(i).name;
    names.push_back(found.entry(i).name);
  }
  std::vector<std::string> expected;
  for (const Facts& facts : FindAllFacts(dos_, "*.*", kAttrAll)) {
    if (std::get<0>(facts) != "." && std::get<0>(facts) != "..") {
      expected.push_back(std::get<0>(facts));
    }
  }
  EXPECT_EQ(names, expected);
}

TEST_F(DosSearchTest, EntriesChangedBetweenTheListingAndTheirFactsGiveTheirNewFacts) {
  DosResult<DosSearch> search = dos_.FindNames("*.*", kAttrAll);
  ASSERT_TRUE(search.ok());
  DosSearch& found = search.value;
  // One entry's facts are taken before the changes: they stay as they were.
  const std::size_t early = IndexOf(found, "F3.ZIP");
  ASSERT_LT(early, found.size());
  const std::size_t early_indexes[] = {early};
  found.TakeFacts(early_indexes);
  const Facts early_facts = FactsOf(found.entry(early));

  ASSERT_EQ(::unlink(tree_.Path("AREA/F1.ZIP").c_str()), 0);     // gone
  ASSERT_EQ(::unlink(tree_.Path("AREA/small.txt").c_str()), 0);  // its link dangles
  ::chmod(tree_.Path("AREA/EMPTY.DAT").c_str(), 0444);           // read-only now
  tree_.Write("AREA/Mixed.Txt", std::string(70000, 'x'));        // grown
  ASSERT_EQ(::unlink(tree_.Path("AREA/F2.ZIP").c_str()), 0);     // a directory now
  tree_.MakeDir("AREA/F2.ZIP");
  ASSERT_EQ(::unlink(tree_.Path("AREA/F3.ZIP").c_str()), 0);  // taken before
  tree_.Write("AREA/NEW.TXT", "made after the listing");      // not listed

  found.TakeAllFacts();
  // F3.ZIP keeps the facts taken before it went; every other entry has what
  // a search gives now, but for the entry made after the listing.
  EXPECT_TRUE(found.Found(early));
  EXPECT_EQ(FactsOf(found.entry(early)), early_facts);
  EXPECT_TRUE(found.HasFacts(IndexOf(found, "F1.ZIP")));
  EXPECT_FALSE(found.Found(IndexOf(found, "F1.ZIP")));
  std::vector<Facts> got;
  for (const Facts& facts : FoundFacts(found)) {
    if (std::get<0>(facts) != "F3.ZIP") got.push_back(facts);
  }
  std::vector<Facts> now;
  for (const Facts& facts : FindAllFacts(dos_, "*.*", kAttrAll)) {
    if (std::get<0>(facts) != "NEW.TXT") now.push_back(facts);
  }
  EXPECT_EQ(got, now);

  // What the changed entries show now.
  const auto facts_of = [&](std::string_view name) { return found.entry(IndexOf(found, name)); };
  EXPECT_EQ(facts_of("TOFILE.TXT").size, 0);  // the dangling link itself
  EXPECT_NE(facts_of("EMPTY.DAT").attribute & kAttrReadOnly, 0);
  EXPECT_EQ(facts_of("MIXED.TXT").host_size, 70000);
  EXPECT_EQ(facts_of("F2.ZIP").attribute, kAttrDirectory);
}

TEST(DosSearchErrorsTest, FailsAsFindAllFails) {
  test::TempTree tree;
  tree.Write("FILE.TXT", "x");
  Dos dos({DriveMapping{'C', tree.root()}});
  for (const char* pattern : {"C:\\NOWHERE\\*.*", "C:\\FILE.TXT\\*.*", "Q:\\*.*"}) {
    SCOPED_TRACE(pattern);
    const DosResult<DosSearch> search = dos.FindNames(pattern, kAttrAll);
    EXPECT_EQ(search.error, dos.FindAll(pattern, kAttrAll).error);
    EXPECT_FALSE(search.ok());
    EXPECT_EQ(search.value.size(), 0u);
  }
  DosResult<DosSearch> empty = dos.FindNames("C:\\", kAttrAll);
  ASSERT_TRUE(empty.ok());
  empty.value.TakeAllFacts();
  EXPECT_EQ(FoundFacts(empty.value), FindAllFacts(dos, "C:\\", kAttrAll));
}

}  // namespace
}  // namespace vorrand
