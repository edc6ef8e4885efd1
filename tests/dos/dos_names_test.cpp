// One host file behind every DOS name: host names whose DOS spellings collide
// get names of their own, the same whatever the order of the listing, and
// every operation on such a name reaches that entry's file. And the pattern
// matcher over names that hold wildcard characters themselves.

#include "dos/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "support/temp_tree.h"

namespace vorrand {
namespace {

using test::TempTree;

// Keyed by host name, so two results compare equal whatever order the entries came in. Host names
// must be distinct, or a later one would overwrite an earlier one here.
std::map<std::string, std::string> NameMap(std::vector<std::string> hosts) {
  std::map<std::string, std::string> names;
  for (const NamedEntry& entry : NameEntries(std::move(hosts))) {
    names[entry.host_name] = entry.dos_name;
  }
  return names;
}

TEST(NameEntriesTest, CollidingNamesGetDistinctNamesWhateverTheOrder) {
  const struct {
    const char* what;
    // Serves twice: the keys are the directory given to NameEntries, the values the names it must
    // give. Within one case, each host name therefore appears once.
    std::map<std::string, std::string> names;  // host name -> DOS name
  } cases[] = {
      {"alone, a lost byte shows as '?' and the name is tagged",
       {{"bad\xF4.txt", "BAD?~6795.TXT"}}},
      {"a '?' of the host name is no lost character",
       {{"bad?.txt", "BAD?.TXT"}, {"bad\xF4.txt", "BAD?~6795.TXT"}}},
      {"a control code against its glyph",
       {{"esc\x1B", "ESC\x1B~C05E"}, {"esc\xE2\x86\x90", "esc\x1B"}}},
      {"bytes that are not UTF-8",
       {{"bad\xF4.txt", "BAD?~6795.TXT"}, {"bad\x8A.txt", "BAD?~2026.TXT"}}},
      {"characters without a CP437 code",
       {{"\xE2\x82\xAC.txt", "?~234D.TXT"}, {"\xE2\x9C\x93.txt", "?~3C07.TXT"}}},
      {"a backslash against a question mark", {{"a\\b", "A?B~062A"}, {"a?b", "A?B"}}},
      {"case only: the host spellings", {{"a.txt", "a.txt"}, {"A.TXT", "A.TXT"}}},
      {"names that are their own DOS names stay so",
       {{"A.TXT", "A.TXT"}, {"B?", "B?"}, {"BAD?~2026.TXT", "BAD?~2026.TXT"}, {"-", "-"}}},
      {"one name in lower case among them",
       {{"A.TXT", "A.TXT"}, {"B.TXT", "B.TXT"}, {"a.txt", "a.txt"}, {"c.txt", "C.TXT"}}},
      {"a tag that another file shows moves on",
       {{"bad\xF4.txt", "BAD?~6795.TXT"},
        {"bad\x8A.txt", "BAD?~2027.TXT"},
        {"BAD?~2026.TXT", "BAD?~2026.TXT"}}},
      {"lost bytes in both cases",
       {{"bad\xFF", "BAD?~4526"}, {"BAD\xFE", "BAD?~F4EA"}, {"Bad\xFD", "BAD?~85FB"}}},
      {"names without a dot or with several", {{".x\xF4", "~8160.X?"}, {".x\x8A", "~A51E.X?"}}},
      {"several dots", {{"a.tar\xF4.gz", "A.TAR?~E695.GZ"}, {"a.tar\x8A.gz", "A.TAR?~1A0A.GZ"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> hosts;
    for (const auto& [host, dos] : c.names) hosts.push_back(host);
    // next_permutation returns false after the last order in sorting sequence, so only a sorted
    // start runs through every order: 6 for three names, 24 for four.
    std::sort(hosts.begin(), hosts.end());
    do {
      EXPECT_EQ(NameMap(hosts), c.names);
    } while (std::next_permutation(hosts.begin(), hosts.end()));
  }
}

TEST(NameEntriesTest, EveryNameOfALargeDirectoryLeadsBackToOneHostName) {
  // Many lost characters per name, tags of names that themselves look tagged,
  // and plain names in the way of the tags.
  std::vector<std::string> hosts;
  // The first kind of name repeats after 192 rounds, the least common multiple of 64 and 3, so 300
  // rounds give 192 different ones. The second kind ends in i and never repeats; its three leading
  // bytes form one valid UTF-8 character.
  for (int i = 0; i < 300; ++i) {
    hosts.push_back("x" + std::string(1, static_cast<char>(0x80 + i % 64)) + std::to_string(i % 3));
    hosts.push_back("\xE2\x82" + std::string(1, static_cast<char>(0x80 + i % 64)) + "~" +
                    std::to_string(i));
  }
  // Adds, as a host name, the DOS name that the i = 0 name gets when alone, so that its usual tag
  // is already taken. The literal is split because a hex escape takes in every hex digit after it,
  // and would swallow the 0.
  for (const NamedEntry& entry : NameEntries({"x\x80"
                                              "0"}))
    hosts.push_back(entry.dos_name);
  std::sort(hosts.begin(), hosts.end());
  // A directory can't hold one name twice, so the repeats must go before naming; unique drops only
  // neighbours, hence the sort first.
  hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
  const std::vector<NamedEntry> named = NameEntries(hosts);
  std::set<std::string> seen;
  for (const NamedEntry& entry : named) {
    // insert gives false in second when the name was already there, which means two host names
    // share one DOS name.
    EXPECT_TRUE(seen.insert(entry.dos_name).second) << entry.dos_name;
    const NamedEntry* found = FindDosName(named, entry.dos_name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->host_name, entry.host_name);
  }
  std::reverse(hosts.begin(), hosts.end());
  const std::vector<NamedEntry> reversed = NameEntries(hosts);
  for (std::size_t i = 0; i < reversed.size(); ++i) {
    // Entries come back in the order of their host names, so entry i of the reversed run is the
    // same file as entry size - 1 - i of the first.
    EXPECT_EQ(reversed[i].dos_name, named[named.size() - 1 - i].dos_name);
  }
}

class CollidingNamesTest : public testing::Test {
 protected:
  TempTree tree_;
  // Declared after tree_, because members are initialized in order of declaration and this one
  // needs the tree's root.
  Dos dos_{{{'C', tree_.root()}}};

  // Sorted by byte value, not in search order, so expected lists must be written that way: "*"
  // before ".", "." before "?", and "?" before letters.
  std::vector<std::string> Listed(std::string_view pattern) {
    const auto found = dos_.FindAll(pattern, kAttrAll);
    EXPECT_TRUE(found.ok());
    std::vector<std::string> names;
    for (const DosDirEntry& entry : found.value) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
  }
  // A file that can't be opened gives its DosError number as text, so one string comparison covers
  // both outcomes. At most 64 bytes are read, and the count sets the length because the buffer has
  // no terminator.
  std::string Read(std::string_view path) {
    DosResult<DosFile> file = dos_.Open(path, false);
    if (!file.ok()) return "<error " + std::to_string(static_cast<int>(file.error)) + ">";
    char buffer[64];
    const DosResult<std::size_t> got = file.value.Read(buffer);
    return std::string(buffer, got.ok() ? got.value : 0);
  }
};

TEST_F(CollidingNamesTest, EachNameReadsAndErasesItsOwnFile) {
  tree_.Write("d/bad\xF4.txt", "first");
  tree_.Write("d/bad\x8A.txt", "second");
  tree_.Write("d/a\\b", "backslash");
  tree_.Write("d/a?b", "question");
  tree_.Write("d/\xE2\x82\xAC.txt", "euro");
  tree_.Write("d/\xE2\x9C\x93.txt", "check");
  tree_.MakeDir("d/sub\xF4");
  tree_.Write("d/sub\x8A/inner.txt", "inner");
  EXPECT_EQ(Listed("C:\\D\\*.*"),
            (std::vector<std::string>{".", "..", "?~234D.TXT", "?~3C07.TXT", "A?B", "A?B~062A",
                                      "BAD?~2026.TXT", "BAD?~6795.TXT", "SUB?~AD16", "SUB?~DB69"}));
  EXPECT_EQ(Read("C:\\D\\BAD?~6795.TXT"), "first");
  // Lower case in the DOS spelling still reaches the tagged entry.
  EXPECT_EQ(Read("C:\\D\\bad?~2026.txt"), "second");
  EXPECT_EQ(Read("C:\\D\\A?B~062A"), "backslash");
  EXPECT_EQ(Read("C:\\D\\A?B"), "question");
  EXPECT_EQ(Read("C:\\D\\?~234D.TXT"), "euro");
  EXPECT_EQ(Read("C:\\D\\?~3C07.TXT"), "check");
  // A tagged name must also work as a directory in the middle of a path, not just as the last
  // part.
  EXPECT_EQ(Read("C:\\D\\SUB?~DB69\\INNER.TXT"), "inner");
  // The untagged spelling names neither file.
  EXPECT_EQ(Read("C:\\D\\BAD?.TXT"), "<error 2>");
  ASSERT_EQ(dos_.ChangeDir("C:\\D\\SUB?~DB69"), DosError::kNone);
  EXPECT_EQ(dos_.CurrentDirectory().value, "C:\\D\\SUB?~DB69");

  // The "?" here is part of the name, not a wildcard: only the file with this tag may go, and its
  // neighbour must keep its contents.
  ASSERT_EQ(dos_.Erase("C:\\D\\BAD?~2026.TXT"), DosError::kNone);
  EXPECT_FALSE(tree_.Exists("d/bad\x8A.txt"));
  EXPECT_EQ(tree_.Read("d/bad\xF4.txt"), "first");
  // Alone now, the other file keeps its name.
  EXPECT_EQ(Listed("C:\\D\\BAD*.*"), (std::vector<std::string>{"BAD?~6795.TXT"}));
  ASSERT_EQ(dos_.Erase("C:\\D\\A?B~062A"), DosError::kNone);
  EXPECT_FALSE(tree_.Exists("d/a\\b"));
  EXPECT_EQ(tree_.Read("d/a?b"), "question");
}

// A host file already spelled BAD?~2026.TXT keeps that name, so the file whose tag would be 2026
// takes 2027. The file tagged 6795 isn't affected.
TEST_F(CollidingNamesTest, ATagInTheWayOfAnotherFileMovesOn) {
  tree_.Write("d/bad\xF4.txt", "first");
  tree_.Write("d/bad\x8A.txt", "second");
  tree_.Write("d/BAD?~2026.TXT", "plain");
  EXPECT_EQ(Listed("C:\\D\\*.*"), (std::vector<std::string>{".", "..", "BAD?~2026.TXT",
                                                            "BAD?~2027.TXT", "BAD?~6795.TXT"}));
  EXPECT_EQ(Read("C:\\D\\BAD?~2026.TXT"), "plain");
  EXPECT_EQ(Read("C:\\D\\BAD?~2027.TXT"), "second");
  EXPECT_EQ(Read("C:\\D\\BAD?~6795.TXT"), "first");
  // The same lookup made directly on the host directory must agree with the listing about the
  // moved tag.
  const DosNameLookup lookup = FindDosNameIn(tree_.Path("d"), "BAD?~2027.TXT");
  ASSERT_TRUE(lookup.entry);
  EXPECT_EQ(lookup.entry->host_name, "bad\x8A.txt");
}

// Only the pattern's wildcards have meaning. A "*" may have to try again further on: for "AAB"
// against "*AB", taking nothing fails at the second A, and taking one A succeeds. In "AB" against
// "A?B" the "?" uses up the B, leaving none for the pattern's last letter.
TEST(MatchesDosPatternTest, WildcardsInTheNameAreOrdinaryCharacters) {
  const struct {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"*STAR.TXT", "*.*", true},
      {"*STAR.TXT", "*.TXT", true},
      {"*STAR.TXT", "*STAR.TXT", true},
      {"*STAR.TXT", "?STAR.TXT", true},
      {"XSTAR.TXT", "*STAR.TXT", true},
      {"*STAR.TXT", "STAR.TXT", false},
      {"*", "**", true},
      {"*", "*", true},
      {"**", "*", true},
      {"*AB", "*B", true},
      {"*AB", "*AB", true},
      {"*AB", "*C", false},
      {"X*B", "X*B", true},
      {"XAB", "X*B", true},
      {"X*AB", "X*B", true},
      {"AAB", "*AB", true},
      {"ABAB", "*AB", true},
      {"ABA", "*AB", false},
      {"MISSISSIPPI", "M*ISS*PI", true},
      {"MISSISSIPPI", "M*ISS*PX", false},
      {"?", "*", true},
      {"A?", "A?", true},
      {"A", "A?", true},  // "?" takes none at the end of the base
      {"A.T", "A?.T?", true},
      {"AB", "A?B", false},  // but one in the middle
      {"WHAT?.TXT", "WHAT*.*", true},
      {"BASE.*", "BASE.*", true},
      {"BASE*.X", "BASE.*", false},
      {"A*.B*", "*.*", true},
  };
  for (const auto& c : cases) {
    // Names the failing pair, since the loop checks every row on the same source line.
    SCOPED_TRACE(std::string(c.name) + " ~ " + c.pattern);
    EXPECT_EQ(MatchesDosPattern(c.name, c.pattern), c.matches);
  }
}

TEST_F(CollidingNamesTest, ANameHoldingAStarIsListed) {
  tree_.Write("s/*STAR.TXT", "star");
  tree_.Write("s/plain.txt", "plain");
  EXPECT_EQ(Listed("C:\\S\\*.*"), (std::vector<std::string>{"*STAR.TXT", ".", "..", "PLAIN.TXT"}));
  EXPECT_EQ(Listed("C:\\S\\*.TXT"), (std::vector<std::string>{"*STAR.TXT", "PLAIN.TXT"}));
  // Opening takes the star literally too, so a name copied from the listing leads to its file.
  EXPECT_EQ(Read("C:\\S\\*STAR.TXT"), "star");
}

}  // namespace
}  // namespace vorrand
