// A label directory the user may not write: Vorrand says so at start-up,
// before the first edit, and a save that fails at quitting ends the run with
// the DOS error code of the failure, not 0.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Starts vorrand as an ordinary user: as nobody through setpriv when the
// tests run as root (whom no permission bit stops), else as the user.
std::unique_ptr<PtyTerminal> StartAsOrdinaryUser(BbsFixture& bbs,
                                                 const std::vector<std::string>& extra_env) {
  fs::permissions(bbs.tree().root(), fs::perms(0755));
  PtyOptions options;
  options.env = bbs.Env(extra_env);
  options.cwd = bbs.tree().root();
  if (::geteuid() != 0)
    return std::make_unique<PtyTerminal>(VORRAND_BINARY, std::vector<std::string>{}, options);
  return std::make_unique<PtyTerminal>(
      "/usr/bin/setpriv",
      std::vector<std::string>{"--reuid=65534", "--regid=65534", "--clear-groups", VORRAND_BINARY},
      options);
}

TEST(SaveCheckTest, ALabelDirectoryThatIsNotWritableIsReportedBeforeTheFirstEdit) {
  BbsFixture bbs({}, RecordBytes("C:\\FILES\\A.ZIP", "Alpha"));
  bbs.WriteFile("C:\\FILES\\A.ZIP", "A");
  const std::string label_file = bbs.tree().Path("FBB/SYSTEM/YAPPLBL.SYS");
  fs::permissions(label_file, fs::perms(0666));
  fs::permissions(bbs.tree().Path("FBB/SYSTEM"), fs::perms(0555));
  bbs.tree().MakeDir("STATE");
  fs::permissions(bbs.tree().Path("STATE"), fs::perms(0777));

  auto vt = StartAsOrdinaryUser(bbs, {"XDG_STATE_HOME=" + bbs.tree().Path("STATE")});
  ASSERT_TRUE(vt->WaitForText(
      "YAPPLBL.SYS cannot be saved: its directory is not writable - Press any key"));
  EXPECT_FALSE(vt->ScreenText().find("Vorrand v. 0.30") != std::string::npos)
      << "the notice comes before the browser";
  vt->SendKeys({"Space"});
  ASSERT_TRUE(vt->WaitForText("Vorrand v. 0.30"));
  vt->SendKeys({"Down", "Down", "Down", "F2"});  // the bar on A.ZIP
  vt->SendText("!");
  vt->SendKeys({"Enter", "F10"});
  ASSERT_TRUE(vt->WaitForText("Data has been updated"));
  vt->SendKeys({"y"});
  ASSERT_TRUE(vt->WaitForText("Could not open YAPPLBL.SYS - Press any key to exit"));
  vt->SendKeys({"Space"});
  EXPECT_TRUE(vt->WaitForText("The label changes of this run are kept in "));
  EXPECT_EQ(vt->WaitForExit(), 5) << "access denied";
  EXPECT_EQ(bbs.ReadLabelFile(), RecordBytes("C:\\FILES\\A.ZIP", "Alpha"));

  // The label directory cannot hold the recovery file: the state directory
  // does, named after the label file's whole path.
  std::string name = label_file + ".vorrand-recovery-";
  std::replace(name.begin(), name.end(), '/', '%');
  int kept = 0;
  for (const auto& entry : fs::directory_iterator(bbs.tree().Path("STATE/vorrand"))) {
    kept += entry.path().filename().string().starts_with(name) ? 1 : 0;
  }
  EXPECT_EQ(kept, 1);

  // Once the directory may be written, the next run saves the changes.
  fs::permissions(bbs.tree().Path("FBB/SYSTEM"), fs::perms(0777));
  vt = StartAsOrdinaryUser(bbs, {"XDG_STATE_HOME=" + bbs.tree().Path("STATE")});
  ASSERT_TRUE(vt->WaitForText("Apply 1 label change of an earlier run to YAPPLBL.SYS ? [Y/N]:"));
  vt->SendKeys({"y"});
  ASSERT_TRUE(vt->WaitForText("Alpha!"));
  vt->SendKeys({"F10"});
  ASSERT_TRUE(vt->WaitForText("Data has been updated"));
  vt->SendKeys({"y"});
  EXPECT_EQ(vt->WaitForExit(), 0);
  EXPECT_EQ(bbs.ReadLabelFile().substr(0, 120),
            RecordBytes("C:\\FILES\\A.ZIP", "Alpha!").substr(0, 120));
  EXPECT_FALSE(fs::exists(bbs.tree().Path("STATE/vorrand/" + name)));
  fs::permissions(bbs.tree().Path("FBB/SYSTEM"), fs::perms(0755));
}

}  // namespace
}  // namespace vorrand::test
