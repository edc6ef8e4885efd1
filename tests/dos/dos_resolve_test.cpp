// Resolving a DOS name to its host entry: each name that the directory's
// search shows leads back to its own entry, and a name in another case to
// the entry that the search's names pick, whether the layer finds it by
// asking the host for the name's spellings (short names) or by listing the
// directory (names of many letters, names the host spells otherwise), in a
// command that keeps listings or not.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "support/temp_tree.h"

namespace vorrand {
namespace {

using test::TempTree;

// What the file `path` holds, or "(none)".
std::string Contents(Dos& dos, const std::string& path) {
  DosResult<DosFile> file = dos.Open(path, false);
  if (!file.ok()) return "(none)";
  std::string bytes(256, '\0');
  const DosResult<std::size_t> got = file.value.Read(bytes);
  bytes.resize(got.ok() ? got.value : 0);
  return bytes;
}

class DosResolveTest : public testing::TestWithParam<int> {};

// The names below in a directory of a few entries, and among 3,000 others.
TEST_P(DosResolveTest, EveryNameLeadsToTheEntryTheSearchShows) {
  TempTree tree;
  for (int i = 0; i < GetParam(); ++i) tree.Write("AREA/F" + std::to_string(i) + ".X", "");
  // Each file holds its host name.
  const std::vector<std::string> host_names = {
      "Ab.Zip",           "aB.zip",           "AB.zip",           // one name in three spellings
      "x1.dat",           "Readme.Txt",       "q-1_2.z",          // one spelling each
      "ReadMeFirst.Text", "READMEFIRST.text",                     // many letters
      "bad\xF4.txt",      "BAD?.TXT",         "caf\xC3\xA9.txt",  // spelled otherwise on the host
  };
  for (const std::string& name : host_names) tree.Write("AREA/" + name, name);
  tree.MakeDir("AREA/Sub");

  struct Lookup {
    const char* name;
    const char* expected;  // the contents of the file it names
  };
  const Lookup lookups[] = {
      // In another case: of the spellings that keep their names, the first
      // in host byte order.
      {"AB.ZIP", "AB.zip"},
      {"ab.zip", "AB.zip"},
      {"X1.DAT", "x1.dat"},
      {"README.TXT", "Readme.Txt"},
      {"readme.txt", "Readme.Txt"},
      {"Q-1_2.Z", "q-1_2.z"},
      {"READMEFIRST.TEXT", "READMEFIRST.text"},
      {"CAF\x82.TXT", "caf\xC3\xA9.txt"},
      // Names of nothing.
      {"NEW.DAT", "(none)"},
      {"AB.ZI", "(none)"},
      {"BAD.TXT", "(none)"},
  };
  for (const bool keeping : {false, true}) {
    SCOPED_TRACE(keeping ? "listings kept" : "listings not kept");
    Dos dos({DriveMapping{'C', tree.root()}});
    std::optional<DosListingScope> listings;
    if (keeping) listings.emplace(dos);

    const DosResult<std::vector<DosDirEntry>> entries = dos.FindAll("C:\\AREA\\*.*", kAttrAll);
    ASSERT_TRUE(entries.ok());
    std::vector<std::string> reached;
    for (const DosDirEntry& entry : entries.value) {
      if (entry.name == "." || entry.name == ".." || entry.name == "SUB") continue;
      if (entry.name.size() > 2 && entry.name.substr(entry.name.size() - 2) == ".X") continue;
      SCOPED_TRACE(entry.name);
      reached.push_back(Contents(dos, "C:\\AREA\\" + entry.name));
    }
    std::sort(reached.begin(), reached.end());
    std::vector<std::string> all = host_names;
    std::sort(all.begin(), all.end());
    EXPECT_EQ(reached, all);  // one file for each row

    for (const Lookup& lookup : lookups) {
      SCOPED_TRACE(lookup.name);
      EXPECT_EQ(Contents(dos, std::string("C:\\AREA\\") + lookup.name), lookup.expected);
    }
    EXPECT_EQ(dos.ChangeDir("C:\\AREA\\SUB"), DosError::kNone);
    EXPECT_EQ(dos.ChangeDir("C:\\AREA\\sub"), DosError::kNone);
  }
}

INSTANTIATE_TEST_SUITE_P(Crowds, DosResolveTest, testing::Values(0, 3'000));

}  // namespace
}  // namespace vorrand
