// The browser in the real program: vorrand runs on a small BBS in a
// pseudo-terminal, keys go in by name, and the test reads the screen.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "labels/label_file.h"
#include "support/bbs_fixture.h"
#include "support/pty_terminal.h"

namespace vorrand {
namespace {

using test::BbsFixture;
using test::InitValues;
using test::PtyTerminal;

// Start signal as well as expected text: Run() waits for this title before a test sends its first
// key. Its 15 characters fill columns 33 to 47 of row 1.
constexpr char kTitle[] = "Vorrand v. 0.30";

// Makes one label-file record with the program's own EncodeRecord. Only the path and the label are
// set; the other fields keep the defaults of LabelRecord. Several results can be joined into one
// label file.
std::string RecordBytes(std::string_view path, std::string_view label) {
  LabelRecord record;
  SetFieldText(record.path, path);
  SetFieldText(record.label, label);
  const auto bytes = EncodeRecord(record);
  return std::string(bytes.begin(), bytes.end());
}

// The leading zero keeps byte order and number order the same: F02 sorts before F10, so a test can
// work out which file stands on which row.
std::string TwoDigits(int number) { return (number < 10 ? "0" : "") + std::to_string(number); }

// A BBS whose file area C:\FILES\ holds `files` files F01.TXT ... (so that
// the list is ".", "..", F01.TXT ...), started and drawn.
class BrowserScreenTest : public testing::Test {
 protected:
  // The files are written before Run(), so the program finds them in its first listing. Tests that
  // need other files build bbs_ themselves and then call Run().
  void Start(int files, const InitValues& values = {}, std::string_view labels = "") {
    bbs_ = std::make_unique<BbsFixture>(values, labels);
    for (int i = 1; i <= files; ++i) {
      // File i holds i bytes, so the size column can be foretold: F01.TXT shows 1.
      bbs_->WriteFile("C:\\FILES\\F" + TwoDigits(i) + ".TXT", std::string(i, 'x'));
    }
    Run();
  }
  // Needs bbs_ to be set. The title shows that the program has started; the second wait lets the
  // rest of the page follow before a test reads it.
  void Run(const std::vector<std::string>& extra_env = {}) {
    vt_ = bbs_->Start(extra_env);
    ASSERT_TRUE(vt_->WaitForText(kTitle)) << vt_->ScreenText();
    EXPECT_TRUE(vt_->WaitUntilReady()) << vt_->ScreenText();
  }
  // Sends the keys in one go and waits once, so the screen read afterwards shows the result of the
  // last key. Tests that must catch a question or a passing notice call vt_->SendKeys and
  // WaitForText instead.
  void Keys(std::initializer_list<std::string_view> names) {
    vt_->SendKeys(names);
    EXPECT_TRUE(vt_->WaitUntilReady()) << vt_->ScreenText();
  }
  void Repeat(std::string_view name, int times) {
    for (int i = 0; i < times; ++i) vt_->SendKeys({name});
    EXPECT_TRUE(vt_->WaitUntilReady()) << vt_->ScreenText();
  }
  // The name on page row `page_row` (columns 2 to 13, blanks trimmed).
  std::string NameOn(int page_row) const {
    // Rows 1 and 2 of the screen hold the title and the column heads, so page rows 1 to 19 are
    // screen rows 3 to 21. Column 1 is left out because it holds the tag mark.
    std::string name = vt_->Text(page_row + 2, 2, 13);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // An empty page row gives an empty string.
    return name;
  }
  // The page rows whose first and last cells carry the bar's colours.
  std::vector<int> BarRows() const {
    // Returns a list, not one number, so that a missing bar and a second bar left behind on an old
    // row both fail a comparison with one expected row.
    std::vector<int> rows;
    for (int page_row = 1; page_row <= 19; ++page_row) {
      if (vt_->CellColour(page_row + 2, 1) == Colour{1, 2} &&
          vt_->CellColour(page_row + 2, 80) == Colour{1, 2}) {
        rows.push_back(page_row);
      }
    }
    return rows;
  }
  // Only for tests that leave the labels unchanged. After a change F10 asks a question first, and
  // the program would not end here.
  void Quit() {
    vt_->SendKeys({"F10"});
    EXPECT_EQ(vt_->WaitForExit(), 0) << vt_->ScreenText();
  }
  // F10 after the labels changed: the save question, answered N.
  void QuitWithoutSaving() {
    vt_->SendKeys({"F10"});
    // The answer goes in only once the question is up. The wait also shows that the program counts
    // the labels as changed.
    ASSERT_TRUE(vt_->WaitForText("update YAPPLBL.SYS ?")) << vt_->ScreenText();
    vt_->SendKeys({"n"});
    EXPECT_EQ(vt_->WaitForExit(), 0) << vt_->ScreenText();
  }

