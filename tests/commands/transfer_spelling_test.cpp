// Copies and moves as the host sees them: a new file takes its source's host
// spelling, a move within one file system is a rename whose file gets the
// time of the move, a move to another file system copies and erases, and a
// copy into a directory that holds the name in another case overwrites that
// file as before.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/command_fixture.h"
#include "commands/file_commands.h"
#include "support/small_disk.h"

namespace vorrand::test {
namespace {

namespace fs = std::filesystem;

class TransferSpellingTest : public CommandFixture {
 protected:
  // The host names in directory `relative` of the tree, sorted.
  std::vector<std::string> HostNames(const std::string& relative) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tree_.Path(relative))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  struct stat Stat(const std::string& relative) {
    struct stat st {};
    EXPECT_EQ(::stat(tree_.Path(relative).c_str(), &st), 0) << relative;
    return st;
  }
  // Sets a file's time to a day long past.
  void MakeOld(const std::string& relative) {
    fs::last_write_time(tree_.Path(relative),
                        fs::file_time_type::clock::now() - std::chrono::hours(24 * 300));
  }
};

TEST_F(TransferSpellingTest, CopiesAndMovesKeepTheSourcesHostSpelling) {
  tree_.Write("FILES/keps.zip", "keps");
  tree_.Write("FILES/Mixed.Txt", "mixed");
  tree_.Write("FILES/UPPER.DAT", "upper");
  tree_.MakeDir("UP");
  tree_.MakeDir("MOVED");
  Browse({MakeRecord("C:\\FILES\\KEPS.ZIP", "Keplerian elements")});
  Tag({"KEPS.ZIP", "MIXED.TXT", "UPPER.DAT"});

  Copy("C:\\UP\\");
  EXPECT_EQ(HostNames("UP"), (std::vector<std::string>{"Mixed.Txt", "UPPER.DAT", "keps.zip"}));
  EXPECT_EQ(tree_.Read("UP/keps.zip"), "keps");
  // The DOS names and the records are those of before.
  EXPECT_EQ(Paths(), (std::vector<std::string>{"C:\\FILES\\KEPS.ZIP", "C:\\UP\\KEPS.ZIP"}));
  const auto found = dos_.FindAll("C:\\UP\\*.*", kAttrAll);
  ASSERT_TRUE(found.ok());
  std::vector<std::string> shown;
  for (const DosDirEntry& entry : found.value) shown.push_back(entry.name);
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{".", "..", "KEPS.ZIP", "MIXED.TXT", "UPPER.DAT"}));

  view_.tagged_count = 0;
  Rescan();
  Tag({"KEPS.ZIP", "MIXED.TXT"});
  Move("C:\\MOVED\\");
  EXPECT_EQ(HostNames("MOVED"), (std::vector<std::string>{"Mixed.Txt", "keps.zip"}));
  EXPECT_EQ(HostNames("FILES"), (std::vector<std::string>{"UPPER.DAT"}));
  EXPECT_EQ(Paths(), (std::vector<std::string>{"C:\\MOVED\\KEPS.ZIP", "C:\\UP\\KEPS.ZIP"}));
}

TEST_F(TransferSpellingTest, ACopyOverwritesTheNameThatExistsInAnotherCase) {
  tree_.Write("FILES/keps.zip", "new");
  tree_.Write("UP/Keps.Zip", "old and longer");
  // A large destination, listed once for the whole command.
  for (int i = 0; i < 300; ++i) tree_.Write("UP/f" + std::to_string(i) + ".dat", "");
  Browse({});
  PointAt("KEPS.ZIP");
  Copy("C:\\UP\\");
  EXPECT_EQ(tree_.Read("UP/Keps.Zip"), "new");
  EXPECT_FALSE(tree_.Exists("UP/keps.zip"));
}

TEST_F(TransferSpellingTest, AMoveWithinOneFileSystemRenamesAndTakesTheTimeOfTheMove) {
  tree_.Write("FILES/big.dat", std::string(300'000, 'b'));
  tree_.MakeDir("UP");
  MakeOld("FILES/big.dat");
  const struct stat before = Stat("FILES/big.dat");
  Browse({MakeRecord("C:\\FILES\\BIG.DAT", "big", 5)});
  PointAt("BIG.DAT");

  const auto start = fs::file_time_type::clock::now() - std::chrono::seconds(2);
  Move("C:\\UP\\");
  EXPECT_FALSE(tree_.Exists("FILES/big.dat"));
  const struct stat after = Stat("UP/big.dat");
  EXPECT_EQ(after.st_ino, before.st_ino) << "renamed, not copied";
  EXPECT_GE(fs::last_write_time(tree_.Path("UP/big.dat")), start);
  EXPECT_EQ(tree_.Read("UP/big.dat"), std::string(300'000, 'b'));
  EXPECT_EQ(Paths(), (std::vector<std::string>{"C:\\UP\\BIG.DAT"}));
  EXPECT_TRUE(view_.dirty);
}

TEST_F(TransferSpellingTest, AMoveThatARenameCannotDoCopiesAndErases) {
  // A file of two host names and a symbolic link are copied and erased, as
  // a rename would leave the other name sharing the moved file, or move the
  // link itself.
  tree_.Write("FILES/two.dat", "two names");
  ASSERT_EQ(::link(tree_.Path("FILES/two.dat").c_str(), tree_.Path("other.dat").c_str()), 0);
  tree_.Write("target.dat", "pointed at");
  fs::create_symlink(tree_.Path("target.dat"), tree_.Path("FILES/link.dat"));
  tree_.MakeDir("UP");
  Browse({});
  Tag({"TWO.DAT", "LINK.DAT"});
  const struct stat before = Stat("FILES/two.dat");

  Move("C:\\UP\\");
  EXPECT_NE(Stat("UP/two.dat").st_ino, before.st_ino);
  EXPECT_EQ(tree_.Read("other.dat"), "two names");
  EXPECT_EQ(tree_.Read("UP/two.dat"), "two names");
  EXPECT_FALSE(fs::is_symlink(tree_.Path("UP/link.dat")));
  EXPECT_EQ(tree_.Read("UP/link.dat"), "pointed at");
  EXPECT_FALSE(tree_.Exists("FILES/two.dat"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree_.Path("FILES/link.dat"))));
}

TEST_F(TransferSpellingTest, AMoveToAnotherFileSystemCopiesAndErases) {
  tree_.MakeDir("OTHER");
  SmallDisk disk;
  if (!disk.Mount(tree_.Path("OTHER"), 256)) GTEST_SKIP() << disk.problem();
  tree_.Write("FILES/keps.zip", std::string(20'000, 'k'));
  MakeOld("FILES/keps.zip");
  Browse({MakeRecord("C:\\FILES\\KEPS.ZIP", "k")});
  PointAt("KEPS.ZIP");

  const auto start = fs::file_time_type::clock::now() - std::chrono::seconds(2);
  Move("C:\\OTHER\\");
  EXPECT_EQ(tree_.Read("OTHER/keps.zip"), std::string(20'000, 'k'));
  EXPECT_GE(fs::last_write_time(tree_.Path("OTHER/keps.zip")), start);
  EXPECT_FALSE(tree_.Exists("FILES/keps.zip"));
  EXPECT_EQ(Paths(), (std::vector<std::string>{"C:\\OTHER\\KEPS.ZIP"}));
}

}  // namespace
}  // namespace vorrand::test
