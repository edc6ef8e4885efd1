// At start-up Vorrand removes the new label files that killed runs left in
// the label directory, and only those: never one that a running writer
// holds locked, nor a file that merely looks alike.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/bbs_fixture.h"
#include "support/label_records.h"
#include "support/pty_terminal.h"

namespace vorrand::test {
namespace {

namespace fs = std::filesystem;

std::set<std::string> NamesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

TEST(StartLeftOversTest, TheNextStartRemovesWhatKilledSavesLeftAndNothingElse) {
  BbsFixture bbs({}, RecordBytes("C:\\FILES\\A.ZIP", "Alpha"));
  bbs.WriteFile("C:\\FILES\\A.ZIP", "A");
  const std::string dir = bbs.tree().Path("FBB/SYSTEM");
  bbs.tree().Write("FBB/SYSTEM/.vorrand-4242-a1B2c3", std::string(128 * 50, 'x'));
  bbs.tree().Write("FBB/SYSTEM/.vorrand-77-zzzzzz", "killed too");
  bbs.tree().Write("FBB/SYSTEM/.vorrand-notes", "the sysop's");
  bbs.tree().Write("FBB/SYSTEM/.vorrand-9-abcdefg", "the sysop's");
  // Another running save: its writer holds the lock on the file.
  bbs.tree().Write("FBB/SYSTEM/.vorrand-31337-Held01", "being written");
  const int held = ::open((dir + "/.vorrand-31337-Held01").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  auto vt = bbs.Start();
  ASSERT_TRUE(vt->WaitForText("Vorrand v. 0.30"));
  EXPECT_EQ(NamesIn(dir), (std::set<std::string>{"YAPPLBL.SYS", ".vorrand-notes",
                                                 ".vorrand-9-abcdefg", ".vorrand-31337-Held01"}));
  EXPECT_EQ(bbs.tree().Read("FBB/SYSTEM/.vorrand-31337-Held01"), "being written");
  ::close(held);
  vt->SendKeys({"F10"});
  EXPECT_EQ(vt->WaitForExit(), 0);
  EXPECT_EQ(bbs.ReadLabelFile(), RecordBytes("C:\\FILES\\A.ZIP", "Alpha"));
}

}  // namespace
}  // namespace vorrand::test
