/*
 * Checks the DOS file layer, class Dos, against real directories on the host. A test typically
 * sets up host files through TempTree or system calls, acts on them through DOS paths, and then
 * checks the outcome through the layer, on the host side, or both. Tests on DosTest share one
 * shape: a fresh tree_ and a Dos whose drive C is the root of that tree. The host working
 * directory belongs to the whole process and is moved by building a Dos and by changing directory
 * through it, so the order of those steps matters. ParseDriveMap and MatchesDosPattern need no Dos
 * and are checked through tables of cases.
 */
#include "dos/dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos_names.h"
#include "support/local_clock.h"
#include "support/small_disk.h"
#include "support/temp_tree.h"

namespace vorrand {
namespace {

using test::SmallDisk;
using test::TempTree;

// Keeps the order of the listing, so a test can check that order directly or sort the names first
// when it does not matter.
std::vector<std::string> Names(const std::vector<DosDirEntry>& entries) {
  std::vector<std::string> names;
  for (const DosDirEntry& entry : entries) names.push_back(entry.name);
  return names;
}

// Compares names exactly, case included, so a test sees the spelling the listing really gave. The
// pointer leads into the vector passed in and dangles once that vector is gone; nullptr means no
// such entry.
const DosDirEntry* Find(const std::vector<DosDirEntry>& entries, std::string_view name) {
  for (const DosDirEntry& entry : entries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// Resolves symbolic links, because getcwd reports a path without them and a temporary tree may
// itself lie behind a link. A path that can't be resolved comes back unchanged.
std::string RealPath(const std::string& path) {
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) != nullptr ? std::string(real) : path;
}

// An empty string stands for failure, so it can't equal the absolute path that a test expects.
std::string HostCwd() {
  char cwd[PATH_MAX];
  return ::getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) : std::string();
}

// Sets the modification time of a host file to a local date and time.
void SetLocalMtime(const std::string& path, int year, int month, int day, int hour, int minute,
                   int second) {
  // The first element is the access time, which UTIME_OMIT leaves as it is; the second is the
  // modification time, with zero nanoseconds.
  struct timespec times[2] = {{0, UTIME_OMIT},
                              {test::HostSecondsOf(year, month, day, hour, minute, second), 0}};
  // A failed ASSERT leaves this helper but not the test that called it, so the caller runs on with
  // the old time on the file.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Reads a whole DOS file through the layer.
std::string ReadAll(Dos& dos, std::string_view path) {
  // A failed open comes back as text such as "<error N>" with the numeric code, so a mismatch in a
  // test's comparison shows which DOS error occurred.
  DosResult<DosFile> file = dos.Open(path, false);
  if (!file.ok()) return "<error " + std::to_string(static_cast<int>(file.error)) + ">";
  std::string bytes;
  char buffer[256];
  for (;;) {
    const DosResult<std::size_t> got = file.value.Read(buffer);
    // A count of zero is the end of the file. A read error ends the loop in the same way, and the
    // bytes gathered so far are returned.
    if (!got.ok() || got.value == 0) break;
    // The buffer has no terminating null and may be partly filled, so the count decides how much
    // is taken. This also keeps null bytes inside the file.
    bytes.append(buffer, got.value);
  }
  return bytes;
}

// Collects lines until ReadLine succeeds without a value, which marks the end of the text. An
// empty line is a value holding "", so it is collected and does not stop the loop.
std::vector<std::string> ReadLines(Dos& dos, std::string_view path) {
  std::vector<std::string> lines;
  DosResult<DosFile> file = dos.Open(path, false);
  // ASSERT macros return without a value and so can't be used in a function that returns one,
  // hence EXPECT here.
  EXPECT_TRUE(file.ok());
  for (;;) {
    DosResult<std::optional<std::string>> line = file.value.ReadLine();
    EXPECT_TRUE(line.ok());
    if (!line.ok() || !line.value) break;
    lines.push_back(*line.value);
  }
  return lines;
}

// ---------------------------------------------------------------------------

TEST(ParseDriveMapTest, ReadsGoodMaps) {
  TempTree tree;
  tree.MakeDir("c");
  tree.MakeDir("d/cd");
  const std::string c = tree.Path("c"), d = tree.Path("d/cd");
  // Each row pairs a map string with the drives expected in the same order. Letters come out in
  // upper case, empty items between semicolons are skipped, trailing slashes are dropped and
  // doubled slashes inside a path are merged. The lone "/" of the host root stays, as dropping it
  // would leave no directory.
  const struct {
    std::string value;
    std::vector<std::pair<char, std::string>> drives;
  } cases[] = {
      {"C=" + c, {{'C', c}}},
      {"c=" + c + "/;D=" + d, {{'C', c}, {'D', d}}},
      {"d=" + d + ";;C=" + c + "//;", {{'D', d}, {'C', c}}},
      {"C=/", {{'C', "/"}}},
      {"Z=" + tree.root() + "//c", {{'Z', c}}},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.value);
    std::string problem;
    const auto drives = ParseDriveMap(entry.value.c_str(), &problem);
    ASSERT_TRUE(drives.has_value()) << problem;
    // The sizes must agree before the loop, which indexes both lists with one counter.
    ASSERT_EQ(drives->size(), entry.drives.size());
    for (std::size_t i = 0; i < drives->size(); ++i) {
      EXPECT_EQ((*drives)[i].letter, entry.drives[i].first);
      EXPECT_EQ((*drives)[i].host_dir, entry.drives[i].second);
    }
  }
}

TEST(ParseDriveMapTest, GivesDriveCOverTheRootWhenUnsetOrEmpty) {
  // The cast gives both elements of the braced list the type const char*. A bare nullptr has a
  // type of its own, and the list type could not be deduced.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    // The second argument may be null when the caller does not want a description of the problem.
    const auto drives = ParseDriveMap(value, nullptr);
    ASSERT_TRUE(drives.has_value());
    ASSERT_EQ(drives->size(), 1u);
    EXPECT_EQ((*drives)[0].letter, 'C');
    EXPECT_EQ((*drives)[0].host_dir, "/");
  }
}

TEST(ParseDriveMapTest, DescribesMalformedMaps) {
  TempTree tree;
  // Gives the "not a directory" case a path that exists but is a plain file.
  tree.Write("file", "x");
  const std::string root = tree.root();
  // The last case differs from an empty value: "" gives the default drive C, while a lone ";" was
  // meant as a map and names no drive, so it is refused.
  const std::string cases[] = {
      "C",                         // no "="
      root,                        // no letter at all
      "=" + root,                  // an empty letter
      "CD=" + root,                // two letters
      "1=" + root,                 // not a letter
      "C=",                        // no directory
      "C=relative/dir",            // not absolute
      "C=" + root + "/missing",    // does not exist
      "C=" + root + "/file",       // not a directory
      "C=" + root + ";c=" + root,  // a letter twice
      ";",                         // no drive
  };
  for (const std::string& value : cases) {
    SCOPED_TRACE(value);
    std::string problem;
    EXPECT_FALSE(ParseDriveMap(value.c_str(), &problem).has_value());
    // Searching backwards from position 0 can match at the very start only, so this tests for the
    // prefix. Together with the next check it pins the message to one line that names the
    // variable.
    EXPECT_EQ(problem.rfind("VORRAND_DRIVES: ", 0), 0u) << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos);
  }
}

