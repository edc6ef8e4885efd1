// A save at quitting that fails ends the run with the DOS error code of the
// failure, never 0, and keeps the run's label changes in the recovery file
// (in the state directory when the label directory cannot hold it).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "support/bbs_fixture.h"
#include "support/label_records.h"
#include "support/pty_terminal.h"
#include "support/small_disk.h"

namespace vorrand::test {
namespace {

namespace fs = std::filesystem;

class SaveStatusTest : public testing::Test {
 protected:
  SaveStatusTest() { bbs_.tree().MakeDir("STATE"); }

  // Starts Vorrand, labels A.ZIP "Alpha!" (its record is the first).
  void StartAndEdit() {
    vt_ = bbs_.Start({"XDG_STATE_HOME=" + bbs_.tree().Path("STATE")});
    ASSERT_TRUE(vt_->WaitForText("Vorrand v. 0.30"));
    vt_->SendKeys({"Down", "Down", "F2"});  // past "." and ".."
    vt_->SendText("!");
    vt_->SendKeys({"Enter"});
    // The form shows "Alpha!" before it takes the Enter; the label is
    // changed once the browser waits again.
    ASSERT_TRUE(vt_->WaitUntilReady()) << vt_->ScreenText();
    ASSERT_TRUE(vt_->WaitForText("Alpha!"));
  }

  // F10 Y, the failure's box, a key: the status the run ends with.
  int QuitAndSave(const std::string& box) {
    vt_->SendKeys({"F10"});
    EXPECT_TRUE(vt_->WaitForText("Data has been updated"));
    vt_->SendKeys({"y"});
    EXPECT_TRUE(vt_->WaitForText(box)) << vt_->ScreenText();
    vt_->SendKeys({"Space"});
    EXPECT_TRUE(vt_->WaitForText("The label changes of this run are kept in "));
    return vt_->WaitForExit();
  }

  // Whether a recovery file lies in the state directory, named after the
  // label file's whole host path.
  bool HasStateRecoveryFile() {
    std::string name = bbs_.HostOf("C:\\FBB\\SYSTEM\\YAPPLBL.SYS") + ".vorrand-recovery-";
    std::replace(name.begin(), name.end(), '/', '%');
    for (const auto& entry : fs::directory_iterator(bbs_.tree().Path("STATE/vorrand"))) {
      if (entry.path().filename().string().starts_with(name)) return true;
    }
    return false;
  }

  BbsFixture bbs_;
  std::unique_ptr<PtyTerminal> vt_;
};

TEST_F(SaveStatusTest, ALabelDirectoryGoneMeanwhileEndsWithPathNotFound) {
  bbs_.WriteLabelFile(RecordBytes("C:\\FILES\\A.ZIP", "Alpha"));
  bbs_.WriteFile("C:\\FILES\\A.ZIP", "A");
  StartAndEdit();
  fs::rename(bbs_.tree().Path("FBB/SYSTEM"), bbs_.tree().Path("FBB/GONE"));
  EXPECT_EQ(QuitAndSave("Could not open YAPPLBL.SYS - Press any key to exit"), 3);
  EXPECT_TRUE(HasStateRecoveryFile());
  EXPECT_EQ(bbs_.tree().Read("FBB/GONE/YAPPLBL.SYS"), RecordBytes("C:\\FILES\\A.ZIP", "Alpha"));
}

TEST_F(SaveStatusTest, AFullDiskEndsWithDiskFull) {
  // The label directory on a disk that its label file fills.
  SmallDisk disk;
  if (!disk.Mount(bbs_.tree().Path("FBB/SYSTEM"), 8)) GTEST_SKIP() << disk.problem();
  std::string records = RecordBytes("C:\\FILES\\A.ZIP", "Alpha");
  for (int i = 0; i < 63; ++i) records += RecordBytes("C:\\FILES\\Z" + std::to_string(i), "z");
  bbs_.WriteLabelFile(records);
  bbs_.WriteFile("C:\\FILES\\A.ZIP", "A");
  StartAndEdit();
  EXPECT_EQ(QuitAndSave("Could not write YAPPLBL.SYS - Press any key to exit"), 101);
  EXPECT_EQ(bbs_.ReadLabelFile(), records);
  vt_.reset();  // the program has ended before its disk goes
}

}  // namespace
}  // namespace vorrand::test
