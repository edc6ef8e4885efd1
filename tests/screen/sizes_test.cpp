// Sizes in the browser's page rows: large files in whole units that end in
// column 20, from the host's real size also past what DOS can hold.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/bbs_fixture.h"
#include "support/pty_terminal.h"

namespace vorrand::test {
namespace {

TEST(SizeColumnTest, LargeFilesShowInWholeUnitsBeforeTheDate) {
  BbsFixture bbs;
  // Sparse files: the sizes without the disk space.
  const struct {
    const char* name;
    std::uintmax_t bytes;
    const char* shown;  // columns 15 to 21
  } files[] = {
      {"A.ZIP", 999999, "999999 "},
      {"B.ISO", 20302640, "19826K "},
      {"C.IMG", 5ULL << 30, " 5120M "},
  };
  for (const auto& file : files) {
    bbs.WriteFile(std::string("C:\\FILES\\") + file.name, "");
    std::filesystem::resize_file(bbs.HostOf(std::string("C:\\FILES\\") + file.name), file.bytes);
  }
  std::unique_ptr<PtyTerminal> vt = bbs.Start();
  ASSERT_TRUE(vt->WaitForText("C.IMG"));
  ASSERT_TRUE(vt->WaitUntilReady()) << "the page drawn whole";
  for (int index = 0; index < 3; ++index) {
    const int row = 5 + index;  // after "." and ".."
    SCOPED_TRACE(files[index].name);
    EXPECT_EQ(vt->Text(row, 2, 6), files[index].name);
    EXPECT_EQ(vt->Text(row, 15, 21), files[index].shown);
    EXPECT_EQ(vt->Text(row, 24, 24), "/");  // the date starts at column 22
  }
  vt->SendKeys({"F10"});
  EXPECT_EQ(vt->WaitForExit(), 0);
}

}  // namespace
}  // namespace vorrand::test