// ---------------------------------------------------------------------------

class DosTest : public testing::Test {
 protected:
  // Must stay declared before dos_: members are built in the order of declaration, and dos_ needs
  // the root of a tree that already exists.
  TempTree tree_;
  // Built before the test body runs, so the files a test writes appear on the host after the drive
  // is set up, and the layer still has to find them.
  Dos dos_{{{'C', tree_.root()}}};
};

TEST_F(DosTest, ResolvesAComponentInTheHostSpellingOrAnotherCase) {
  tree_.Write("files/readme.txt", "lower");
  tree_.Write("Mixed/Notes.Txt", "mixed");
  tree_.Write("UPPER/DATA.BIN", "upper");
  // The forms without a drive letter use the current drive. The last one also lacks a leading
  // backslash and resolves from the current directory, which is still the root here.
  for (const char* path : {"C:\\FILES\\README.TXT", "c:\\files\\readme.txt", "\\Files\\ReadMe.txt",
                           "C:/FILES/README.TXT", "FILES\\README.TXT"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ReadAll(dos_, path), "lower");
  }
  EXPECT_EQ(ReadAll(dos_, "C:\\MIXED\\NOTES.TXT"), "mixed");
  EXPECT_EQ(ReadAll(dos_, "C:\\mixed\\notes.txt"), "mixed");
  EXPECT_EQ(ReadAll(dos_, "C:\\upper\\data.bin"), "upper");

  // Listings show the upper-case form whatever the host spelling is: "files" appears as FILES and
  // "Mixed" as MIXED.
  const auto entries = dos_.FindAll("C:\\*.*", kAttrAll);
  ASSERT_TRUE(entries.ok());
  EXPECT_NE(Find(entries.value, "FILES"), nullptr);
  EXPECT_NE(Find(entries.value, "MIXED"), nullptr);
  const auto mixed = dos_.FindAll("C:\\MIXED\\*.*", kAttrAll);
  ASSERT_TRUE(mixed.ok());
  EXPECT_EQ(Names(mixed.value), (std::vector<std::string>{".", "..", "NOTES.TXT"}));
}

// Folding a.txt and A.TXT to upper case would give two entries with one name and leave one of them
// out of reach. Such twins are therefore listed as the host spells them, while B.txt has no twin
// and still appears as B.TXT.
TEST_F(DosTest, HostNamesThatDifferOnlyInCaseKeepTheirSpelling) {
  tree_.Write("dup/a.txt", "lower");
  tree_.Write("dup/A.TXT", "upper");
  tree_.Write("dup/B.txt", "only");
  const auto entries = dos_.FindAll("C:\\DUP\\*.*", kAttrAll);
  ASSERT_TRUE(entries.ok());
  std::vector<std::string> names = Names(entries.value);
  // Sorting frees the check from the order of the listing. Byte order puts upper-case letters
  // before lower-case ones, so "a.txt" comes last.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A.TXT", "B.TXT", "a.txt"}));
  // An exact spelling wins over a match in another case, which is what tells the twins apart. For
  // a name without a twin, as in the last two lines, case does not matter.
  EXPECT_EQ(ReadAll(dos_, "C:\\DUP\\A.TXT"), "upper");
  EXPECT_EQ(ReadAll(dos_, "C:\\DUP\\a.txt"), "lower");
  EXPECT_EQ(ReadAll(dos_, "C:\\DUP\\B.TXT"), "only");
  EXPECT_EQ(ReadAll(dos_, "C:\\DUP\\b.TXT"), "only");
}

// The listing must give names that lead back to the file, even when the host name can't be written
// in code page 437. Characters without an equivalent become "?", and a tag of "~" and four hex
// digits goes before the extension to tell such names apart.
TEST_F(DosTest, NamesOutsideCp437ShowQuestionMarksAndStillResolve) {
  tree_.Write("odd/\xE6\x97\xA5\xE6\x9C\xAC.txt", "japanese");
  // This name loses nothing: the two UTF-8 bytes C3 A9 become the single byte 82, so it gets no
  // tag.
  tree_.Write("odd/caf\xC3\xA9.txt", "cafe");
  tree_.Write("odd/bad\xFF.txt", "bad");
  // A backslash is legal in a host name but separates directories in a DOS path, so it has to be
  // replaced as well. The escape character in the next name has no such role and is kept.
  tree_.Write("odd/back\\slash", "backslash");
  tree_.Write("odd/esc\x1B[2J", "escape");
  const auto entries = dos_.FindAll("C:\\ODD\\*.*", kAttrAll);
  ASSERT_TRUE(entries.ok());
  std::vector<std::string> names = Names(entries.value);
  std::sort(names.begin(), names.end());
  // Names that lost characters carry a tag of their host bytes.
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "??~33C9.TXT", "BACK?SLASH~FC1A",
                                             "BAD?~5C23.TXT", "CAF\x82.TXT", "ESC\x1B[2J"}));
  EXPECT_EQ(ReadAll(dos_, "C:\\ODD\\BACK?SLASH~FC1A"), "backslash");
  EXPECT_EQ(ReadAll(dos_, "C:\\ODD\\ESC\x1B[2J"), "escape");
  EXPECT_EQ(ReadAll(dos_, "C:\\ODD\\??~33C9.TXT"), "japanese");
  // The tag, like the rest of the name, is accepted in either case.
  EXPECT_EQ(ReadAll(dos_, "C:\\ODD\\bad?~5c23.txt"), "bad");
  EXPECT_EQ(ReadAll(dos_, "C:\\ODD\\CAF\x82.TXT"), "cafe");
  EXPECT_EQ(ReadAll(dos_, "C:\\ODD\\caf\x82.txt"), "cafe");
}

TEST_F(DosTest, ANameThatNamesNothingIsCreatedInTheSpellingGiven) {
  tree_.Write("files/readme.txt", "old");
  {
    // The braces end the life of the file object before the host side reads the file back.
    auto created = dos_.Create("C:\\FILES\\NEW.TXT");
    ASSERT_TRUE(created.ok());
    ASSERT_EQ(created.value.Write("new"), DosError::kNone);
  }
  EXPECT_EQ(tree_.Read("files/NEW.TXT"), "new");
  {
    auto created = dos_.Create("C:\\FILES\\CAF\x82.TXT");
    ASSERT_TRUE(created.ok());
  }
  EXPECT_TRUE(tree_.Exists("files/CAF\xC3\x89.TXT") || tree_.Exists("files/CAF\xC3\xA9.TXT"));
  // The byte 82 becomes the lower-case letter C3 A9 on the host. The name is stored as given,
  // without turning that letter into its capital.
  EXPECT_TRUE(tree_.Exists("files/CAF\xC3\xA9.TXT"));
  {
    // An existing file in another case is the same file, not a new one.
    auto created = dos_.Create("C:\\FILES\\README.TXT");
    ASSERT_TRUE(created.ok());
    ASSERT_EQ(created.value.Write("replaced"), DosError::kNone);
  }
  // Create found the existing readme.txt, replaced its contents and kept its spelling. The next
  // check makes sure that no second file appeared beside it.
  EXPECT_EQ(tree_.Read("files/readme.txt"), "replaced");
  EXPECT_FALSE(tree_.Exists("files/README.TXT"));
  ASSERT_EQ(dos_.MakeDir("C:\\FILES\\SUB"), DosError::kNone);
  EXPECT_TRUE(std::filesystem::is_directory(tree_.Path("files/SUB")));
}

