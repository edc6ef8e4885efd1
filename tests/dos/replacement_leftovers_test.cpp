// The new files of replacements: named for their writer, locked while they
// are written, and cleared at the next start when a killed run left them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "dos/dos.h"
#include "support/temp_tree.h"

namespace vorrand {
namespace {

namespace fs = std::filesystem;

std::set<std::string> NamesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class ReplacementLeftOversTest : public testing::Test {
 protected:
  ReplacementLeftOversTest() : dos_({DriveMapping{'C', tree_.root()}}) {
    tree_.Write("FBB/YAPPLBL.SYS", "old");
  }
  test::TempTree tree_;
  Dos dos_;
};

TEST_F(ReplacementLeftOversTest, RemovesTheFileOfASaveKilledPartWayAndNothingElse) {
  // A run killed while it writes its new file leaves it behind.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DosResult<DosReplacement> replacement = dos_.BeginReplace("C:\\FBB\\YAPPLBL.SYS");
    if (replacement.ok() &&
        replacement.value.file().Write(std::string(4096, 'x')) == DosError::kNone) {
      raise(SIGKILL);
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::string left_over = ".vorrand-" + std::to_string(child) + "-";
  std::set<std::string> names = NamesIn(tree_.Path("FBB"));
  ASSERT_EQ(names.size(), 2u);
  ASSERT_EQ(names.begin()->substr(0, left_over.size()), left_over);

  // Names that only look alike are someone else's.
  const std::set<std::string> others = {
      "YAPPLBL.SYS",        ".vorrand-abcdef",     ".vorrand-12-abcdefg", ".vorrand--abcdef",
      ".vorrand-1x-abcdef", "x.vorrand-12-abcdef", ".Vorrand-12-abcdef"};
  for (const std::string& name : others) {
    if (name != "YAPPLBL.SYS") tree_.Write("FBB/" + name, "theirs");
  }
  tree_.MakeDir("FBB/.vorrand-13-abcdef");  // a directory is never ours

  const DosResult<int> removed = dos_.RemoveLeftOverReplacements("C:\\FBB");
  ASSERT_TRUE(removed.ok());
  EXPECT_EQ(removed.value, 1);
  std::set<std::string> expected = others;
  expected.insert(".vorrand-13-abcdef");
  EXPECT_EQ(NamesIn(tree_.Path("FBB")), expected);
  EXPECT_EQ(tree_.Read("FBB/YAPPLBL.SYS"), "old");
}

TEST_F(ReplacementLeftOversTest, LeavesTheFilesThatRunningWritersHold) {
  // One replacement of this process in progress, and one file that another
  // process's writer holds locked.
  DosResult<DosReplacement> mine = dos_.BeginReplace("C:\\FBB\\YAPPLBL.SYS");
  ASSERT_TRUE(mine.ok());
  ASSERT_EQ(mine.value.file().Write("new"), DosError::kNone);
  tree_.Write("FBB/.vorrand-999999-Abc123", "another writer's");
  const int held = ::open(tree_.Path("FBB/.vorrand-999999-Abc123").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  const DosResult<int> removed = dos_.RemoveLeftOverReplacements("C:\\FBB\\");
  ASSERT_TRUE(removed.ok());
  EXPECT_EQ(removed.value, 0);
  EXPECT_EQ(NamesIn(tree_.Path("FBB")).size(), 3u);
  ::close(held);

  ASSERT_EQ(mine.value.Commit(), DosError::kNone);
  EXPECT_EQ(tree_.Read("FBB/YAPPLBL.SYS"), "new");
  const DosResult<int> after = dos_.RemoveLeftOverReplacements("C:\\FBB\\");
  EXPECT_EQ(after.value, 1) << "the other writer's file, no longer held";
  EXPECT_EQ(NamesIn(tree_.Path("FBB")), std::set<std::string>{"YAPPLBL.SYS"});
  EXPECT_EQ(dos_.RemoveLeftOverReplacements("C:\\NONE").error, DosError::kPathNotFound);
}

}  // namespace
}  // namespace vorrand
