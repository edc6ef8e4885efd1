// A save at quitting that fails keeps the run's label changes in a recovery
// file: beside the label file, else in the state directory, else in $TMPDIR.
// When none of them can hold it, the screen and standard error say that the
// changes are lost, naming every place tried.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"
#include "support/label_records.h"
#include "support/pty_terminal.h"

namespace vorrand::test {
namespace {

namespace fs = std::filesystem;

// The files below `dir` of the tree, by their paths below it.
std::vector<std::string> FilesBelow(const TempTree& tree, const std::string& dir) {
  std::vector<std::string> files;
  if (!fs::is_directory(tree.Path(dir))) return files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree.Path(dir))) {
    if (entry.is_regular_file()) files.push_back(entry.path().filename().string());
  }
  return files;
}

class RecoveryNowhereTest : public testing::Test {
 protected:
  RecoveryNowhereTest() : bbs_({}, RecordBytes("C:\\FILES\\A.ZIP", "Alpha")) {
    bbs_.WriteFile("C:\\FILES\\A.ZIP", "A");
    // A plain file where the state directory would be made.
    bbs_.tree().Write("NOT-A-DIRECTORY", "");
  }

  // Starts Vorrand (its standard error into ERRORS), labels A.ZIP "Alpha!",
  // takes the label directory away and quits with Y; the exit status.
  int EditAndFailTheSave(const std::string& tmpdir) {
    PtyOptions options;
    options.env =
        bbs_.Env({"XDG_STATE_HOME=" + bbs_.tree().Path("NOT-A-DIRECTORY"), "TMPDIR=" + tmpdir});
    options.cwd = bbs_.tree().root();
    vt_ = std::make_unique<PtyTerminal>(
        "/bin/sh",
        std::vector<std::string>{"-c", "exec \"$0\" 2>\"$1\"", VORRAND_BINARY,
                                 bbs_.tree().Path("ERRORS")},
        options);
    EXPECT_TRUE(vt_->WaitForText("Vorrand v. 0.30"));
    vt_->SendKeys({"Down", "Down", "F2"});  // past "." and ".."
    EXPECT_TRUE(vt_->WaitUntilReady());
    vt_->SendText("!");
    vt_->SendKeys({"Enter"});
    EXPECT_TRUE(vt_->WaitForText("Alpha!"));
    fs::rename(bbs_.tree().Path("FBB/SYSTEM"), bbs_.tree().Path("FBB/GONE"));
    vt_->SendKeys({"F10"});
    EXPECT_TRUE(vt_->WaitForText("Data has been updated"));
    vt_->SendKeys({"y"});
    EXPECT_TRUE(vt_->WaitForText("Could not open YAPPLBL.SYS - Press any key to exit"));
    vt_->SendKeys({"Space"});
    return vt_->WaitForExit();
  }

  BbsFixture bbs_;
  std::unique_ptr<PtyTerminal> vt_;
};

TEST_F(RecoveryNowhereTest, TmpdirHoldsTheChangesWhenNeitherOtherPlaceCan) {
  bbs_.tree().MakeDir("TMP");
  EXPECT_EQ(EditAndFailTheSave(bbs_.tree().Path("TMP")), 3);
  const std::vector<std::string> kept = FilesBelow(bbs_.tree(), "TMP");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0].find("vorrand-recovery"), std::string::npos) << kept[0];
  EXPECT_NE(vt_->Output().find("The label changes of this run are kept in "), std::string::npos);

  // Put back, the label directory's file takes the kept changes.
  fs::rename(bbs_.tree().Path("FBB/GONE"), bbs_.tree().Path("FBB/SYSTEM"));
  auto vt = bbs_.Start({"XDG_STATE_HOME=" + bbs_.tree().Path("NOT-A-DIRECTORY"),
                        "TMPDIR=" + bbs_.tree().Path("TMP")});
  ASSERT_TRUE(vt->WaitForText("of an earlier run"));
  vt->SendKeys({"y"});
  ASSERT_TRUE(vt->WaitForText("Alpha!"));
  vt->SendKeys({"F10"});
  ASSERT_TRUE(vt->WaitForText("Data has been updated"));
  vt->SendKeys({"y"});
  EXPECT_EQ(vt->WaitForExit(), 0);
  EXPECT_EQ(bbs_.ReadLabelFile().substr(80, 7), std::string("Alpha!\0", 7));
  EXPECT_TRUE(FilesBelow(bbs_.tree(), "TMP").empty());
}

TEST_F(RecoveryNowhereTest, WithNowhereToKeepThemTheLossIsSaidOnTheScreenAndOnStandardError) {
  const std::string tmpdir = bbs_.tree().Path("NOT-A-DIRECTORY/TMP");
  EXPECT_EQ(EditAndFailTheSave(tmpdir), 3);
  const std::string errors = bbs_.tree().Read("ERRORS");
  EXPECT_NE(errors.find("could not be kept"), std::string::npos) << errors;
  for (const std::string& tried :
       {bbs_.tree().Path("FBB/SYSTEM"), bbs_.tree().Path("NOT-A-DIRECTORY"), tmpdir}) {
    EXPECT_NE(errors.find(tried), std::string::npos) << tried << " in " << errors;
  }
  EXPECT_NE(vt_->Output().find("could not be kept"), std::string::npos) << vt_->ScreenText();
}

}  // namespace
}  // namespace vorrand::test
