// Ctrl-C ends the program with status 255 wherever it is pressed, and keeps
// the run's unsaved label changes as a hang-up does: the next start offers
// them. In a tagged move it acts between two files, after the label change
// of the file just moved, so that the labels stay in step with the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"
#include "support/label_records.h"
#include "support/pty_terminal.h"

namespace vorrand::test {
namespace {

constexpr char kOffer[] = "of an earlier run";

// Starts Vorrand on `bbs` and answers Y to every offer of an earlier run's
// changes; the terminal once the browser shows.
std::unique_ptr<PtyTerminal> StartApplying(BbsFixture& bbs, int* offers) {
  auto vt = bbs.Start();
  *offers = 0;
  for (;;) {
    EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
    if (vt->ScreenText().find(kOffer) == std::string::npos) break;
    ++*offers;
    vt->SendKeys({"y"});
  }
  EXPECT_TRUE(vt->WaitForText("Vorrand v. 0.30"));
  return vt;
}

// Where Ctrl-C comes after A.ZIP's label was edited: the keys that lead
// there from the bar on A.ZIP, and a text that shows they took effect.
struct BreakPlace {
  const char* where;
  std::vector<std::string> keys;
  const char* shown;
};

TEST(BreakTest, CtrlCAnywhereKeepsTheChangesForTheNextStart) {
  const BreakPlace places[] = {
      {"the key loop", {}, "Alpha!"},
      {"a form", {"Down", "F2", "typed"}, "Betatyped"},
      {"a timed notice", {"F1"}, "the .DOC-file"},
  };
  for (const BreakPlace& place : places) {
    SCOPED_TRACE(place.where);
    const std::unique_ptr<BbsFixture> made = TwoLabelledFiles();
    BbsFixture& bbs = *made;
    const std::string before = bbs.ReadLabelFile();
    {
      auto vt = bbs.Start();
      ASSERT_TRUE(vt->WaitForText("Vorrand v. 0.30"));
      vt->SendKeys({"Down", "Down", "F2"});  // past "." and ".." to A.ZIP
      ASSERT_TRUE(vt->WaitUntilReady());
      vt->SendText("!");
      vt->SendKeys({"Enter"});
      ASSERT_TRUE(vt->WaitForText("Alpha!"));
      ASSERT_TRUE(vt->WaitUntilReady());
      for (const std::string& key : place.keys) vt->SendKeys({key});
      ASSERT_TRUE(vt->WaitForText(place.shown)) << vt->ScreenText();
      vt->SendKeys({"Ctrl-C"});
      EXPECT_EQ(vt->WaitForExit(), 255);
      EXPECT_NE(vt->Output().find("^C"), std::string::npos);
    }
    EXPECT_EQ(bbs.ReadLabelFile(), before) << "nothing saved without the Y at quitting";
    EXPECT_EQ(RecoveryNames(bbs).size(), 1u);

    int offers = 0;
    auto vt = StartApplying(bbs, &offers);
    EXPECT_EQ(offers, 1);
    EXPECT_EQ(QuitSavingIfAsked(*vt), 0);
    EXPECT_EQ(LabelTexts(bbs.ReadLabelFile()),
              (std::vector<std::string>{"C:\\FILES\\A.ZIP=Alpha!", "C:\\FILES\\B.ZIP=Beta"}));
    EXPECT_TRUE(RecoveryNames(bbs).empty()) << "applied and saved: done with";
  }
}

TEST(BreakInABatchTest, CtrlCDuringATaggedMoveStopsBetweenTwoFilesWithTheLabelsInStep) {
  const std::vector<std::string> names = {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP", "E.ZIP", "F.ZIP"};
  std::string records;
  for (const std::string& name : names) records += RecordBytes("C:\\FILES\\" + name, name + "!");
  BbsFixture bbs({}, records);
  for (const std::string& name : names) bbs.WriteFile("C:\\FILES\\" + name, name);
  bbs.tree().MakeDir("MOVED");
  {
    auto vt = bbs.Start();
    ASSERT_TRUE(vt->WaitForText("Vorrand v. 0.30"));
    vt->SendKeys({"Down", "Down"});  // past "." and ".."
    for (std::size_t i = 0; i < names.size(); ++i) vt->SendKeys({"Space", "Down"});
    ASSERT_TRUE(vt->WaitUntilReady());
    vt->SendKeys({"F6"});
    ASSERT_TRUE(vt->WaitForText("[ Move files to: ]"));
    vt->SendKeys({"Alt-D", "C:\\MOVED", "Enter"});
    ASSERT_TRUE(vt->WaitForText("Moving B.ZIP")) << vt->ScreenText();
    vt->SendKeys({"Ctrl-C"});
    EXPECT_EQ(vt->WaitForExit(), 255);
  }
  // Where each file is now.
  std::vector<std::string> places;
  int moved = 0;
  for (const std::string& name : names) {
    const bool there = bbs.tree().Exists("MOVED/" + name);
    EXPECT_NE(there, bbs.tree().Exists("FILES/" + name)) << name << " in one place";
    places.push_back((there ? "C:\\MOVED\\" : "C:\\FILES\\") + name + "=" + name + "!");
    moved += there ? 1 : 0;
  }
  EXPECT_GE(moved, 1);
  EXPECT_LT(moved, static_cast<int>(names.size())) << "the batch stops between two files";

  int offers = 0;
  auto vt = StartApplying(bbs, &offers);
  EXPECT_EQ(QuitSavingIfAsked(*vt), 0);
  std::vector<std::string> saved = LabelTexts(bbs.ReadLabelFile());
  std::sort(saved.begin(), saved.end());
  std::sort(places.begin(), places.end());
  EXPECT_EQ(saved, places) << "every label names its file where it is";
}

}  // namespace
}  // namespace vorrand::test