  // Members are destroyed in reverse order, so vt_ goes before the BBS that its program runs on.
  std::unique_ptr<BbsFixture> bbs_;
  std::unique_ptr<PtyTerminal> vt_;
};

// With three files the page holds ".", "..", F01.TXT, F02.TXT and F03.TXT, so screen row 5 is the
// first file.
TEST_F(BrowserScreenTest, DrawsEveryRowInItsColours) {
  Start(3);
  EXPECT_EQ(vt_->Text(1, 33, 47), kTitle);
  // "Comment" begins at column 40, the column where the labels below it begin.
  EXPECT_EQ(vt_->Text(2, 1, 46), "Filename     Size    Date     Time     Comment");
  EXPECT_EQ(vt_->Text(22, 1, 10), "C:\\FILES\\ ");
  EXPECT_EQ(vt_->Text(23, 1, 12), "F1 : HELP   ");
  EXPECT_EQ(vt_->Text(23, 13, 13), "\u2551");
  EXPECT_EQ(vt_->Text(25, 62, 62), "\u2551");
  EXPECT_EQ(vt_->Text(23, 63, 73), " TAGGED : 0");
  EXPECT_EQ(NameOn(3), "F01.TXT");
  EXPECT_EQ(vt_->Text(5, 15, 20), "     1");
  EXPECT_EQ(vt_->Text(5, 40, 49), "[ Orphan ]");
  EXPECT_EQ(vt_->Text(3, 15, 20), " <DIR>");
  EXPECT_EQ(vt_->Text(3, 40, 49), std::string(10, ' '));  // "." has no orphan mark
  // Samples both ends of most bands of colour, and the middle of an empty page row. Row 3 has the
  // bar's colours because the bar starts on the first entry, while row 4 is a plain row.
  const struct {
    int row, column;
    Colour colour;
  } cells[] = {
      {1, 1, {15, 1}},  {1, 80, {15, 1}}, {2, 1, {0, 7}},    {2, 80, {0, 7}},   {3, 1, {1, 2}},
      {3, 80, {1, 2}},  {4, 1, {15, 0}},  {4, 80, {15, 0}},  {21, 40, {15, 0}}, {22, 1, {0, 6}},
      {22, 80, {0, 6}}, {23, 1, {15, 1}}, {25, 80, {15, 1}}, {23, 79, {15, 1}},
  };
  for (const auto& c : cells) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
    EXPECT_EQ(vt_->CellColour(c.row, c.column), c.colour);
  }
  EXPECT_FALSE(vt_->CursorVisible());
  Quit();
}

// 38 files and the two dot entries make 40, so entry n is file n - 2. PgDn moves the top by 18,
// from entry 1 to 19. A second full step would give 37, but the last page starts at 23, which puts
// entry 40 on row 18. PgUp then goes from 23 to 5.
TEST_F(BrowserScreenTest, PagesThroughFortyEntries) {
  Start(38);
  Keys({"PgDn"});
  EXPECT_EQ(NameOn(1), "F17.TXT");  // entry 19
  Keys({"PgDn"});
  EXPECT_EQ(NameOn(1), "F21.TXT");  // entry 23
  EXPECT_EQ(NameOn(18), "F38.TXT");
  EXPECT_EQ(NameOn(19), "");
  Keys({"PgUp"});
  EXPECT_EQ(NameOn(1), "F03.TXT");  // entry 5
  EXPECT_EQ(BarRows(), std::vector<int>{1});
  Quit();
}

// Ten entries fit on one page, so neither End nor PgDn may move the top away from entry 1.
TEST_F(BrowserScreenTest, ShowsTenEntriesFromTheFirstAndBeepsAtTheTop) {
  Start(8);
  Keys({"End"});
  EXPECT_EQ(NameOn(1), ".");
  EXPECT_EQ(NameOn(10), "F08.TXT");
  Keys({"PgDn"});
  EXPECT_EQ(NameOn(1), ".");
  // Bells() is a running count. It is taken just before the key, so bells from earlier keys do not
  // matter.
  const int bells = vt_->Bells();
  Keys({"PgUp"});
  EXPECT_GT(vt_->Bells(), bells);
  EXPECT_EQ(NameOn(1), ".");
  Quit();
}

TEST_F(BrowserScreenTest, KeepsOrCorrectsTheBarRowAsThePageMoves) {
  Start(38);
  // From row 1, 18 steps reach row 19, the last row of the page.
  Repeat("Down", 18);
  EXPECT_EQ(BarRows(), std::vector<int>{19});
  Keys({"End"});  // row 19 is empty now: the bar goes to row 18
  EXPECT_EQ(BarRows(), std::vector<int>{18});
  EXPECT_EQ(NameOn(18), "F38.TXT");

  Keys({"Home"});
  // Home changes the page but leaves the bar on row 18, and 11 steps up from there give row 7.
  Repeat("Up", 11);
  EXPECT_EQ(BarRows(), std::vector<int>{7});
  // Row 7 is filled on both pages, so the bar need not be corrected and comes back to the same
  // row.
  Keys({"PgDn", "Home"});
  EXPECT_EQ(BarRows(), std::vector<int>{7});
  EXPECT_EQ(NameOn(7), "F05.TXT");  // the seventh entry
  Quit();
}

TEST_F(BrowserScreenTest, DownOnRow19ScrollsTheLastEntryToRow18) {
  Start(38);
  Repeat("Down", 18);
  // PgDn puts entry 19 at the top, so row 19 shows entry 37. With the bar on the last row each
  // Down scrolls by one, and three of them bring entry 40, F38.TXT, to row 19.
  Keys({"PgDn", "Down", "Down", "Down"});
  EXPECT_EQ(NameOn(19), "F38.TXT");
  EXPECT_EQ(BarRows(), std::vector<int>{19});
  // One more step leaves row 19 empty and the last entry on row 18. The bar follows it there, and
  // the next Down can only beep.
  Keys({"Down"});
  EXPECT_EQ(NameOn(18), "F38.TXT");
  EXPECT_EQ(BarRows(), std::vector<int>{18});
  const int bells = vt_->Bells();
  Keys({"Down"});
  EXPECT_GT(vt_->Bells(), bells);
  EXPECT_EQ(BarRows(), std::vector<int>{18});
  Quit();
}

TEST_F(BrowserScreenTest, SpaceTagsAndUntagsAFile) {
  Start(3);
  Keys({"Down", "Down", "Space"});
  EXPECT_EQ(vt_->Text(5, 1, 1), "*");
  EXPECT_EQ(vt_->CellColour(5, 1), (Colour{1, 2}));
  // The whole six-column number field is read, so digits left over from an earlier count would
  // show.
  EXPECT_EQ(vt_->Text(23, 73, 78), "1     ");
  EXPECT_EQ(vt_->CellColour(23, 73), (Colour{14, 1}));
  EXPECT_EQ(vt_->CellColour(23, 78), (Colour{14, 1}));
  EXPECT_EQ(vt_->CellColour(23, 79), (Colour{15, 1}));
  // Space leaves the bar where it is, so the second one acts on the same file and takes the tag
  // off.
  Keys({"Space"});
  EXPECT_EQ(vt_->Text(5, 1, 1), " ");
  EXPECT_EQ(vt_->Text(23, 73, 78), "0     ");
  const int bells = vt_->Bells();
  // Home does not move the bar off row 3, hence the two Ups to reach ".".
  Keys({"Home", "Up", "Up", "Space"});  // "." is a directory
  EXPECT_GT(vt_->Bells(), bells);
  EXPECT_EQ(vt_->Text(3, 1, 1), " ");
  Quit();
}

// Follows the path line, the tags and the bar through each change of directory: down into SUB,
// into "." itself, and up twice to the root.
TEST_F(BrowserScreenTest, EnterGoesIntoDirectoriesUpToTheDrivesRoot) {
  bbs_ = std::make_unique<BbsFixture>();
  bbs_->WriteFile("C:\\FILES\\A.TXT", "a");
  bbs_->WriteFile("C:\\FILES\\SUB\\INNER.TXT", "inner");
  Run();
  Keys({"Down", "Down", "Space"});  // A.TXT
  EXPECT_EQ(vt_->Text(23, 73, 78), "1     ");
  // Entering a directory starts afresh: no tags, and the bar on row 1.
  Keys({"Down", "Enter"});  // SUB
  EXPECT_EQ(vt_->Text(22, 1, 15), "C:\\FILES\\SUB\\  ");
  EXPECT_EQ(NameOn(3), "INNER.TXT");
  EXPECT_EQ(vt_->Text(23, 73, 78), "0     ");
  EXPECT_EQ(BarRows(), std::vector<int>{1});

  // INNER.TXT is tagged first. Entering "." keeps the path but reads the directory again, which
  // the lost tag shows.
  Keys({"Down", "Down", "Space", "Home", "Up", "Up", "Enter"});  // "."
  EXPECT_EQ(vt_->Text(22, 1, 15), "C:\\FILES\\SUB\\  ");
  EXPECT_EQ(vt_->Text(5, 1, 1), " ");
  EXPECT_EQ(vt_->Text(23, 73, 78), "0     ");

  Keys({"Down", "Enter"});  // ".."
  // The blank in column 10 shows that the longer path was wiped; the S of SUB stood there.
  EXPECT_EQ(vt_->Text(22, 1, 10), "C:\\FILES\\ ");
  Keys({"Down", "Enter"});  // ".." again: the root has no "." or ".."
  EXPECT_EQ(vt_->Text(22, 1, 4), "C:\\ ");
  EXPECT_EQ(NameOn(1), "FBB");
  EXPECT_EQ(NameOn(2), "FILES");
  Quit();
}

TEST_F(BrowserScreenTest, DecliningTheDeleteLeavesThePageAsItWas) {
  Start(38);
  // PgDn puts entry 19 at the top, and two steps down reach entry 21, which is F19.TXT.
  Keys({"PgDn", "Down", "Down"});
  const std::string before = vt_->ScreenText();
  ASSERT_EQ(NameOn(3), "F19.TXT");
  vt_->SendKeys({"F3"});
  ASSERT_TRUE(vt_->WaitForText("Delete F19.TXT ? [Y/N]: ")) << vt_->ScreenText();
  Keys({"n"});
  EXPECT_EQ(vt_->ScreenText(), before);
  // The bar is a matter of colour, so it is checked apart from the text.
  EXPECT_EQ(BarRows(), std::vector<int>{3});
  EXPECT_TRUE(bbs_->tree().Exists("FILES/F19.TXT"));
  Quit();
}

TEST_F(BrowserScreenTest, AfterACopyThePageStartsAgainWithTheLabelsOfItsRows) {
  bbs_ = std::make_unique<BbsFixture>(InitValues{}, RecordBytes("C:\\FILES\\A.TXT", "Alpha") +
                                                        RecordBytes("C:\\FILES\\B.TXT", "Beta"));
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
    bbs_->WriteFile(std::string("C:\\FILES\\") + name, name);
  }
  bbs_->tree().MakeDir("FILES/SUB");
  Run();
  // The list is ".", "..", A.TXT, B.TXT, C.TXT, SUB, so these keys stop on rows 3 and 5.
  Keys({"Down", "Down", "Space", "Down", "Down", "Space"});  // A.TXT and C.TXT
  EXPECT_EQ(vt_->Text(23, 73, 78), "2     ");
  vt_->SendKeys({"F5"});
  ASSERT_TRUE(vt_->WaitForText("Copy files to:")) << vt_->ScreenText();
  // The field starts with the browsed directory, so typing SUB after it makes C:\FILES\SUB.
  vt_->SendKeys({"SUB", "Enter"});
  EXPECT_TRUE(vt_->WaitUntilReady()) << vt_->ScreenText();
  const struct {
    int page_row;
    std::string name, label;
  } rows[] = {{1, ".", ""},
              {3, "A.TXT", "Alpha"},
              {4, "B.TXT", "Beta"},
              {5, "C.TXT", "[ Orphan ]"},
              {6, "SUB", "[ Orphan ]"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(NameOn(row.page_row), row.name);
    // A label of n characters ends at column 39 + n: "Alpha" takes columns 40 to 44.
    EXPECT_EQ(vt_->Text(row.page_row + 2, 40, 39 + row.label.size()), row.label);
    EXPECT_EQ(vt_->Text(row.page_row + 2, 1, 1), " ");
  }
  EXPECT_EQ(vt_->Text(23, 73, 78), "0     ");
  // The bar stays on row 5 after the copy, so one Down below reaches SUB on row 6.
  EXPECT_EQ(BarRows(), std::vector<int>{5});

  Keys({"Down", "Enter"});  // into SUB: the copies kept their labels
  EXPECT_EQ(vt_->Text(22, 1, 14), "C:\\FILES\\SUB\\ ");
  EXPECT_EQ(NameOn(3), "A.TXT");
  EXPECT_EQ(vt_->Text(5, 40, 44), "Alpha");
  EXPECT_EQ(NameOn(4), "C.TXT");
  EXPECT_EQ(vt_->Text(6, 40, 49), "[ Orphan ]");
  // Copying the labelled A.TXT added a record, so F10 asks whether to save.
  QuitWithoutSaving();
}

TEST_F(BrowserScreenTest, ShowsALabelOf39CharactersUpToColumn78) {
  // The text before the signs is 24 characters long, and 24 + 15 = 39, which fills columns 40 to
  // 78.
  const std::string label = "Label of 39 characters: " + std::string(15, '=');
  Start(1, {}, RecordBytes("C:\\FILES\\F01.TXT", label));
  EXPECT_EQ(vt_->Text(5, 40, 78), label);
  EXPECT_EQ(vt_->Text(5, 79, 80), "  ");
  Quit();
}

TEST_F(BrowserScreenTest, CutsALongPathAtColumn80) {
  InitValues values;
  // 9 + 40 + 1 + 40 + 1 = 91 characters, 11 more than a row holds. Only the display is cut: X.TXT
  // is still found and listed.
  values.file_area = "C:\\FILES\\" + std::string(40, 'D') + "\\" + std::string(40, 'E') + "\\";
  bbs_ = std::make_unique<BbsFixture>(values);
  bbs_->WriteFile(values.file_area + "X.TXT", "x");
  Run();
  EXPECT_EQ(vt_->Row(22), values.file_area.substr(0, 80));
  EXPECT_EQ(NameOn(3), "X.TXT");
  Quit();
}

// A drive's root has no dot entries, so an empty one gives a list with no entry at all, and no row
// for the bar.
TEST_F(BrowserScreenTest, AnEmptyDriveRootBeepsForEveryKeyButF10) {
  test::TempTree empty;
  InitValues values;
  values.file_area = "D:\\";
  bbs_ = std::make_unique<BbsFixture>(values);
  test::PtyOptions options;
  // Started by hand because two drives are needed: C: is the fixture's tree with the BBS, and D:
  // is the empty directory.
  options.env = {"FBB=C:\\FBB", "VORRAND_DRIVES=C=" + bbs_->tree().root() + ";D=" + empty.root()};
  options.cwd = bbs_->tree().root();
  vt_ = std::make_unique<PtyTerminal>(VORRAND_BINARY, std::vector<std::string>{}, options);
  ASSERT_TRUE(vt_->WaitForText(kTitle)) << vt_->ScreenText();
  EXPECT_TRUE(vt_->WaitUntilReady()) << vt_->ScreenText();
  EXPECT_EQ(vt_->Text(22, 1, 4), "D:\\ ");
  EXPECT_TRUE(BarRows().empty());
  for (const char* key : {"Enter", "Space", "F2", "F3", "F5", "F6", "F8", "F9", "Home", "Up",
                          "PgUp", "End", "Down", "PgDn"}) {
    SCOPED_TRACE(key);
    const int bells = vt_->Bells();
    Keys({key});
    EXPECT_GT(vt_->Bells(), bells);
    EXPECT_TRUE(BarRows().empty());
    EXPECT_EQ(vt_->Text(3, 1, 80), std::string(80, ' '));
  }
  Quit();
}

TEST_F(BrowserScreenTest, StaysInPlaceWhenADirectoryCannotBeEntered) {
  bbs_ = std::make_unique<BbsFixture>();
  bbs_->WriteFile("C:\\FILES\\A.TXT", "a");
  bbs_->tree().MakeDir("FILES/GONE");
  Run();
  // Removed on the host after the program has listed it, so the row is still there but the
  // directory is not.
  std::filesystem::remove(bbs_->HostOf("C:\\FILES\\GONE"));
  // Not Keys(): that waits until the program is ready again, and by then the notice has gone.
  vt_->SendKeys({"Down", "Down", "Down", "Enter"});
  EXPECT_TRUE(vt_->WaitForText("Cannot enter: GONE")) << vt_->ScreenText();
  EXPECT_TRUE(vt_->WaitUntilReady()) << vt_->ScreenText();
  EXPECT_EQ(vt_->ScreenText().find("Cannot enter"), std::string::npos);
  EXPECT_TRUE(vt_->Running());
  EXPECT_EQ(vt_->Text(22, 1, 10), "C:\\FILES\\ ");
  // The old list stays, the vanished directory included, with the bar still on it.
  EXPECT_EQ(NameOn(4), "GONE");
  EXPECT_EQ(BarRows(), std::vector<int>{4});
  Quit();
}

TEST_F(BrowserScreenTest, ListsHostNamesThatAreNotDosNames) {
  bbs_ = std::make_unique<BbsFixture>();
  bbs_->tree().Write("FILES/readme.txt", "r");
  bbs_->tree().Write("FILES/A long name for a picture.jpg", "p");
  // These two share one DOS spelling. The file that has exactly that name shows it, and the other
  // shows its host name; "CASE.TXT" comes first because capitals sort before small letters.
  bbs_->tree().Write("FILES/Case.txt", "1");
  bbs_->tree().Write("FILES/CASE.TXT", "2");
  // The literal is split because a hex escape takes in every hex digit after it: the a of "and"
  // and the e of "esc" would become part of the character.
  bbs_->tree().Write(
      "FILES/bell\x07"
      "and\x1b"
      "esc",
      "3");
  Run();
  // ".", "..", then byte order of the DOS names.
  // Cut in its middle, keeping its start and its extension.
  EXPECT_EQ(NameOn(3), "A LONG/E.JPG");
  EXPECT_EQ(vt_->Text(5, 2, 14), "A LONG/E.JPG ");
  // The control characters show as their CP437 pictures, one cell each, so the name just fills the
  // 12 columns.
  EXPECT_EQ(NameOn(4), "BELL\u2022AND\u2190ESC");
  EXPECT_EQ(NameOn(5), "CASE.TXT");
  EXPECT_EQ(NameOn(6), "Case.txt");
  EXPECT_EQ(NameOn(7), "README.TXT");
  // The raw output is searched because a real bell character would leave no trace on the screen.
  EXPECT_EQ(vt_->Output().find("\x07"
                               "AND"),
            std::string::npos);
  Quit();
}

TEST_F(BrowserScreenTest, EscThenADigitActsAsAFunctionKey) {
  Start(3);
  // Esc alone: the program is ready again only once its second has passed,
  // and nothing happened; a digit then is only a digit.
  Keys({"Esc"});
  // Marks the end of the output so far, so that only what the digit brings is searched.
  const std::size_t before = vt_->Output().size();
  Keys({"1"});
  EXPECT_EQ(vt_->Output().find("crazy", before), std::string::npos);
  Keys({"Down"});
  EXPECT_EQ(BarRows(), std::vector<int>{2});
  // A person types the digit after the Esc, not in the same instant: the
  // digit goes in while the program waits for it.
  vt_->SendKeys({"Esc"});
  ASSERT_TRUE(vt_->WaitUntilWaitingForKey()) << vt_->ScreenText();
  vt_->SendKeys({"1"});
  EXPECT_TRUE(vt_->WaitForText("Are you crazy?")) << vt_->ScreenText();
  EXPECT_TRUE(vt_->WaitUntilReady()) << vt_->ScreenText();
  vt_->SendKeys({"Esc"});
  ASSERT_TRUE(vt_->WaitUntilWaitingForKey()) << vt_->ScreenText();
  // Esc and 0 stand for F10, so the program ends with status 0, without a question.
  vt_->SendKeys({"0"});
  EXPECT_EQ(vt_->WaitForExit(), 0) << vt_->ScreenText();
}

}  // namespace
}  // namespace vorrand