TEST_F(DosTest, DotEntriesComeFirstExceptAtTheRoot) {
  tree_.Write("files/sub/x.txt", "x");
  tree_.Write("top.txt", "t");
  const auto root = dos_.FindAll("C:\\*.*", kAttrAll);
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(Find(root.value, "."), nullptr);
  EXPECT_EQ(Find(root.value, ".."), nullptr);
  // Exactly the directory "files" and the file "top.txt": the root has no dot entries to add to
  // the count.
  EXPECT_EQ(root.value.size(), 2u);

  const auto sub = dos_.FindAll("C:\\FILES\\SUB\\*.*", kAttrAll);
  ASSERT_TRUE(sub.ok());
  // Not sorted, because the order is what is being checked: the dot entries must lead.
  EXPECT_EQ(Names(sub.value), (std::vector<std::string>{".", "..", "X.TXT"}));
  EXPECT_EQ(sub.value[0].attribute & kAttrDirectory, kAttrDirectory);
  EXPECT_EQ(sub.value[1].attribute & kAttrDirectory, kAttrDirectory);
  EXPECT_EQ(sub.value[0].size, 0);

  // Without the directory bit in the mask, neither dots nor directories come.
  const auto files = dos_.FindAll("C:\\FILES\\*.*", kAttrArchive);
  ASSERT_TRUE(files.ok());
  // FILES holds just the directory SUB, so with the dot entries masked out too, nothing remains.
  // An empty result is still a success.
  EXPECT_TRUE(files.value.empty());
}

TEST_F(DosTest, DotsWorkAsInDosAndNeverClimbAboveTheRoot) {
  tree_.Write("files/sub/x.txt", "x");
  tree_.Write("files/y.txt", "y");
  // The rows run in order and each starts in the directory the previous one left, so they can't be
  // rearranged freely. From C:\FILES\SUB, ".." gives C:\FILES; "SUB\.\..\SUB" goes down, up and
  // down again; four ".." from there need just two steps to reach the root, and the others stay
  // there.
  const struct {
    const char* path;
    const char* current;
  } cases[] = {
      {"C:\\FILES\\SUB", "C:\\FILES\\SUB"},  {"..", "C:\\FILES"},
      {"SUB\\.\\..\\SUB", "C:\\FILES\\SUB"}, {"..\\..\\..\\..", "C:\\"},
      {"C:\\..\\..\\FILES", "C:\\FILES"},    {"\\", "C:\\"},
      {"files/./sub/", "C:\\FILES\\SUB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(dos_.ChangeDir(c.path), DosError::kNone);
    EXPECT_EQ(dos_.CurrentDirectory().value, c.current);
  }
  // The last row left the current directory at C:\FILES\SUB, from which these relative paths
  // start.
  EXPECT_EQ(ReadAll(dos_, "..\\Y.TXT"), "y");
  EXPECT_EQ(ReadAll(dos_, "X.TXT"), "x");
  // A drive letter without a backslash means the current directory of that drive, not its root.
  EXPECT_EQ(ReadAll(dos_, "C:X.TXT"), "x");
  EXPECT_EQ(ReadAll(dos_, "\\FILES\\..\\..\\FILES\\Y.TXT"), "y");
}

// On the host, ".." inside the link would lead to real, the parent of the link's target. The DOS
// path has to go back to FILES, the directory through which the link was entered.
TEST_F(DosTest, DotDotLeavesALinkedDirectoryTheWayItCame) {
  tree_.Write("real/inner/r.txt", "r");
  tree_.MakeDir("files");
  ASSERT_EQ(::symlink("../real/inner", tree_.Path("files/link").c_str()), 0);
  ASSERT_EQ(dos_.ChangeDir("C:\\FILES\\LINK"), DosError::kNone);
  EXPECT_EQ(dos_.CurrentDirectory().value, "C:\\FILES\\LINK");
  EXPECT_EQ(ReadAll(dos_, "R.TXT"), "r");
  // Without wildcards the last part is a pattern for one name, so this finds the ".." entry itself
  // and does not list the parent directory.
  const auto dots = dos_.FindAll("..", kAttrAll);
  ASSERT_TRUE(dots.ok());
  EXPECT_EQ(Names(dots.value), (std::vector<std::string>{".."}));
  ASSERT_EQ(dos_.ChangeDir(".."), DosError::kNone);
  EXPECT_EQ(dos_.CurrentDirectory().value, "C:\\FILES");
  // The host working directory must agree with the DOS one, which a plain chdir("..") from the
  // link's target would not achieve.
  EXPECT_EQ(HostCwd(), RealPath(tree_.Path("files")));
}

TEST(MatchesDosPatternTest, MatchesAsDosDoesWithoutCase) {
  const struct {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"BASE", "*.*", true},
      {"BASE.P01", "*.*", true},
      {".", "*.*", true},
      {"..", "*.*", true},
      {"A.B.C", "*.*", true},
      {"BASE", "BASE.*", true},
      {"BASE.P01", "BASE.*", true},
      {"BASE.7PL", "base.*", true},
      {"BASEX.P01", "BASE.*", false},
      {"BAS.P01", "BASE.*", false},
      {"BASE.X.P01", "BASE.*", true},
      {"README.TXT", "*.TXT", true},
      {"README.DOC", "*.TXT", false},
      {"README", "*.TXT", false},
      {"readme.txt", "README.TXT", true},
      {"FILE1.TXT", "FILE?.TXT", true},
      {"FILE.TXT", "FILE?.TXT", true},  // "?" takes nothing at the end of the base
      {"FILE12.TXT", "FILE?.TXT", false},
      {"BASE.P1", "BASE.P??", true},
      {"BASE.Q01", "BASE.P??", false},
      {"BASE", "BASE", true},
      {"BASE.TXT", "BASE", false},
      {"ANYTHING", "*", true},
      {"A.TXT", "", false},
      {"$$TEMP$$.DIR", "$$TEMP$$.DIR", true},
      {"ABC", "A*C", true},
      {"ABD", "A*C", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " ~ " + c.pattern);
    EXPECT_EQ(MatchesDosPattern(c.name, c.pattern), c.matches);
  }
}

TEST_F(DosTest, FindAllSelectsByPattern) {
  for (const char* name : {"p/BASE", "p/BASE.P01", "p/base.p02", "p/BASEX.P01", "p/OTHER.TXT"}) {
    tree_.Write(name, "x");
  }
  auto found = dos_.FindAll("C:\\P\\BASE.*", kAttrAll);
  ASSERT_TRUE(found.ok());
  std::vector<std::string> names = Names(found.value);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"BASE", "BASE.P01", "BASE.P02"}));

  ASSERT_EQ(dos_.ChangeDir("C:\\P"), DosError::kNone);
  found = dos_.FindAll("*.*", kAttrAll);
  ASSERT_TRUE(found.ok());
  // Five files plus "." and "..".
  EXPECT_EQ(found.value.size(), 7u);
  // A pattern may follow the drive letter directly and then searches the current directory of that
  // drive.
  found = dos_.FindAll("C:*.txt", kAttrAll);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(Names(found.value), (std::vector<std::string>{"OTHER.TXT"}));
  found = dos_.FindAll("NOTHING.*", kAttrAll);
  // A pattern that matches nothing is a success with an empty list; an error is kept for a
  // directory that does not exist.
  ASSERT_TRUE(found.ok());
  EXPECT_TRUE(found.value.empty());
}

