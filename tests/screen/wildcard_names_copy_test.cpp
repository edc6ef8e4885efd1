// Files whose names hold '*' or '?', and files whose DOS names carry a tag
// (a host name that is not UTF-8), are copied and moved like any other: the
// new file takes the source's host name, and the labels follow. Only a name
// the user types is refused for holding a wildcard.
#include <gtest/gtest.h>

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

// The host names in a directory of the tree, in byte order.
std::vector<std::string> Names(const TempTree& tree, const std::string& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(tree.Path(dir))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WildcardNamesCopyTest, StarQuestionMarkAndTaggedNamesAreCopiedAndMovedUnderTheirOwnNames) {
  const std::string bad = "bad\xF4.txt";  // not UTF-8: its DOS name is tagged
  BbsFixture bbs({}, RecordBytes("C:\\FILES\\*STAR.TXT", "starred") +
                         RecordBytes("C:\\FILES\\Q?.TXT", "quest"));
  bbs.tree().Write("FILES/*STAR.TXT", "star");
  bbs.tree().Write("FILES/Q?.TXT", "question");
  bbs.tree().Write("FILES/" + bad, "bad");
  bbs.tree().MakeDir("DEST");
  bbs.tree().MakeDir("MOVED");
  const std::vector<std::string> names = {"*STAR.TXT", "Q?.TXT", bad};

  auto vt = bbs.Start();
  ASSERT_TRUE(vt->WaitForText("Vorrand v. 0.30"));
  ASSERT_TRUE(vt->WaitUntilReady());
  // *STAR.TXT, ".", "..", BAD?~XXXX.TXT, Q?.TXT; the bar on the first row.
  ASSERT_EQ(vt->Text(3, 2, 10), "*STAR.TXT") << vt->ScreenText();
  ASSERT_EQ(vt->Text(6, 2, 5), "BAD?") << vt->ScreenText();
  ASSERT_EQ(vt->Text(7, 2, 7), "Q?.TXT") << vt->ScreenText();
  const auto tag_all = [&] {
    // From wherever the bar is, up to the first row.
    vt->SendKeys(
        {"Up", "Up", "Up", "Up", "Space", "Down", "Down", "Down", "Space", "Down", "Space"});
    ASSERT_TRUE(vt->WaitUntilReady());
  };

  tag_all();
  vt->SendKeys({"F5"});
  ASSERT_TRUE(vt->WaitForText("[ Copy files to: ]"));
  vt->SendKeys({"Alt-D", "C:\\DEST", "Enter"});
  ASSERT_TRUE(vt->WaitUntilReady());
  EXPECT_EQ(vt->Output().find("Cannot create"), std::string::npos) << vt->ScreenText();
  EXPECT_EQ(Names(bbs.tree(), "DEST"), (std::vector<std::string>{"*STAR.TXT", "Q?.TXT", bad}));
  EXPECT_EQ(bbs.tree().Read("DEST/" + bad), "bad");

  tag_all();
  vt->SendKeys({"F6"});
  ASSERT_TRUE(vt->WaitForText("[ Move files to: ]"));
  vt->SendKeys({"Alt-D", "C:\\MOVED", "Enter"});
  ASSERT_TRUE(vt->WaitUntilReady());
  EXPECT_EQ(vt->Output().find("Cannot create"), std::string::npos) << vt->ScreenText();
  EXPECT_EQ(Names(bbs.tree(), "MOVED"), (std::vector<std::string>{"*STAR.TXT", "Q?.TXT", bad}));
  EXPECT_TRUE(Names(bbs.tree(), "FILES").empty());
  EXPECT_EQ(bbs.tree().Read("MOVED/Q?.TXT"), "question");

  vt->SendKeys({"F10"});
  ASSERT_TRUE(vt->WaitForText("Data has been updated"));
  vt->SendKeys({"y"});
  EXPECT_EQ(vt->WaitForExit(), 0);
  std::vector<std::string> saved = LabelTexts(bbs.ReadLabelFile());
  std::sort(saved.begin(), saved.end());
  EXPECT_EQ(saved,
            (std::vector<std::string>{"C:\\DEST\\*STAR.TXT=starred", "C:\\DEST\\Q?.TXT=quest",
                                      "C:\\MOVED\\*STAR.TXT=starred", "C:\\MOVED\\Q?.TXT=quest"}));
}

}  // namespace
}  // namespace vorrand::test
