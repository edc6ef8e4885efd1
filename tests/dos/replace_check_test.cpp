// Finding out before any edit whether a file can be replaced: as a user who
// may write the file but not make a new one beside it, or may not rename
// over it in a sticky directory.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "dos/dos.h"
#include "support/temp_tree.h"

namespace vorrand {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// `check` run as an ordinary user: as nobody in a child process when the
// tests run as root (whom no permission bit stops), else as the user itself.
int AsOrdinaryUser(const std::function<int()>& check) {
  if (::geteuid() != 0) return check();
  const pid_t child = fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) _exit(99);
    _exit(check());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(CheckReplaceTest, NamesWhatStandsInTheWayOfReplacingTheFile) {
  const struct {
    const char* what;
    fs::perms dir_mode;
    fs::perms file_mode;
    ReplaceProblem problem;
  } cases[] = {
      {"a writable file in a writable directory", fs::perms(0777), fs::perms(0666),
       ReplaceProblem::kNone},
      {"a writable file in a directory that is not", fs::perms(0555), fs::perms(0666),
       ReplaceProblem::kDirectoryNotWritable},
      {"a read-only file", fs::perms(0777), fs::perms(0444), ReplaceProblem::kReadOnly},
      {"another's file in a sticky directory", fs::perms(01777), fs::perms(0666),
       ReplaceProblem::kOwnerOnly},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.problem == ReplaceProblem::kOwnerOnly && ::geteuid() != 0) {
      continue;  // the file of another user needs root to set up
    }
    test::TempTree tree;
    fs::permissions(tree.root(), fs::perms(0755));
    tree.Write("FBB/YAPPLBL.SYS", "labels");
    fs::permissions(tree.Path("FBB/YAPPLBL.SYS"), c.file_mode);
    fs::permissions(tree.Path("FBB"), c.dir_mode);
    const int problem = AsOrdinaryUser([&] {
      Dos dos({DriveMapping{'C', tree.root()}});
      return static_cast<int>(dos.CheckReplace("C:\\FBB\\YAPPLBL.SYS"));
    });
    EXPECT_EQ(problem, static_cast<int>(c.problem));
    fs::permissions(tree.Path("FBB"), fs::perms(0755));
    EXPECT_EQ(std::distance(fs::directory_iterator(tree.Path("FBB")), fs::directory_iterator()), 1)
        << "the trial file is gone";
    EXPECT_EQ(tree.Read("FBB/YAPPLBL.SYS"), "labels");
  }
}

}  // namespace
}  // namespace vorrand