TEST_F(DosTest, GivesAttributesSizesAndFollowsLinks) {
  tree_.Write("d/file.txt", "12345");
  tree_.Write("d/locked.txt", "abc");
  tree_.MakeDir("d/sub");
  ASSERT_EQ(::chmod(tree_.Path("d/locked.txt").c_str(), 0444), 0);
  // Link targets are relative to the directory holding the link, so "sub" here means d/sub.
  ASSERT_EQ(::symlink("sub", tree_.Path("d/linkdir").c_str()), 0);
  ASSERT_EQ(::symlink("file.txt", tree_.Path("d/linkfile").c_str()), 0);
  ASSERT_EQ(::symlink("missing", tree_.Path("d/dangling").c_str()), 0);
  const auto found = dos_.FindAll("C:\\D\\*.*", kAttrAll);
  ASSERT_TRUE(found.ok());
  // Links show the attributes and size of what they lead to: LINKFILE has the 5 bytes of file.txt
  // and not the length of the link itself. Directories have size 0.
  const struct {
    const char* name;
    std::uint8_t attribute;
    std::int32_t size;
  } cases[] = {
      {"FILE.TXT", kAttrArchive, 5}, {"LOCKED.TXT", kAttrArchive | kAttrReadOnly, 3},
      {"SUB", kAttrDirectory, 0},    {"LINKDIR", kAttrDirectory, 0},
      {"LINKFILE", kAttrArchive, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DosDirEntry* entry = Find(found.value, c.name);
    // Stops before a null pointer is used below when the entry is missing.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->attribute, c.attribute);
    EXPECT_EQ(entry->size, c.size);
  }
  EXPECT_NE(Find(found.value, "DANGLING"), nullptr);  // listed, not lost
}

// The size in a directory entry is a signed 32-bit number, so 2147483647 is the largest it can
// hold. 3 GiB is 3221225472 bytes and would turn negative if it were cut to 32 bits.
TEST_F(DosTest, CapsSizesAbove2GiB) {
  tree_.Write("big.dat", "");
  // Extending a file with truncate sets its length without writing the data, so these sizes take
  // next to no room where sparse files are supported.
  ASSERT_EQ(::truncate(tree_.Path("big.dat").c_str(), 3LL * 1024 * 1024 * 1024), 0);
  tree_.Write("edge.dat", "");
  ASSERT_EQ(::truncate(tree_.Path("edge.dat").c_str(), 2147483647LL), 0);
  const auto found = dos_.FindAll("C:\\*.DAT", kAttrAll);
  ASSERT_TRUE(found.ok());
  ASSERT_EQ(found.value.size(), 2u);
  EXPECT_EQ(Find(found.value, "BIG.DAT")->size, 2147483647);
  EXPECT_EQ(Find(found.value, "EDGE.DAT")->size, 2147483647);
  // Facts is not bound by the directory entry and gives the full size.
  EXPECT_EQ(dos_.Facts("C:\\BIG.DAT").value.size, 3LL * 1024 * 1024 * 1024);
}

TEST_F(DosTest, PacksTheLocalModificationTimeWithinTheDosRange) {
  // Seconds are stored in steps of two, so 31 becomes 30. Times before 1980 rise to its first
  // moment and those after 2107 fall to the last one that fits. In 0x00210000 the upper half is
  // the date: year 0 from 1980, month 1 shifted by 5 bits and day 1 give 0x21, and the time half
  // is zero.
  const struct {
    int year, month, day, hour, minute, second;
    std::uint32_t packed;
  } cases[] = {
      {2024, 3, 15, 13, 45, 31, PackDosClock(2024, 3, 15, 13, 45, 30)},
      {1980, 1, 1, 0, 0, 0, 0x00210000},
      {1979, 12, 31, 23, 59, 59, 0x00210000},
      {1970, 1, 2, 0, 0, 0, 0x00210000},
      {2107, 12, 31, 23, 59, 59, PackDosClock(2107, 12, 31, 23, 59, 58)},
      {2150, 6, 1, 12, 0, 0, PackDosClock(2107, 12, 31, 23, 59, 58)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year);
    tree_.Write("t.txt", "x");
    SetLocalMtime(tree_.Path("t.txt"), c.year, c.month, c.day, c.hour, c.minute, c.second);
    const auto found = dos_.FindAll("C:\\T.TXT", kAttrAll);
    ASSERT_TRUE(found.ok());
    ASSERT_EQ(found.value.size(), 1u);
    EXPECT_EQ(found.value[0].packed_time, c.packed);
  }
  // Pins the layout with all fields at their highest. The date is 127 << 9 | 12 << 5 | 31 = 0xFF9F
  // and the time is 23 << 11 | 59 << 5 | 29 = 0xBF7D, where 29 is 58 seconds halved.
  EXPECT_EQ(PackDosClock(2107, 12, 31, 23, 59, 58), 0xFF9FBF7Du);
}

TEST_F(DosTest, SetPackedTimeDatesTheFileInLocalTime) {
  tree_.Write("t.txt", "x");
  // The seconds are even, so they survive the two-second steps and the clock can be compared field
  // by field below.
  const std::uint32_t packed = PackDosClock(2001, 2, 3, 4, 5, 6);
  {
    auto file = dos_.Open("C:\\T.TXT", true);
    ASSERT_TRUE(file.ok());
    ASSERT_EQ(file.value.SetPackedTime(packed), DosError::kNone);
    ASSERT_EQ(file.value.Close(), DosError::kNone);
  }
  const auto found = dos_.FindAll("C:\\T.TXT", kAttrAll);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found.value[0].packed_time, packed);
  const DosClock clock = UnpackDosClock(packed);
  EXPECT_EQ(clock.year, 2001);
  EXPECT_EQ(clock.month, 2);
  EXPECT_EQ(clock.day, 3);
  EXPECT_EQ(clock.hour, 4);
  EXPECT_EQ(clock.minute, 5);
  EXPECT_EQ(clock.second, 6);
}

// The kernel lets root write to a file whatever its mode bits say, so an attempt and its failure
// can't be relied on. The refusal has to come from the write bits themselves, and mode 0444 has
// none.
TEST_F(DosTest, ReadOnlyFilesRefuseChangesEvenForRoot) {
  tree_.Write("ro.txt", "keep");
  ASSERT_EQ(::chmod(tree_.Path("ro.txt").c_str(), 0444), 0);
  EXPECT_EQ(dos_.Open("C:\\RO.TXT", true).error, DosError::kAccessDenied);
  EXPECT_EQ(dos_.Create("C:\\RO.TXT").error, DosError::kAccessDenied);
  EXPECT_EQ(dos_.AppendText("C:\\RO.TXT").error, DosError::kAccessDenied);
  EXPECT_EQ(dos_.BeginReplace("C:\\RO.TXT").error, DosError::kAccessDenied);
  EXPECT_EQ(dos_.Erase("C:\\RO.TXT"), DosError::kAccessDenied);
  // Reading stays allowed, but setting the time through the file counts as a change and is refused
  // too.
  auto reading = dos_.Open("C:\\RO.TXT", false);
  ASSERT_TRUE(reading.ok());
  EXPECT_EQ(reading.value.SetPackedTime(PackDosClock(2001, 1, 1, 0, 0, 0)),
            DosError::kAccessDenied);
  EXPECT_EQ(tree_.Read("ro.txt"), "keep");
  EXPECT_EQ(ReadAll(dos_, "C:\\RO.TXT"), "keep");
}

