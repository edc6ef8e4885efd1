// The real program over a LinFBB installation: FBB unset, fbb.conf named by
// FBBCONF, the yapp area as C:\YAPP\ and yapplbl.dat in LinFBB's layout.

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"
#include "support/label_records.h"
#include "support/linfbb_fixture.h"
#include "support/pty_terminal.h"

namespace vorrand::test {
namespace {

// LinFBB's records on this computer: 8-byte longs give 168 bytes.
constexpr std::size_t kRecordSize = sizeof(long) == 4 ? 160 : 168;

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST(LinFbbScreenTest, ShowsLinFbbsLabelsAndSavesAnEditAndANewLabelInItsLayout) {
  const std::array<char, 24> free = {'f', 'r', 'e', 'e', '\x01'};
  const std::string keps = LinFbbRecordBytes(kRecordSize, "C:\\yapp\\keps.zip",
                                             "Keplerian elements", "F6FBB", 1234, 1'600'000'000, free);
  const std::string gone = LinFbbRecordBytes(kRecordSize, "C:\\yapp\\gone.zip", "no file", "F6FBB");
  LinFbbFixture bbs(keps + std::string(kRecordSize, '\0') + gone);
  bbs.WriteYappFile("keps.zip", "keps");
  bbs.WriteYappFile("Orbit.txt", "orbit");

  auto vt = bbs.Start();
  ASSERT_TRUE(vt->WaitForText("TAGGED")) << vt->ScreenText();
  vt->WaitUntilQuiet();
  const std::string screen = vt->ScreenText();
  EXPECT_NE(screen.find("C:\\YAPP\\"), std::string::npos) << screen;
  // "." and ".." first, then KEPS.ZIP and ORBIT.TXT in name order.
  EXPECT_EQ(Trimmed(vt->Text(5, 2, 13)), "KEPS.ZIP") << screen;
  EXPECT_EQ(Trimmed(vt->Text(5, 40, 80)), "Keplerian elements");
  EXPECT_EQ(Trimmed(vt->Text(6, 2, 13)), "ORBIT.TXT");
  EXPECT_EQ(Trimmed(vt->Text(6, 40, 80)), "[ Orphan ]");

  const std::int64_t before = std::time(nullptr);
  vt->SendKeys({"Down", "Down", "F2", "Alt-D", "Keps of today", "Enter"});
  vt->SendKeys({"Down", "Enter", "Orbit data", "Enter"});
  vt->WaitUntilQuiet();
  EXPECT_EQ(Trimmed(vt->Text(6, 40, 80)), "Orbit data") << vt->ScreenText();
  vt->SendKeys({"F10"});
  ASSERT_TRUE(vt->WaitForText("Data has been updated - update yapplbl.dat ? [Y/N]:", 30000))
      << vt->ScreenText();
  vt->SendKeys({"y"});
  EXPECT_EQ(vt->WaitForExit(30000), 0);
  const std::int64_t after = std::time(nullptr);

  // Compacted and sorted; the label of a file that is gone stays.
  const std::string saved = bbs.ReadLabelFile();
  ASSERT_EQ(saved.size(), 3 * kRecordSize);
  EXPECT_EQ(saved.substr(0, kRecordSize), gone);
  EXPECT_EQ(saved.substr(kRecordSize, kRecordSize),
            LinFbbRecordBytes(kRecordSize, "C:\\yapp\\keps.zip", "Keps of today", "F6FBB", 1234,
                              1'600'000'000, free));
  const std::vector<LinFbbRecordFields> records = LinFbbRecordsOf(saved, kRecordSize);
  EXPECT_EQ(records[2].path, "C:\\yapp\\Orbit.txt");  // the file's host spelling
  EXPECT_EQ(records[2].label, "Orbit data");
  EXPECT_EQ(records[2].owner, "F6XYZ");
  EXPECT_EQ(records[2].index, 0);
  EXPECT_GE(records[2].date_creation, before);
  EXPECT_LE(records[2].date_creation, after);
  EXPECT_EQ(records[2].free, std::string(24, '\0'));
}

TEST(LinFbbScreenTest, ALabelFileOfAnotherLayoutIsRefusedAtStartUpAndLeftAsItIs) {
  std::string fbb515;
  for (int i = 0; i < 10; ++i) fbb515 += RecordBytes("C:\\FILES\\F" + std::to_string(i), "x");
  LinFbbFixture bbs(fbb515);
  auto vt = bbs.Start();
  ASSERT_EQ(vt->WaitForExit(), 1);
  EXPECT_NE(vt->ScreenText().find("Error! - " + bbs.LabelFilePath().substr(0, 40)),
            std::string::npos)
      << vt->ScreenText();
  EXPECT_EQ(bbs.ReadLabelFile(), fbb515);
}

TEST(LinFbbScreenTest, FbbSetChoosesFbb515EvenWhereFbbConfNamesALinFbbTree) {
  const LinFbbFixture linfbb;
  BbsFixture bbs;
  bbs.WriteFile("C:\\FILES\\A.ZIP", "a");
  auto vt = bbs.Start({"FBBCONF=" + linfbb.ConfPath()});
  ASSERT_TRUE(vt->WaitForText("TAGGED")) << vt->ScreenText();
  vt->WaitUntilQuiet();
  EXPECT_NE(vt->ScreenText().find("C:\\FILES\\"), std::string::npos) << vt->ScreenText();
  EXPECT_EQ(Trimmed(vt->Text(5, 2, 13)), "A.ZIP");
  vt->SendKeys({"F10"});
  EXPECT_EQ(vt->WaitForExit(30000), 0);
}

}  // namespace
}  // namespace vorrand::test
