// The real program over a LinFBB installation: FBB unset, fbb.conf named by
// FBBCONF, the yapp area as C:\YAPP\ and yapplbl.dat in LinFBB's layout.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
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
  const std::string keps = LinFbbRecordBytes(
      kRecordSize, "C:\\yapp\\keps.zip", "Keplerian elements", "F6FBB", 1234, 1'600'000'000, free);
  const std::string gone = LinFbbRecordBytes(kRecordSize, "C:\\yapp\\gone.zip", "no file", "F6FBB");
  LinFbbFixture bbs(keps + std::string(kRecordSize, '\0') + gone);
  bbs.WriteYappFile("keps.zip", "keps");
  bbs.WriteYappFile("Orbit.txt", "orbit");

  auto vt = bbs.Start();
  ASSERT_TRUE(vt->WaitForText("TAGGED")) << vt->ScreenText();
  ASSERT_TRUE(vt->WaitUntilReady()) << "the page drawn whole";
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
  ASSERT_TRUE(vt->WaitUntilReady()) << "both labels made";
  EXPECT_EQ(Trimmed(vt->Text(6, 40, 80)), "Orbit data") << vt->ScreenText();
  vt->SendKeys({"F10"});
  ASSERT_TRUE(vt->WaitForText("Data has been updated - update yapplbl.dat ? [Y/N]:", 30000))
      << vt->ScreenText();
  vt->SendKeys({"y"});
  EXPECT_EQ(vt->WaitForExit(30000), 0);
  const std::int64_t after = std::time(nullptr);

  // Compacted and sorted; the label of a file that is gone stays. The edited
  // record keeps its bytes but for the label; as LinFBB's file server lists
  // no record of that plain spelling, one in its spelling is added.
  const std::string saved = bbs.ReadLabelFile();
  ASSERT_EQ(saved.size(), 4 * kRecordSize);
  EXPECT_EQ(saved.substr(0, kRecordSize), gone);
  EXPECT_EQ(saved.substr(kRecordSize, kRecordSize),
            LinFbbRecordBytes(kRecordSize, "C:\\yapp\\keps.zip", "Keps of today", "F6FBB", 1234,
                              1'600'000'000, free));
  const std::vector<LinFbbRecordFields> records = LinFbbRecordsOf(saved, kRecordSize);
  EXPECT_EQ(records[2].path, "C:\\\\yapp\\keps.zip");
  EXPECT_EQ(records[2].label, "Keps of today");
  // The file server's spelling of the file's host spelling.
  EXPECT_EQ(records[3].path, "C:\\\\yapp\\Orbit.txt");
  EXPECT_EQ(records[3].label, "Orbit data");
  for (const LinFbbRecordFields* made : {&records[2], &records[3]}) {
    EXPECT_EQ(made->owner, "F6XYZ");
    EXPECT_EQ(made->index, 0);
    EXPECT_GE(made->date_creation, before);
    EXPECT_LE(made->date_creation, after);
    EXPECT_EQ(made->free, std::string(24, '\0'));
  }
}

// The name the host gives the only file of `host_dir`.
std::string OnlyFileIn(const std::string& host_dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(host_dir)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  return names.size() == 1 ? names[0] : "";
}

TEST(LinFbbScreenTest, CopiesMovesAndTouchesKeepTheRecordsInLinFbbsLayout) {
  const std::array<char, 24> free = {'k', 'e', 'p', 't'};
  const std::string keps = LinFbbRecordBytes(kRecordSize, "C:\\yapp\\keps.zip", "Keps", "F6FBB", 55,
                                             1'500'000'000, free);
  const std::string orbit = LinFbbRecordBytes(kRecordSize, "C:\\yapp\\orbit.txt", "Orbit", "F1AAA",
                                              66, 1'400'000'000, free);
  LinFbbFixture bbs(orbit + keps);
  bbs.WriteYappFile("keps.zip", "keps");
  bbs.WriteYappFile("orbit.txt", "orbit");
  bbs.tree().MakeDir("var/ax25/fbb/fbbdos/yapp/Copies");
  bbs.tree().MakeDir("var/ax25/fbb/fbbdos/yapp/Moved");

  auto vt = bbs.Start();
  ASSERT_TRUE(vt->WaitForText("TAGGED")) << vt->ScreenText();
  ASSERT_TRUE(vt->WaitUntilReady()) << "the page drawn whole";
  // ".", "..", COPIES, KEPS.ZIP, MOVED, ORBIT.TXT
  ASSERT_EQ(Trimmed(vt->Text(6, 2, 13)), "KEPS.ZIP") << vt->ScreenText();
  const std::int64_t before = std::time(nullptr);
  vt->SendKeys({"Down", "Down", "Down", "F5"});
  ASSERT_TRUE(vt->WaitForText("[ Copy files to: ]"));
  vt->SendKeys({"Alt-D", "C:\\YAPP\\COPIES", "Enter"});
  ASSERT_TRUE(vt->WaitForText("Copying KEPS.ZIP"));
  ASSERT_TRUE(vt->WaitUntilReady()) << "copied and the page drawn again";
  ASSERT_EQ(Trimmed(vt->Text(8, 2, 13)), "ORBIT.TXT") << vt->ScreenText();
  vt->SendKeys({"Down", "Down", "Down", "Down", "Down", "F6"});
  ASSERT_TRUE(vt->WaitForText("[ Move files to: ]"));
  vt->SendKeys({"Alt-D", "C:\\YAPP\\MOVED", "Enter"});
  ASSERT_TRUE(vt->WaitForText("Moving ORBIT.TXT"));
  ASSERT_TRUE(vt->WaitUntilReady()) << "moved and the page drawn again";
  ASSERT_EQ(Trimmed(vt->Text(6, 2, 13)), "KEPS.ZIP") << vt->ScreenText();
  // The bar stays on its row through a scan: up to the first, then to KEPS.ZIP.
  vt->SendKeys({"Up", "Up", "Up", "Up", "Up", "Down", "Down", "Down", "F8", "F10"});
  ASSERT_TRUE(vt->WaitForText("update yapplbl.dat ? [Y/N]:", 30000)) << vt->ScreenText();
  vt->SendKeys({"y"});
  EXPECT_EQ(vt->WaitForExit(30000), 0);
  const std::int64_t after = std::time(nullptr);

  const std::vector<LinFbbRecordFields> records = LinFbbRecordsOf(bbs.ReadLabelFile(), kRecordSize);
  ASSERT_EQ(records.size(), 3u);
  // The copy: a record of its own, named as the host spells the new file, in
  // the file server's spelling.
  EXPECT_EQ(records[0].path, "C:\\\\yapp\\Copies\\" + OnlyFileIn(bbs.YappDir() + "/Copies"));
  EXPECT_EQ(records[0].label, "Keps");
  EXPECT_EQ(records[0].owner, "F6XYZ");
  EXPECT_EQ(records[0].index, 0);
  EXPECT_GE(records[0].date_creation, before);
  EXPECT_EQ(records[0].free, std::string(24, '\0'));
  // The touched original: only its date is new.
  EXPECT_EQ(records[1].path, "C:\\yapp\\keps.zip");
  EXPECT_EQ(records[1].owner, "F6FBB");
  EXPECT_EQ(records[1].index, 55);
  EXPECT_GE(records[1].date_creation, before);
  EXPECT_LE(records[1].date_creation, after);
  EXPECT_EQ(records[1].free, std::string(free.begin(), free.end()));
  // The moved one keeps all but its path.
  EXPECT_EQ(records[2].path, "C:\\\\yapp\\Moved\\" + OnlyFileIn(bbs.YappDir() + "/Moved"));
  EXPECT_EQ(records[2].owner, "F1AAA");
  EXPECT_EQ(records[2].index, 66);
  EXPECT_EQ(records[2].date_creation, 1'400'000'000);
}

// LinFBB's own commands leave a file a record in each of their spellings:
// the page shows the latest, an edit sets them all (adding one that LinFBB's
// file server lists only where there is none) and a delete removes them all.
TEST(LinFbbScreenTest, ShowsTheLatestOfAFilesRecordsAndEditsAndDeletesThemAll) {
  const std::string put =
      LinFbbRecordBytes(kRecordSize, "C:\\\\yapp\\both.txt", "By PUT", "G4XYZ", 101, 1'000);
  const std::string yl =
      LinFbbRecordBytes(kRecordSize, "C:\\yapp\\\\both.txt", "By YL", "G4XYZ", 102, 2'000);
  const std::string yu =
      LinFbbRecordBytes(kRecordSize, "C:\\yapp\\\\yu.bin", "By YU", "G4XYZ", 103, 3'000);
  const std::string gone_put =
      LinFbbRecordBytes(kRecordSize, "C:\\\\yapp\\gone.txt", "Gone", "G4XYZ", 104, 4'000);
  const std::string gone_yl =
      LinFbbRecordBytes(kRecordSize, "C:\\yapp\\\\gone.txt", "Gone", "G4XYZ", 105, 5'000);
  LinFbbFixture bbs(put + yl + yu + gone_put + gone_yl);
  for (const char* name : {"both.txt", "gone.txt", "yu.bin"}) bbs.WriteYappFile(name, name);

  auto vt = bbs.Start();
  ASSERT_TRUE(vt->WaitForText("TAGGED")) << vt->ScreenText();
  ASSERT_TRUE(vt->WaitUntilReady());
  // ".", "..", BOTH.TXT, GONE.TXT, YU.BIN
  EXPECT_EQ(Trimmed(vt->Text(5, 40, 80)), "By YL") << vt->ScreenText();
  EXPECT_EQ(Trimmed(vt->Text(7, 40, 80)), "By YU");
  vt->SendKeys({"Down", "Down", "F2", "Alt-D", "Both edited", "Enter"});
  vt->SendKeys({"Down", "Down", "F2", "Alt-D", "Yu edited", "Enter", "Up", "F3"});
  ASSERT_TRUE(vt->WaitForText("Delete GONE.TXT ? [Y/N]: ")) << vt->ScreenText();
  vt->SendKeys({"y"});
  ASSERT_TRUE(vt->WaitUntilReady());
  vt->SendKeys({"F10"});
  ASSERT_TRUE(vt->WaitForText("update yapplbl.dat ? [Y/N]:")) << vt->ScreenText();
  vt->SendKeys({"y"});
  EXPECT_EQ(vt->WaitForExit(), 0);

  // Every record keeps its bytes but for its text; YU.BIN gains one record.
  const std::string saved = bbs.ReadLabelFile();
  ASSERT_EQ(saved.size(), 4 * kRecordSize);
  EXPECT_EQ(saved.substr(0, kRecordSize), LinFbbRecordBytes(kRecordSize, "C:\\\\yapp\\both.txt",
                                                            "Both edited", "G4XYZ", 101, 1'000));
  EXPECT_EQ(
      saved.substr(kRecordSize, kRecordSize),
      LinFbbRecordBytes(kRecordSize, "C:\\yapp\\\\both.txt", "Both edited", "G4XYZ", 102, 2'000));
  EXPECT_EQ(saved.substr(2 * kRecordSize, kRecordSize),
            LinFbbRecordBytes(kRecordSize, "C:\\yapp\\\\yu.bin", "Yu edited", "G4XYZ", 103, 3'000));
  const LinFbbRecordFields added = LinFbbRecordsOf(saved, kRecordSize)[3];
  EXPECT_EQ(added.path, "C:\\\\yapp\\yu.bin");
  EXPECT_EQ(added.label, "Yu edited");
  EXPECT_EQ(added.index, 0);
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
  ASSERT_TRUE(vt->WaitUntilReady()) << "the page drawn whole";
  EXPECT_NE(vt->ScreenText().find("C:\\FILES\\"), std::string::npos) << vt->ScreenText();
  EXPECT_EQ(Trimmed(vt->Text(5, 2, 13)), "A.ZIP");
  vt->SendKeys({"F10"});
  EXPECT_EQ(vt->WaitForExit(30000), 0);
}

}  // namespace
}  // namespace vorrand::test