TEST_F(DosTest, PipesAreNoFilesToOpen) {
  // Opening a named pipe for reading would wait for a writer forever.
  ASSERT_EQ(::mkfifo(tree_.Path("pipe").c_str(), 0666), 0);
  EXPECT_EQ(dos_.Open("C:\\PIPE", false).error, DosError::kAccessDenied);
  EXPECT_EQ(dos_.Open("C:\\PIPE", true).error, DosError::kAccessDenied);
  EXPECT_EQ(dos_.Create("C:\\PIPE").error, DosError::kAccessDenied);
}

// A missing last name is kFileNotFound, while a missing directory on the way, or a plain file used
// as one, is kPathNotFound. Calls that expect a directory as the last name, ChangeDir and
// RemoveDir, report kPathNotFound for that name as well. Something that exists but is of the wrong
// kind, or is in the way, is kAccessDenied.
TEST_F(DosTest, ReportsDosErrorCodes) {
  tree_.Write("files/a.txt", "abc");
  tree_.Write("files/full/x", "x");
  EXPECT_EQ(dos_.Open("C:\\FILES\\MISSING.TXT", false).error, DosError::kFileNotFound);
  EXPECT_EQ(dos_.Erase("C:\\FILES\\MISSING.TXT"), DosError::kFileNotFound);
  EXPECT_EQ(dos_.Facts("C:\\FILES\\MISSING.TXT").error, DosError::kFileNotFound);
  EXPECT_EQ(dos_.Open("C:\\NODIR\\A.TXT", false).error, DosError::kPathNotFound);
  EXPECT_EQ(dos_.Open("C:\\FILES\\A.TXT\\B", false).error, DosError::kPathNotFound);
  EXPECT_EQ(dos_.Create("C:\\NODIR\\A.TXT").error, DosError::kPathNotFound);
  EXPECT_EQ(dos_.ChangeDir("C:\\NODIR"), DosError::kPathNotFound);
  EXPECT_EQ(dos_.ChangeDir("C:\\FILES\\A.TXT"), DosError::kPathNotFound);
  EXPECT_EQ(dos_.FindAll("C:\\NODIR\\*.*", kAttrAll).error, DosError::kPathNotFound);
  EXPECT_EQ(dos_.MakeDir("C:\\NODIR\\SUB"), DosError::kPathNotFound);
  EXPECT_EQ(dos_.RemoveDir("C:\\NODIR"), DosError::kPathNotFound);
  EXPECT_EQ(dos_.Open("C:\\FILES", false).error, DosError::kAccessDenied);
  EXPECT_EQ(dos_.Erase("C:\\FILES"), DosError::kAccessDenied);
  EXPECT_EQ(dos_.MakeDir("C:\\FILES"), DosError::kAccessDenied);
  EXPECT_EQ(dos_.RemoveDir("C:\\FILES\\FULL"), DosError::kAccessDenied);
  EXPECT_EQ(dos_.Open("Q:\\A.TXT", false).error, DosError::kInvalidDrive);
  EXPECT_EQ(dos_.ChangeDir("Q:\\"), DosError::kInvalidDrive);
  EXPECT_EQ(dos_.SetCurrentDrive('q'), DosError::kInvalidDrive);
  EXPECT_EQ(dos_.CurrentDirectory('Q').error, DosError::kInvalidDrive);
  EXPECT_EQ(dos_.FindAll("Q:*.*", kAttrAll).error, DosError::kInvalidDrive);
  // "*" and "?" are legal in host names, so without this refusal a wildcard would create a file
  // that DOS paths can't name. Opening one is an ordinary miss, hence the different code.
  for (const char* wild : {"C:\\FILES\\*.TXT", "C:\\FILES\\NEW?.TXT"}) {
    SCOPED_TRACE(wild);
    EXPECT_EQ(dos_.Create(wild).error, DosError::kPathNotFound);
    EXPECT_EQ(dos_.CreateNew(wild).error, DosError::kPathNotFound);
    EXPECT_EQ(dos_.AppendText(wild).error, DosError::kPathNotFound);
    EXPECT_EQ(dos_.BeginReplace(wild).error, DosError::kPathNotFound);
    EXPECT_EQ(dos_.MakeDir(wild), DosError::kPathNotFound);
    EXPECT_EQ(dos_.Open(wild, false).error, DosError::kFileNotFound);
  }
  // Shows that none of the refused calls left a file or directory behind.
  std::vector<std::string> names = Names(dos_.FindAll("C:\\FILES\\*.*", kAttrAll).value);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A.TXT", "FULL"}));
  EXPECT_EQ(dos_.CreateNew("C:\\FILES\\A.TXT").error, DosError::kFileExists);
  // The spelling does not matter: "a.txt" and "A.TXT" name the same existing file.
  EXPECT_EQ(dos_.CreateNew("C:\\FILES\\a.txt").error, DosError::kFileExists);
  EXPECT_EQ(tree_.Read("files/a.txt"), "abc");

  ASSERT_EQ(dos_.ChangeDir("C:\\FILES\\FULL"), DosError::kNone);
  // FULL is not empty either, which alone would give kAccessDenied. The check for the current
  // directory therefore takes precedence.
  EXPECT_EQ(dos_.RemoveDir("C:\\FILES\\FULL"), DosError::kCurrentDirectory);
  EXPECT_EQ(dos_.RemoveDir("."), DosError::kCurrentDirectory);
}

TEST_F(DosTest, RunningOutOfFileHandlesIsTooManyOpenFiles) {
  tree_.Write("a.txt", "a");
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit low = saved;
  // Lowers the soft limit only; the hard limit stays, so the saved value can be put back without
  // privileges. Descriptors the process already holds count towards the 64.
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<DosFile> open_files;
  DosError error = DosError::kNone;
  // The bound of 100 lies above the limit, so it is reached only if the limit has no effect, and
  // then the loop still ends.
  while (error == DosError::kNone && open_files.size() < 100) {
    DosResult<DosFile> file = dos_.Open("C:\\A.TXT", false);
    error = file.error;
    // Moving the file into the vector keeps its handle open. Otherwise it would be closed at the
    // end of each turn and the handles would not run out.
    if (file.ok()) open_files.push_back(std::move(file.value));
  }
  // Handles are released and the limit restored before the result is checked, so a failed check
  // does not leave the process short of descriptors.
  open_files.clear();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(error, DosError::kTooManyOpenFiles);
}

