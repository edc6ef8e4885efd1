// Host names far longer than a DOS name, in the real program: the name column
// tells them apart, the path row shows the whole name under the bar, and the
// boxes that quote them keep their question and answer on the screen.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/browser_run.h"
#include "support/label_records.h"
#include "support/pty_terminal.h"

namespace vorrand {
namespace {

namespace fs = std::filesystem;

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

class LongNamesScreenTest : public test::BrowserRunTest {};

TEST_F(LongNamesScreenTest, NamesThatDifferAfterTwelveCharactersReadDifferently) {
  // Alike in their first 25 characters; before this, both rows showed
  // "NET_RECORDIN".
  bbs_.tree().Write("FILES/net_recording_2025-12-24_a.mp3", "first");
  bbs_.tree().Write("FILES/net_recording_2025-12-24_b.mp3", "second");
  bbs_.tree().Write("FILES/short.txt", "third");
  Start();
  // ".", ".." on rows 3 and 4.
  EXPECT_EQ(vt_->Text(5, 1, 21), " NET_RE/A.MP3      5 ");
  EXPECT_EQ(vt_->Text(6, 1, 21), " NET_RE/B.MP3      6 ");
  EXPECT_EQ(vt_->Text(7, 1, 21), " SHORT.TXT         5 ");
  EXPECT_EQ(Trimmed(vt_->Row(22)), "C:\\FILES\\");

  // The bar on a cut name puts that whole name after the directory.
  Keys({"Down", "Down"});
  EXPECT_EQ(Trimmed(vt_->Row(22)), "C:\\FILES\\NET_RECORDING_2025-12-24_A.MP3");
  EXPECT_EQ(vt_->CellColour(22, 80), (Colour{0, 6}));
  Keys({"Down"});
  EXPECT_EQ(Trimmed(vt_->Row(22)), "C:\\FILES\\NET_RECORDING_2025-12-24_B.MP3");
  // A name shown whole leaves the directory alone on the row.
  Keys({"Down"});
  EXPECT_EQ(Trimmed(vt_->Row(22)), "C:\\FILES\\");
  // The rows themselves stay as they were drawn.
  EXPECT_EQ(vt_->Text(5, 1, 21), " NET_RE/A.MP3      5 ");
  EXPECT_EQ(vt_->Text(6, 1, 21), " NET_RE/B.MP3      6 ");

  // F3 acts on the row the path row names.
  Keys({"Up", "F3"});
  ASSERT_TRUE(vt_->WaitForText("Delete NET_RECORDING_2025-12-24_B.MP3 ? [Y/N]: "))
      << vt_->ScreenText();
  vt_->SendKeys({"y"});
  EXPECT_TRUE(vt_->WaitUntilReady()) << vt_->ScreenText();
  EXPECT_FALSE(fs::exists(bbs_.tree().Path("FILES/net_recording_2025-12-24_b.mp3")));
  EXPECT_EQ(bbs_.tree().Read("FILES/net_recording_2025-12-24_a.mp3"), "first");
  QuitUnchanged();
}

TEST_F(LongNamesScreenTest, TheDeleteQuestionOfAHundredCharacterNameEndsWithItsAnswer) {
  // Two names of 100 characters that differ only near their ends.
  const std::string start = "recording_of_the_evening_net_" + std::string(58, 'x');
  const std::string first = start + "_part_one.txt";
  const std::string second = start + "_part_two.txt";
  ASSERT_EQ(first.size(), 100u);
  bbs_.tree().Write("FILES/" + first, "one");
  bbs_.tree().Write("FILES/" + second, "two");
  Start();
  // The box spans the screen: the name gives way in its middle, and the
  // question, its answer field and the frame stay whole.
  const std::string shown = "RECORDING_OF_THE_EVENING_NET_..." + std::string(15, 'X');
  Keys({"Down", "Down", "F3"});
  ASSERT_TRUE(vt_->WaitForText("_PART_ONE.TXT ? [Y/N]: ")) << vt_->ScreenText();
  EXPECT_EQ(vt_->Row(13), "\u2551Delete " + shown + "_PART_ONE.TXT ? [Y/N]: N\u2551");
  Keys({"n"});
  Keys({"Down", "F3"});
  ASSERT_TRUE(vt_->WaitForText("_PART_TWO.TXT ? [Y/N]: ")) << vt_->ScreenText();
  EXPECT_EQ(vt_->Row(13), "\u2551Delete " + shown + "_PART_TWO.TXT ? [Y/N]: N\u2551");
  vt_->SendKeys({"y"});
  EXPECT_TRUE(vt_->WaitUntilReady()) << vt_->ScreenText();
  EXPECT_FALSE(fs::exists(bbs_.tree().Path("FILES/" + second)));
  EXPECT_EQ(bbs_.tree().Read("FILES/" + first), "one");
  QuitUnchanged();
}

TEST_F(LongNamesScreenTest, ADestinationOfSeventyCharactersReceivesTheCopy) {
  // "C:\UP\" and 64 characters: 70 in all, past the 40 positions of the field.
  const std::string directory = std::string(32, 'D') + std::string(32, 'E');
  bbs_.tree().MakeDir("UP/" + directory);
  bbs_.WriteFile("C:\\FILES\\A.ZIP", "zip");
  const std::string record = test::RecordBytes("C:\\FILES\\A.ZIP", "weather maps");
  bbs_.WriteLabelFile(record);
  Start();
  Keys({"Down", "Down", "F5"});
  ASSERT_TRUE(vt_->WaitForText("[ Copy files to: ]")) << vt_->ScreenText();
  const int bells = vt_->Bells();
  Keys({"Alt-D", "c:\\up\\" + directory});
  // The field shows the end of the text, the cursor just after it.
  EXPECT_EQ(vt_->Text(13, 20, 59), std::string(8, 'D') + std::string(32, 'E'));
  EXPECT_EQ(vt_->CursorColumn(), 60);
  EXPECT_EQ(vt_->Bells(), bells);
  Keys({"Enter"});
  EXPECT_EQ(bbs_.tree().Read("UP/" + directory + "/A.ZIP"), "zip");
  vt_->SendKeys({"F10"});
  ASSERT_TRUE(vt_->WaitForText("Data has been updated - update YAPPLBL.SYS ? [Y/N]:"))
      << vt_->ScreenText();
  vt_->SendKeys({"y"});
  EXPECT_EQ(vt_->WaitForExit(), 0);
  const std::string saved = bbs_.ReadLabelFile();
  ASSERT_EQ(saved.size(), 2 * record.size());
  EXPECT_EQ(saved.substr(0, record.size()), record);
  EXPECT_EQ(saved.substr(record.size(), 77),
            "C:\\UP\\" + directory + "\\A.ZIP" + std::string(1, '\0'));
}

TEST_F(LongNamesScreenTest, TheDestinationRefusesACharacterPastTheMostAPathHolds) {
  bbs_.WriteFile("C:\\FILES\\A.ZIP", "zip");
  Start();
  Keys({"Down", "Down", "F5"});
  ASSERT_TRUE(vt_->WaitForText("[ Copy files to: ]")) << vt_->ScreenText();
  const std::string most = "C:\\" + std::string(76, 'X');  // 79 characters
  Keys({"Alt-D", most});
  const int bells = vt_->Bells();
  Keys({"Y"});
  EXPECT_GT(vt_->Bells(), bells);
  EXPECT_EQ(vt_->Text(13, 20, 59), std::string(40, 'X'));
  // Home shows where the text starts: nothing was added.
  Keys({"Home"});
  EXPECT_EQ(vt_->Text(13, 20, 59), "C:\\" + std::string(37, 'X'));
  EXPECT_EQ(vt_->CursorColumn(), 20);
  Keys({"Esc"});
  QuitUnchanged();
}

}  // namespace
}  // namespace vorrand
