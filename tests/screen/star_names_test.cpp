// A host file whose name holds '*' is listed like any other, with its label,
// and the commands reach it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/bbs_fixture.h"
#include "support/label_records.h"
#include "support/pty_terminal.h"

namespace vorrand::test {
namespace {

TEST(StarNamesTest, ANameHoldingAStarIsListedAndItsLabelEdited) {
  BbsFixture bbs({}, RecordBytes("C:\\FILES\\*STAR.TXT", "starred"));
  bbs.WriteFile("C:\\FILES\\*STAR.TXT", "star");
  bbs.WriteFile("C:\\FILES\\PLAIN.TXT", "plain");
  auto vt = bbs.Start();
  ASSERT_TRUE(vt->WaitForText("Vorrand v. 0.30"));
  ASSERT_TRUE(vt->WaitUntilReady()) << "the page drawn whole";
  // By name: "*" sorts before "." and "..".
  EXPECT_EQ(vt->Text(3, 2, 10), "*STAR.TXT") << vt->ScreenText();
  EXPECT_NE(vt->Row(3).find("starred"), std::string::npos) << vt->ScreenText();
  EXPECT_EQ(vt->Text(6, 2, 10), "PLAIN.TXT") << vt->ScreenText();

  vt->SendKeys({"F2"});  // the bar starts on the first row
  vt->SendText("!");
  vt->SendKeys({"Enter"});
  ASSERT_TRUE(vt->WaitForText("starred!"));
  vt->SendKeys({"F10"});
  ASSERT_TRUE(vt->WaitForText("Data has been updated"));
  vt->SendKeys({"y"});
  EXPECT_EQ(vt->WaitForExit(), 0);
  EXPECT_EQ(bbs.ReadLabelFile().substr(0, 89),
            RecordBytes("C:\\FILES\\*STAR.TXT", "starred!").substr(0, 89));
}

}  // namespace
}  // namespace vorrand::test