TEST_F(DosTest, MakesErasesAndRemoves) {
  ASSERT_EQ(dos_.MakeDir("C:\\WORK"), DosError::kNone);
  {
    auto file = dos_.CreateNew("C:\\WORK\\OUT.P01");
    ASSERT_TRUE(file.ok());
    ASSERT_EQ(file.value.WriteLine("line"), DosError::kNone);
    // "line" is 4 bytes and WriteLine adds CR and LF, which makes 6.
    EXPECT_EQ(file.value.Position().value, 6);
    EXPECT_EQ(file.value.Size().value, 6);
  }
  EXPECT_EQ(tree_.Read("WORK/OUT.P01"), "line\r\n");
  EXPECT_EQ(dos_.RemoveDir("C:\\WORK"), DosError::kAccessDenied);  // not empty
  EXPECT_EQ(dos_.Erase("C:\\work\\out.p01"), DosError::kNone);
  EXPECT_EQ(dos_.RemoveDir("C:\\WORK"), DosError::kNone);
  EXPECT_FALSE(tree_.Exists("WORK"));
}

TEST_F(DosTest, ReportsIdentityFactsAndHostPaths) {
  tree_.Write("files/readme.txt", "12345");
  const auto one = dos_.Identity("C:\\FILES\\README.TXT");
  // Another spelling and a detour through ".." lead to the same file, so both identities must be
  // equal.
  const auto two = dos_.Identity("C:\\files\\..\\FILES\\readme.txt");
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(one.value, two.value);
  EXPECT_FALSE(one.value == dos_.Identity("C:\\FILES").value);
  EXPECT_EQ(dos_.Facts("C:\\FILES\\README.TXT").value.size, 5);

  EXPECT_EQ(dos_.HostPath("C:\\FILES\\README.TXT").value, tree_.Path("files/readme.txt"));
  // A path need not exist to be translated. The part that does takes its host spelling, "files",
  // and the rest is kept as given.
  EXPECT_EQ(dos_.HostPath("C:\\FILES\\NEW\\X.TXT").value, tree_.Path("files/NEW/X.TXT"));
  EXPECT_EQ(dos_.HostPath("C:\\").value, tree_.root());
  ASSERT_EQ(dos_.ChangeDir("C:\\FILES"), DosError::kNone);
  EXPECT_EQ(dos_.HostPath("..\\FILES\\README.TXT").value, tree_.Path("files/readme.txt"));
}

TEST_F(DosTest, TheHostWorkingDirectoryFollowsTheDosCurrentDirectory) {
  tree_.Write("files/Sub/x.txt", "x");
  // Building the Dos has already moved the process to the root of the drive, before any call to
  // ChangeDir.
  EXPECT_EQ(HostCwd(), RealPath(tree_.root()));
  ASSERT_EQ(dos_.ChangeDir("C:\\FILES\\SUB"), DosError::kNone);
  EXPECT_EQ(HostCwd(), RealPath(tree_.Path("files/Sub")));
  EXPECT_EQ(dos_.CurrentDirectory().value, "C:\\FILES\\SUB");
  ASSERT_EQ(dos_.ChangeDir(".."), DosError::kNone);
  EXPECT_EQ(HostCwd(), RealPath(tree_.Path("files")));
  // A failed change must leave both directories as they were, as the next two checks confirm.
  EXPECT_EQ(dos_.ChangeDir("NOWHERE"), DosError::kPathNotFound);
  EXPECT_EQ(HostCwd(), RealPath(tree_.Path("files")));
  EXPECT_EQ(dos_.CurrentDirectory().value, "C:\\FILES");
}

