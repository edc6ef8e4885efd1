// The page of a large directory shows before the facts of all its entries
// are taken; keys typed at once still act on the whole, complete list.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/browser_run.h"
#include "support/pty_terminal.h"

namespace vorrand {
namespace {

namespace fs = std::filesystem;

// More files than the stat threads take one at a time, each of its own size.
constexpr int kFiles = 2500;

std::string FileName(int number) {
  char name[24];
  std::snprintf(name, sizeof name, "F%04d.ZIP", number);
  return name;
}

std::string SizeColumn(int bytes) {
  std::string text = std::to_string(bytes);
  return std::string(6 - text.size(), ' ') + text;
}

class FirstScreenTest : public test::BrowserRunTest {
 protected:
  // kFiles files F0000.ZIP ... in `dir` (below the tree), file n of 1000 + n
  // bytes, sparse.
  void MakeFiles(const std::string& dir) {
    bbs_.tree().MakeDir(dir);
    for (int n = 0; n < kFiles; ++n) {
      const std::string path = bbs_.tree().Path(dir + "/" + FileName(n));
      bbs_.tree().Write(dir + "/" + FileName(n), "");
      fs::resize_file(path, static_cast<std::uintmax_t>(1000 + n));
    }
  }

  // After End: the last 18 entries on rows 1 to 18 (screen rows 3 to 20),
  // each with its own size, and the bar on the last of them.
  void ExpectTheLastFilesShown() {
    for (int row = 1; row <= 18; ++row) {
      const int n = kFiles - 19 + row;
      SCOPED_TRACE(row);
      EXPECT_EQ(vt_->Text(row + 2, 2, 13), FileName(n) + "   ");
      EXPECT_EQ(vt_->Text(row + 2, 15, 20), SizeColumn(1000 + n));
    }
  }
};

TEST_F(FirstScreenTest, AKeyTypedAtOnceAfterTheStartActsOnTheCompleteList) {
  MakeFiles("FILES");
  vt_ = bbs_.Start();
  // Typed before the first screen has shown.
  vt_->SendKeys({"End"});
  ASSERT_TRUE(vt_->WaitUntilReady()) << vt_->ScreenText();
  ExpectTheLastFilesShown();
  EXPECT_EQ(vt_->Text(23, 73, 78), "0     ");
  // The first screen itself came first: the page from the top.
  EXPECT_NE(vt_->Output().find("F0000.ZIP"), std::string::npos);
  QuitUnchanged();
}

TEST_F(FirstScreenTest, KeysTypedWithTheEnterOfALargeDirectoryActOnItsCompleteList) {
  MakeFiles("FILES/BIG");
  Start();
  ASSERT_EQ(vt_->Text(5, 2, 13), "BIG         ");
  // Into BIG and at once to its end, then up a page and back.
  Keys({"Down", "Down", "Enter", "End"});
  ExpectTheLastFilesShown();
  Keys({"PgUp", "End"});
  ExpectTheLastFilesShown();
  QuitUnchanged();
}

}  // namespace
}  // namespace vorrand
