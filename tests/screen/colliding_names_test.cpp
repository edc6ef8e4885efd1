// Host names that share one DOS spelling, in the real program: each row shows
// a name of its own and a command on a row acts on that row's file.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/bbs_fixture.h"
#include "support/label_records.h"
#include "support/pty_terminal.h"

namespace vorrand {
namespace {

namespace fs = std::filesystem;
using test::BbsFixture;
using test::RecordBytes;

TEST(CollidingNamesScreenTest, DeleteOnTheSecondRowDeletesTheSecondFile) {
  BbsFixture bbs;
  // Neither name is UTF-8: both would show as BAD?.TXT.
  bbs.tree().Write("FILES/bad\x8A.txt", "first");
  bbs.tree().Write("FILES/bad\xF4.txt", "second");
  const std::string first_label = RecordBytes("C:\\FILES\\BAD?~2026.TXT", "first file");
  bbs.WriteLabelFile(first_label + RecordBytes("C:\\FILES\\BAD?~6795.TXT", "second file"));
  std::unique_ptr<test::PtyTerminal> vt = bbs.Start();
  ASSERT_TRUE(vt->WaitForText("TAGGED")) << vt->ScreenText();
  ASSERT_TRUE(vt->WaitUntilReady()) << "the page drawn whole";
  // Rows 3 and 4 of the screen hold "." and "..".
  EXPECT_EQ(vt->Text(5, 2, 13), "BAD?~2/6.TXT");
  EXPECT_EQ(vt->Text(6, 2, 13), "BAD?~6/5.TXT");
  EXPECT_NE(vt->Row(5).find("first file"), std::string::npos) << vt->ScreenText();
  EXPECT_NE(vt->Row(6).find("second file"), std::string::npos) << vt->ScreenText();

  vt->SendKeys({"Down", "Down", "Down", "F3"});
  ASSERT_TRUE(vt->WaitForText("Delete BAD?~6795.TXT ? [Y/N]: ")) << vt->ScreenText();
  vt->SendKeys({"y"});
  ASSERT_TRUE(vt->WaitUntilReady()) << "the file deleted and the page drawn again";
  // The first file keeps its row, its name and its label.
  EXPECT_EQ(vt->Text(5, 2, 13), "BAD?~2/6.TXT");
  EXPECT_NE(vt->Row(5).find("first file"), std::string::npos) << vt->ScreenText();
  EXPECT_EQ(vt->Text(6, 2, 13), "            ");
  EXPECT_FALSE(fs::exists(bbs.tree().Path("FILES/bad\xF4.txt")));
  EXPECT_EQ(bbs.tree().Read("FILES/bad\x8A.txt"), "first");

  vt->SendKeys({"F10"});
  ASSERT_TRUE(vt->WaitForText("Data has been updated - update YAPPLBL.SYS ? [Y/N]:", 30000))
      << vt->ScreenText();
  vt->SendKeys({"y"});
  EXPECT_EQ(vt->WaitForExit(30000), 0);
  EXPECT_EQ(bbs.ReadLabelFile(), first_label);
}

}  // namespace
}  // namespace vorrand