TEST_F(DosTest, CurrentDirectoryGivesTheNamesTheListingShows) {
  tree_.MakeDir("files/caf\xC3\xA9");
  tree_.MakeDir("Data");
  tree_.MakeDir("DATA");
  // The second row is relative and needs the C:\FILES that the first one sets. Data and DATA
  // differ only in case, so each is reached by its exact spelling and shown with it.
  const struct {
    const char* path;
    const char* current;
  } cases[] = {
      {"c:\\files", "C:\\FILES"},
      {"Caf\x82", "C:\\FILES\\CAF\x82"},
      {"C:\\Data", "C:\\Data"},  // the two spellings of one name keep their own
      {"C:\\DATA", "C:\\DATA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(dos_.ChangeDir(c.path), DosError::kNone);
    EXPECT_EQ(dos_.CurrentDirectory().value, c.current);
  }
  EXPECT_EQ(HostCwd(), RealPath(tree_.Path("DATA")));
}

TEST(DosDrivesTest, EachDriveKeepsItsCurrentDirectory) {
  TempTree tree;
  tree.MakeDir("c/files");
  tree.MakeDir("d/Sub");
  Dos dos({{'C', tree.Path("c")}, {'D', tree.Path("d")}});
  EXPECT_EQ(dos.CurrentDrive(), 'C');
  ASSERT_EQ(dos.ChangeDir("C:\\FILES"), DosError::kNone);
  // Changing the directory of another drive is only remembered for that drive. The current drive
  // and the host working directory stay, as the next checks show.
  ASSERT_EQ(dos.ChangeDir("D:\\SUB"), DosError::kNone);
  EXPECT_EQ(dos.CurrentDrive(), 'C');
  EXPECT_EQ(HostCwd(), RealPath(tree.Path("c/files")));
  EXPECT_EQ(dos.CurrentDirectory('d').value, "D:\\SUB");
  // Switching drives moves the host to the directory remembered for D.
  ASSERT_EQ(dos.SetCurrentDrive('d'), DosError::kNone);
  EXPECT_EQ(HostCwd(), RealPath(tree.Path("d/Sub")));
  EXPECT_EQ(dos.CurrentDirectory().value, "D:\\SUB");
  EXPECT_EQ(dos.CurrentDirectory('C').value, "C:\\FILES");
  // Does both steps at once: it makes C current and replaces its remembered C:\FILES with the
  // root.
  ASSERT_EQ(dos.ChangeDriveAndDir("C:\\"), DosError::kNone);
  EXPECT_EQ(dos.CurrentDrive(), 'C');
  EXPECT_EQ(HostCwd(), RealPath(tree.Path("c")));
  // When the directory is missing, the drive must not change either; D would otherwise have become
  // current.
  EXPECT_EQ(dos.ChangeDriveAndDir("D:\\NOWHERE"), DosError::kPathNotFound);
  EXPECT_EQ(dos.CurrentDrive(), 'C');
}

TEST(DosDrivesTest, StartsOnTheDeepestDriveHoldingTheWorkingDirectory) {
  TempTree tree;
  tree.MakeDir("bbs/Files/sub");
  tree.MakeDir("bbs/other");
  // Has to come before the Dos is built, because the constructor takes the starting drive and
  // directory from the working directory.
  ASSERT_EQ(::chdir(tree.Path("bbs/Files/sub").c_str()), 0);
  // D names its directory in a roundabout way; E holds a neighbour only.
  Dos dos(
      {{'C', tree.root()}, {'D', tree.Path("bbs/Files/sub/../..")}, {'E', tree.Path("bbs/other")}});
  // C and D both contain the working directory, but D, once its ".." parts are resolved to bbs,
  // lies deeper and wins.
  EXPECT_EQ(dos.CurrentDrive(), 'D');
  EXPECT_EQ(dos.CurrentDirectory().value, "D:\\FILES\\SUB");
  // C holds the working directory too, but since it was not chosen it starts at its root.
  EXPECT_EQ(dos.CurrentDirectory('C').value, "C:\\");
  EXPECT_EQ(HostCwd(), RealPath(tree.Path("bbs/Files/sub")));
}

TEST(DosDrivesTest, StartsAtTheFirstDriveRootWhenNoDriveHoldsTheWorkingDirectory) {
  TempTree tree;
  tree.MakeDir("elsewhere");
  tree.MakeDir("c");
  tree.MakeDir("d");
  ASSERT_EQ(::chdir(tree.Path("elsewhere").c_str()), 0);
  Dos dos({{'D', tree.Path("d")}, {'C', tree.Path("c")}});
  // "First" means the order of the map and not of the alphabet: D is listed before C.
  EXPECT_EQ(dos.CurrentDrive(), 'D');
  EXPECT_EQ(dos.CurrentDirectory().value, "D:\\");
  EXPECT_EQ(HostCwd(), RealPath(tree.Path("d")));
}

TEST_F(DosTest, AppendTextWritesFromTheFirstCtrlZInTheLast128Bytes) {
  // With the mark in front, this tail puts it exactly 128 bytes from the end, the furthest place
  // still searched. One more byte, the "u" in the last case, moves it to 129, and the mark then
  // stays as ordinary data.
  const std::string tail_127(127, 't');
  // With two marks in range, the text is cut at the first, so everything from there on goes,
  // including the line end between them.
  const struct {
    const char* label;
    std::optional<std::string> before;
    std::string after;
  } cases[] = {
      {"missing", std::nullopt, "NEW\r\n"},
      {"empty", "", "NEW\r\n"},
      {"plain", "old\r\n", "old\r\nNEW\r\n"},
      {"end mark", "old\r\n\x1A", "old\r\nNEW\r\n"},
      {"two marks", "old\x1A\r\n\x1A", "oldNEW\r\n"},
      {"mark 128 from the end", "old\x1A" + tail_127, "oldNEW\r\n"},
      {"mark 129 from the end", "old\x1A" + tail_127 + "u", "old\x1A" + tail_127 + "uNEW\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ::unlink(tree_.Path("MAIL.IN").c_str());
    // No value leaves the file missing, which is a different case from "", an existing file of
    // zero bytes.
    if (c.before) tree_.Write("MAIL.IN", *c.before);
    {
      auto file = dos_.AppendText("C:\\MAIL.IN");
      ASSERT_TRUE(file.ok());
      ASSERT_EQ(file.value.WriteLine("NEW"), DosError::kNone);
      ASSERT_EQ(file.value.Close(), DosError::kNone);
    }
    EXPECT_EQ(tree_.Read("MAIL.IN"), c.after);
  }
}

TEST_F(DosTest, ReadLineFollowsTheDosTextRules) {
  const std::string x255(255, 'x');
  // 1023 lines of 4 bytes, then "xyz\r" ending the first 4096-byte read and
  // its LF starting the next one.
  std::string chunked;
  for (int i = 0; i < 1023; ++i) chunked += "ab\r\n";
  chunked += "xyz\r\nEND";
  // A CR that ends one read must wait for the next byte. If the pair were not joined across the
  // two reads, "xyz" would keep its CR or an extra empty line would follow it.
  std::vector<std::string> chunked_lines(1023, "ab");
  chunked_lines.push_back("xyz");
  chunked_lines.push_back("END");
  // A line ends at LF or CR LF, a CR elsewhere in a line is data, and Ctrl-Z ends the text even in
  // the middle of a line. Lines hold up to 255 bytes and the rest of a longer one is dropped, not
  // given as a further line. Some strings are split after \x1A because a following A or C would be
  // read as part of the hex number.
  const struct {
    const char* label;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty", "", {}},
      {"CR LF and LF", "A\r\nB\nC", {"A", "B", "C"}},
      {"final line end", "A\r\n", {"A"}},
      {"empty lines", "\r\n\n\r\n", {"", "", ""}},
      {"CR before the end", "A\r", {"A"}},
      {"lone CR inside", "A\rB\r\n", {"A\rB"}},
      {"Ctrl-Z ends the text",
       "A\r\nB\x1A"
       "C\r\nD\r\n",
       {"A", "B"}},
      {"Ctrl-Z first",
       "\x1A"
       "A\r\n",
       {}},
      {"Ctrl-Z after a line end", "A\r\n\x1A", {"A"}},
      {"255 bytes", x255 + "\r\nN", {x255, "N"}},
      {"256 bytes", x255 + "y\r\nN", {x255, "N"}},
      {"long line", x255 + std::string(5000, 'z') + "\nN\n", {x255, "N"}},
      {"long line up to Ctrl-Z",
       x255 + "zz\x1A"
              "N\n",
       {x255}},
      {"CR across reads", chunked, chunked_lines},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    tree_.Write("T.TXT", c.text);
    EXPECT_EQ(ReadLines(dos_, "C:\\T.TXT"), c.lines);
  }
}

TEST_F(DosTest, ReadLineAndReadShareTheFilePosition) {
  tree_.Write("T.TXT", "first\r\nrest");
  auto file = dos_.Open("C:\\T.TXT", false);
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file.value.ReadLine().value, std::optional<std::string>("first"));
  // "first" and its CR LF take 7 bytes. The position has to count what was handed out as lines,
  // not what may have been read ahead from the file.
  EXPECT_EQ(file.value.Position().value, 7);
  char rest[8];
  // Asks for 8 bytes with 4 left, so the count and not the buffer size gives the length.
  const DosResult<std::size_t> got = file.value.Read(rest);
  ASSERT_EQ(got.error, DosError::kNone);
  EXPECT_EQ(std::string(rest, got.value), "rest");
}

TEST_F(DosTest, BeginReplaceKeepsPermissionsAndLeavesNoTrace) {
  tree_.Write("lbl/YAPPLBL.SYS", "old");
  ASSERT_EQ(::chmod(tree_.Path("lbl/YAPPLBL.SYS").c_str(), 0640), 0);
  {
    auto replacement = dos_.BeginReplace("C:\\LBL\\YAPPLBL.SYS");
    ASSERT_TRUE(replacement.ok());
    ASSERT_EQ(replacement.value.file().Write("new contents"), DosError::kNone);
    // New contents are kept apart from the target until Commit, so a reader on the host still sees
    // the old file.
    EXPECT_EQ(tree_.Read("lbl/YAPPLBL.SYS"), "old");
    ASSERT_EQ(replacement.value.Commit(), DosError::kNone);
  }
  EXPECT_EQ(tree_.Read("lbl/YAPPLBL.SYS"), "new contents");
  struct stat st;
  ASSERT_EQ(::stat(tree_.Path("lbl/YAPPLBL.SYS").c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions, including the
  // set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The listing would show any helper file left in the directory.
  const auto left = dos_.FindAll("C:\\LBL\\*.*", kAttrAll);
  EXPECT_EQ(Names(left.value), (std::vector<std::string>{".", "..", "YAPPLBL.SYS"}));

  // Abandoned, explicitly or by going out of scope: the target is untouched.
  {
    auto replacement = dos_.BeginReplace("C:\\LBL\\YAPPLBL.SYS");
    ASSERT_TRUE(replacement.ok());
    ASSERT_EQ(replacement.value.file().Write("half"), DosError::kNone);
    replacement.value.Abandon();
  }
  {
    auto replacement = dos_.BeginReplace("C:\\LBL\\YAPPLBL.SYS");
    ASSERT_TRUE(replacement.ok());
    ASSERT_EQ(replacement.value.file().Write("half"), DosError::kNone);
  }
  EXPECT_EQ(tree_.Read("lbl/YAPPLBL.SYS"), "new contents");
  EXPECT_EQ(Names(dos_.FindAll("C:\\LBL\\*.*", kAttrAll).value),
            (std::vector<std::string>{".", "..", "YAPPLBL.SYS"}));
}

TEST_F(DosTest, BeginReplaceKeepsTheOwnerWhenRunAsRoot) {
  // Skipped before any file is made, since chown to a foreign owner fails for ordinary users.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
  tree_.Write("lbl/YAPPLBL.SYS", "old");
  // A file that root creates belongs to root, so the replacement has to take over the owner and
  // group of the file it replaces.
  ASSERT_EQ(::chown(tree_.Path("lbl/YAPPLBL.SYS").c_str(), 4321, 4322), 0);
  {
    auto replacement = dos_.BeginReplace("C:\\LBL\\YAPPLBL.SYS");
    ASSERT_TRUE(replacement.ok());
    ASSERT_EQ(replacement.value.file().Write("new"), DosError::kNone);
    ASSERT_EQ(replacement.value.Commit(), DosError::kNone);
  }
  struct stat st;
  ASSERT_EQ(::stat(tree_.Path("lbl/YAPPLBL.SYS").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
  EXPECT_EQ(tree_.Read("lbl/YAPPLBL.SYS"), "new");
}

TEST_F(DosTest, BeginReplaceCreatesAMissingFileAndKeepsALinkALink) {
  tree_.Write("real/data.sys", "old");
  tree_.MakeDir("lbl");
  ASSERT_EQ(::symlink("../real/data.sys", tree_.Path("lbl/LINK.SYS").c_str()), 0);
  {
    auto replacement = dos_.BeginReplace("C:\\LBL\\LINK.SYS");
    ASSERT_TRUE(replacement.ok());
    ASSERT_EQ(replacement.value.file().Write("through the link"), DosError::kNone);
    ASSERT_EQ(replacement.value.Commit(), DosError::kNone);
  }
  struct stat st;
  // lstat looks at the link itself, where stat would follow it and always see a plain file.
  // Putting the new file in the place of the link would cut it off from real/data.sys.
  ASSERT_EQ(::lstat(tree_.Path("lbl/LINK.SYS").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(tree_.Read("real/data.sys"), "through the link");
  {
    // With no old file there is nothing to take permissions from, and Commit simply creates the
    // target. Its directory must exist, though, as the last check shows.
    auto replacement = dos_.BeginReplace("C:\\LBL\\FRESH.SYS");
    ASSERT_TRUE(replacement.ok());
    ASSERT_EQ(replacement.value.file().Write("fresh"), DosError::kNone);
    ASSERT_EQ(replacement.value.Commit(), DosError::kNone);
  }
  EXPECT_EQ(tree_.Read("lbl/FRESH.SYS"), "fresh");
  EXPECT_EQ(dos_.BeginReplace("C:\\NODIR\\FRESH.SYS").error, DosError::kPathNotFound);
}

TEST(DosEnvTest, GivesEnvironmentEntriesInCp437) {
  // The final 1 overwrites a value the variable may already have. The value is set in UTF-8, and
  // GetEnv has to return the same letter as the one byte 82.
  ASSERT_EQ(::setenv("VORRAND_TEST_ENTRY", "C:\\caf\xC3\xA9", 1), 0);
  ::unsetenv("VORRAND_TEST_MISSING");
  TempTree tree;
  Dos dos({{'C', tree.root()}});
  EXPECT_EQ(dos.GetEnv("VORRAND_TEST_ENTRY"), std::optional<std::string>("C:\\caf\x82"));
  // An unset variable gives no value, which keeps it apart from one that is set to an empty
  // string.
  EXPECT_EQ(dos.GetEnv("VORRAND_TEST_MISSING"), std::nullopt);
}

TEST(DosClockTest, NowIsTheLocalTime) {
  // Taken before the other readings, so it is a lower bound for HostNowNs further down.
  const time_t before = std::time(nullptr);
  const TimeStamp local_before = test::HostLocalStamp();
  const DosClock clock = Dos::Now();
  const TimeStamp local_after = test::HostLocalStamp();
  // Date, hours, minutes and seconds: the local wall-clock between the readings.
  const TimeStamp now = test::HostStampOf(
      {clock.year, clock.month, clock.day, clock.hour, clock.minute, clock.second});
  EXPECT_GE(now, local_before);
  EXPECT_LE(now, local_after);
  EXPECT_LT(clock.hundredths, 100);
  const std::int64_t now_ns = Dos::HostNowNs();
  // The division drops the fraction of a second, because std::time counts whole seconds.
  EXPECT_GE(now_ns / 1'000'000'000, static_cast<std::int64_t>(before));
}

// A small tmpfs mounted inside a temporary tree, where writes run out of room.
class FullDiskTest : public testing::Test {
 protected:
  void SetUp() override {
    tree_.MakeDir("small");
    // Mounting may not be possible where the tests run. Skipping in SetUp also keeps the test body
    // from running, so the tests can rely on the mount.
    if (!disk_.Mount(tree_.Path("small"), 64)) GTEST_SKIP() << disk_.problem();
  }
  TempTree tree_;
  // Declared after tree_ and therefore destroyed first, while the tree with the mount point still
  // exists.
  SmallDisk disk_;
};

TEST_F(FullDiskTest, AWriteThatDoesNotFitIsDiskFull) {
  Dos dos({{'C', tree_.root()}});
  auto file = dos.Create("C:\\SMALL\\BIG.DAT");
  ASSERT_TRUE(file.ok());
  const std::string block(16 * 1024, 'b');
  DosError error = DosError::kNone;
  // Stops at the first error, so the code checked below is the one from the write that did not
  // fit. The 16 blocks come to 256 KiB at most.
  for (int i = 0; i < 16 && error == DosError::kNone; ++i) error = file.value.Write(block);
  EXPECT_EQ(error, DosError::kDiskFull);
}

TEST_F(FullDiskTest, AFailedReplacementLeavesTheTargetIntact) {
  // Written while the disk still has room, so the target is complete before the replacement fills
  // it up.
  tree_.Write("small/YAPPLBL.SYS", "the labels");
  Dos dos({{'C', tree_.root()}});
  {
    auto replacement = dos.BeginReplace("C:\\SMALL\\YAPPLBL.SYS");
    ASSERT_TRUE(replacement.ok());
    const std::string block(16 * 1024, 'r');
    DosError error = DosError::kNone;
    for (int i = 0; i < 16 && error == DosError::kNone; ++i) {
      error = replacement.value.file().Write(block);
    }
    EXPECT_EQ(error, DosError::kDiskFull);
    // Even when the caller goes on to commit, the half-written file never
    // takes the target's place.
    EXPECT_EQ(replacement.value.Commit(), DosError::kDiskFull);
  }
  EXPECT_EQ(tree_.Read("small/YAPPLBL.SYS"), "the labels");
  // The unfinished replacement must be gone as well, or it would go on taking up the room on the
  // full disk.
  EXPECT_EQ(Names(dos.FindAll("C:\\SMALL\\*.*", kAttrAll).value),
            (std::vector<std::string>{".", "..", "YAPPLBL.SYS"}));
}

}  // namespace
}  // namespace vorrand
