// The recovery files of several runs: each run that ends with changes unsaved
// keeps its own, and the next start offers every one, oldest first. A file
// that is cut short, damaged or made for another label file is never
// applied: it is set aside under a name that says so, and a notice names it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "labels/label_file.h"
#include "labels/label_list.h"
#include "labels/label_recovery.h"
#include "labels/record_codec.h"
#include "support/bbs_fixture.h"
#include "support/label_records.h"
#include "support/pty_terminal.h"

namespace vorrand::test {
namespace {

constexpr char kOffer[] = "of an earlier run";
constexpr char kRecoveryPrefix[] = "YAPPLBL.SYS.vorrand-recovery";

// Starts Vorrand and adds `text` to the label of the `row`-th file (1: A.ZIP).
std::unique_ptr<PtyTerminal> StartAndEdit(BbsFixture& bbs, int row, const std::string& text) {
  auto vt = bbs.Start();
  EXPECT_TRUE(vt->WaitForText("Vorrand v. 0.30"));
  vt->SendKeys({"Down", "Down"});  // past "." and ".."
  for (int i = 1; i < row; ++i) vt->SendKeys({"Down"});
  vt->SendKeys({"F2"});
  EXPECT_TRUE(vt->WaitUntilReady());
  vt->SendText(text);
  vt->SendKeys({"Enter"});
  EXPECT_TRUE(vt->WaitUntilReady());
  EXPECT_NE(vt->ScreenText().find(text), std::string::npos) << vt->ScreenText();
  return vt;
}

// F10 and Y; the exit status.
int QuitSaving(PtyTerminal& vt) {
  vt.SendKeys({"F10"});
  EXPECT_TRUE(vt.WaitForText("Data has been updated"));
  vt.SendKeys({"y"});
  return vt.WaitForExit();
}

// Two runs at once add "1" to A.ZIP's label and "2" to B.ZIP's; the first
// hangs up, then the second.
void HangUpTwoRuns(BbsFixture& bbs) {
  auto first = StartAndEdit(bbs, 1, "1");
  auto second = StartAndEdit(bbs, 2, "2");
  first->Signal(SIGHUP);
  EXPECT_EQ(first->WaitForExit(), 128 + SIGHUP);
  second->Signal(SIGHUP);
  EXPECT_EQ(second->WaitForExit(), 128 + SIGHUP);
}

// One run adds "1" to A.ZIP's label and "2" to B.ZIP's, then hangs up.
void EditBothAndHangUp(BbsFixture& bbs) {
  auto vt = StartAndEdit(bbs, 1, "1");
  vt->SendKeys({"Down", "F2"});
  ASSERT_TRUE(vt->WaitUntilReady());
  vt->SendText("2");
  vt->SendKeys({"Enter"});
  ASSERT_TRUE(vt->WaitForText("Beta2"));
  ASSERT_TRUE(vt->WaitUntilReady());
  vt->Signal(SIGHUP);
  EXPECT_EQ(vt->WaitForExit(), 128 + SIGHUP);
}

TEST(RecoveryRunsTest, TwoRunsHungUpTogetherAreBothOfferedInTheOrderTheyEnded) {
  const std::unique_ptr<BbsFixture> made = TwoLabelledFiles();
  BbsFixture& bbs = *made;
  HangUpTwoRuns(bbs);
  EXPECT_EQ(RecoveryNames(bbs).size(), 2u) << "neither replaces the other";

  // The first run's changes are offered first: Y takes them, N lets the
  // second run's go.
  auto vt = bbs.Start();
  ASSERT_TRUE(vt->WaitForText(kOffer));
  ASSERT_TRUE(vt->WaitUntilReady());
  vt->SendKeys({"y"});
  ASSERT_TRUE(vt->WaitUntilReady());
  ASSERT_NE(vt->ScreenText().find(kOffer), std::string::npos) << vt->ScreenText();
  vt->SendKeys({"n"});
  ASSERT_TRUE(vt->WaitForText("Vorrand v. 0.30"));
  EXPECT_EQ(QuitSaving(*vt), 0);
  EXPECT_EQ(LabelTexts(bbs.ReadLabelFile()),
            (std::vector<std::string>{"C:\\FILES\\A.ZIP=Alpha1", "C:\\FILES\\B.ZIP=Beta"}));
  EXPECT_TRUE(RecoveryNames(bbs).empty());
}

// A run that took the first run's changes and is stopped at the question
// for the second keeps them in its own file: the first run's file goes, so
// that no change is offered twice.
TEST(RecoveryRunsTest, CtrlCAtTheSecondOfferKeepsTheFirstOnceAndTheSecondAsItWas) {
  const std::unique_ptr<BbsFixture> made = TwoLabelledFiles();
  BbsFixture& bbs = *made;
  HangUpTwoRuns(bbs);
  const std::vector<std::string> before = RecoveryNames(bbs);
  ASSERT_EQ(before.size(), 2u);
  {
    auto vt = bbs.Start();
    ASSERT_TRUE(vt->WaitForText(kOffer));
    ASSERT_TRUE(vt->WaitUntilReady());
    vt->SendKeys({"y"});
    ASSERT_TRUE(vt->WaitUntilReady());
    vt->SendKeys({"Ctrl-C"});
    EXPECT_EQ(vt->WaitForExit(), 255);
  }
  const std::vector<std::string> after = RecoveryNames(bbs);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(std::count(after.begin(), after.end(), before[0]), 0) << "taken into the new one";
  EXPECT_EQ(std::count(after.begin(), after.end(), before[1]), 1) << "never answered: kept";

  auto vt = bbs.Start();
  for (int offer = 0; offer < 2; ++offer) {
    ASSERT_TRUE(vt->WaitUntilReady());
    ASSERT_NE(vt->ScreenText().find(kOffer), std::string::npos) << vt->ScreenText();
    vt->SendKeys({"y"});
  }
  ASSERT_TRUE(vt->WaitForText("Vorrand v. 0.30"));
  EXPECT_EQ(QuitSaving(*vt), 0);
  EXPECT_EQ(LabelTexts(bbs.ReadLabelFile()),
            (std::vector<std::string>{"C:\\FILES\\A.ZIP=Alpha1", "C:\\FILES\\B.ZIP=Beta2"}));
  EXPECT_TRUE(RecoveryNames(bbs).empty());
}

TEST(RecoveryRunsTest, AFileCutAtAChangeIsSetAsideAndNamedNeverApplied) {
  const std::unique_ptr<BbsFixture> made = TwoLabelledFiles();
  BbsFixture& bbs = *made;
  const std::string before = bbs.ReadLabelFile();
  ASSERT_NO_FATAL_FAILURE(EditBothAndHangUp(bbs));
  const std::vector<std::string> names = RecoveryNames(bbs);
  ASSERT_EQ(names.size(), 1u);
  // Cut where the second change, B.ZIP's, begins: its kind, two occurrences
  // and path length stand before its path.
  const std::string relative = "FBB/SYSTEM/" + names[0];
  const std::string bytes = bbs.tree().Read(relative);
  const std::size_t second = bytes.rfind("C:\\FILES\\B.ZIP");
  ASSERT_NE(second, std::string::npos);
  ASSERT_GT(second, 10u);
  bbs.tree().Write(relative, bytes.substr(0, second - 10));

  auto vt = bbs.Start();
  ASSERT_TRUE(vt->WaitForText("set aside")) << vt->ScreenText();
  EXPECT_EQ(vt->ScreenText().find(kOffer), std::string::npos) << "never offered";
  const std::vector<std::string> after = RecoveryNames(bbs);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_TRUE(after[0].ends_with(".damaged")) << after[0];
  EXPECT_NE(vt->ScreenText().find(".damaged"), std::string::npos) << vt->ScreenText();
  EXPECT_EQ(bbs.tree().Read("FBB/SYSTEM/" + after[0]), bytes.substr(0, second - 10));
  vt->SendKeys({"Space"});
  ASSERT_TRUE(vt->WaitForText("Vorrand v. 0.30"));
  vt->SendKeys({"F10"});  // nothing applied: nothing to save
  EXPECT_EQ(vt->WaitForExit(), 0);
  EXPECT_EQ(bbs.ReadLabelFile(), before);
}

TEST(RecoveryRunsTest, TheRecoveryFileOfAnotherLabelFileIsNeverOffered) {
  const std::unique_ptr<BbsFixture> other = TwoLabelledFiles();
  {
    auto vt = StartAndEdit(*other, 1, "1");
    vt->Signal(SIGHUP);
    EXPECT_EQ(vt->WaitForExit(), 128 + SIGHUP);
  }
  const std::vector<std::string> names = RecoveryNames(*other);
  ASSERT_EQ(names.size(), 1u);

  // The same files on another BBS, which gets a copy of that recovery file.
  const std::unique_ptr<BbsFixture> made = TwoLabelledFiles();
  BbsFixture& bbs = *made;
  const std::string before = bbs.ReadLabelFile();
  const std::string foreign = other->tree().Read("FBB/SYSTEM/" + names[0]);
  bbs.tree().Write("FBB/SYSTEM/" + names[0], foreign);

  auto vt = bbs.Start();
  ASSERT_TRUE(vt->WaitForText("set aside")) << vt->ScreenText();
  EXPECT_EQ(vt->ScreenText().find(kOffer), std::string::npos) << "never offered";
  const std::vector<std::string> after = RecoveryNames(bbs);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_NE(after[0], names[0]) << "set aside under another name";
  EXPECT_EQ(bbs.tree().Read("FBB/SYSTEM/" + after[0]), foreign);
  vt->SendKeys({"Space"});
  ASSERT_TRUE(vt->WaitForText("Vorrand v. 0.30"));
  vt->SendKeys({"F10"});
  EXPECT_EQ(vt->WaitForExit(), 0);
  EXPECT_EQ(bbs.ReadLabelFile(), before);
}

TEST(RecoveryRunsTest, TheQuestionNamesTheLabelFileAndTheNumberOfChanges) {
  const std::unique_ptr<BbsFixture> made = TwoLabelledFiles();
  BbsFixture& bbs = *made;
  ASSERT_NO_FATAL_FAILURE(EditBothAndHangUp(bbs));
  auto vt = bbs.Start();
  ASSERT_TRUE(vt->WaitForText(kOffer));
  EXPECT_TRUE(vt->WaitForText("Apply 2 label changes of an earlier run to YAPPLBL.SYS ? [Y/N]:"))
      << vt->ScreenText();
}

// A label that a recovery file brings must be one that could have been
// typed: a control byte (here the start of an escape sequence) keeps the
// whole file from being applied.
TEST(RecoveryRunsTest, AFileWhoseLabelHoldsAControlByteIsNeverApplied) {
  const std::unique_ptr<BbsFixture> made = TwoLabelledFiles();
  BbsFixture& bbs = *made;
  const std::string before = bbs.ReadLabelFile();
  LabelChange change;
  change.kind = LabelChange::Kind::kSetLabel;
  change.path = "C:\\FILES\\A.ZIP";
  change.record = MakeRecord("C:\\FILES\\A.ZIP", "Al\x1b[2Jpha", 1);
  bbs.tree().Write(
      std::string("FBB/SYSTEM/") + kRecoveryPrefix + "-0000000000000000001-1",
      EncodeRecoveryFile({HostFilePath{bbs.HostOf("C:\\FBB\\SYSTEM\\YAPPLBL.SYS")}, {change}},
                         Fbb515Codec()));

  // Whatever comes first is answered as a sysop who wants the changes would.
  auto vt = bbs.Start();
  for (int answered = 0; answered < 3; ++answered) {
    ASSERT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
    const std::string screen = vt->ScreenText();
    if (screen.find(kOffer) != std::string::npos) {
      vt->SendKeys({"y"});
    } else if (screen.find("set aside") != std::string::npos) {
      vt->SendKeys({"Space"});
    } else {
      break;
    }
  }
  ASSERT_TRUE(vt->WaitForText("Vorrand v. 0.30"));
  ASSERT_TRUE(vt->WaitUntilReady());
  // F10 asks to save only when something was applied; else the run ends.
  EXPECT_EQ(QuitSavingIfAsked(*vt), 0);
  EXPECT_EQ(bbs.ReadLabelFile(), before) << "the label file never takes the control byte";
}

}  // namespace
}  // namespace vorrand::test
