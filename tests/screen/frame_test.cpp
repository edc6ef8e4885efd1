// Start-up and quitting of the whole program in a pseudo-terminal: the plain
// lines before the browser, the exit statuses, and what the terminal shows
// after the program has ended.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"
#include "support/label_records.h"
#include "support/pty_terminal.h"

namespace vorrand::test {
namespace {

// Waiting for this text on the screen tells a test that start-up is over and the browser takes
// keys. It has to match the title character for character, version number included.
constexpr char kBrowserTitle[] = "Vorrand v. 0.30";

// The rows of the terminal from the first, without trailing blanks, up to the
// last row that holds text.
std::vector<std::string> ShownLines(const PtyTerminal& vt) {
  std::vector<std::string> lines;
  for (int row = 1; row <= 25; ++row) {
    std::string line = vt.Row(row);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Blank rows above the last text stay in the list as empty strings, which is why the expected
    // lists below begin with "".
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Good for equality only: the nanoseconds are not padded, so two results cannot be ordered as
// text. A file that stat cannot reach gives an empty string.
std::string ModifiedTime(const std::string& host_path) {
  struct stat facts {};
  if (stat(host_path.c_str(), &facts) != 0) return "";
  return std::to_string(facts.st_mtim.tv_sec) + "." + std::to_string(facts.st_mtim.tv_nsec);
}

TEST(StartUpTest, MissingFbbVariableIsReportedWithWhereFbbConfWasLookedForAndEndsWithStatus1) {
  // "FBB=" with nothing after it removes the variable from the environment;
  // FBBCONF names no file, so that LinFBB's configuration is not found either.
  BbsFixture bbs;
  PtyOptions options;
  options.cwd = bbs.tree().root();
  options.env = {"FBB=", "FBBCONF=/nonexistent-vorrand/fbb.conf",
                 "VORRAND_DRIVES=C=" + bbs.tree().root()};
  // Started directly instead of through the fixture's Start, so that the options above are the
  // ones the test sets itself. The drive map still points C: at the tree, which leaves the missing
  // FBB as the error to report.
  PtyTerminal vt(VORRAND_BINARY, {}, options);
  ASSERT_EQ(vt.WaitForExit(), 1);
  EXPECT_EQ(ShownLines(vt),
            (std::vector<std::string>{
                "", "Wait....", "", "Error! FBB enviroment variable not set. See the .DOC-file",
                "No LinFBB either: /nonexistent-vorrand/fbb.conf (named by FBBCONF) not found"}));
}

TEST(StartUpTest, MalformedDriveMapIsReportedAndEndsWithStatus1) {
  BbsFixture bbs;
  // The map lacks the "=" between the drive letter and the directory.
  auto vt = bbs.Start({"VORRAND_DRIVES=C/srv"});
  ASSERT_EQ(vt->WaitForExit(), 1);
  const std::vector<std::string> shown = ShownLines(*vt);
  ASSERT_EQ(shown.size(), 3u) << vt->ScreenText();
  EXPECT_EQ(shown[1], "Wait....");
  // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
  // wording after it open.
  EXPECT_EQ(shown[2].rfind("Error! - VORRAND_DRIVES: ", 0), 0u) << shown[2];
}

TEST(StartUpTest, MissingInitSrvNamesTheFullFileName) {
  BbsFixture bbs;
  auto vt = bbs.Start({"FBB=C:\\NOBBS\\"});
  ASSERT_EQ(vt->WaitForExit(), 1);
  EXPECT_EQ(ShownLines(*vt),
            (std::vector<std::string>{"", "Wait....", "", "",
                                      "Error! - Could not open: C:\\NOBBS\\INIT.SRV"}));
}

TEST(StartUpTest, VersionWarningsStayReadableAfterTheProgramEnds) {
  // The identifier is matched with regard to case: "fbb 5.15" counts as missing although the
  // number is right, while "FBB5.14" is found and fails on the number. Both are only warnings, so
  // the browser still opens and the exit status is 0.
  const struct {
    std::string version;
    std::vector<std::string> warning;
  } cases[] = {
      {"fbb 5.15 in lower case", {"Warning! - FBB version identifier missing from INIT.SRV!"}},
      {"FBB5.14",
       {"Warning! - The version-id in INIT.SRV does not specify FBB v. 5.15",
        "           The program may not work!"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    InitValues values;
    values.version = c.version;
    BbsFixture bbs(values);
    auto vt = bbs.Start();
    ASSERT_TRUE(vt->WaitForText(kBrowserTitle));
    vt->SendKeys({"F10"});
    ASSERT_EQ(vt->WaitForExit(), 0);
    std::vector<std::string> expected = {"", "Wait....", "", ""};
    expected.insert(expected.end(), c.warning.begin(), c.warning.end());
    expected.push_back("Thanks for using The VORRAND !");
    const std::vector<std::string> shown = ShownLines(*vt);
    // Guards the iterator range below, which needs 6 rows in the first case and 7 in the second.
    // Rows after the thanks line are not compared.
    ASSERT_GE(shown.size(), expected.size()) << vt->ScreenText();
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + expected.size()), expected);
  }
}

TEST(StartUpTest, FileAreaThatCannotBeEnteredEndsWithTheDosErrorCode) {
  // The DOS codes are 3 for a path not found and 15 for an invalid drive. The same number must
  // appear as the exit status and in the runtime error text.
  const struct {
    const char* area;
    int status;
  } cases[] = {{"C:\\NOWHERE\\", 3}, {"D:\\FILES\\", 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.area);
    InitValues values;
    values.file_area = c.area;
    BbsFixture bbs(values);
    auto vt = bbs.Start();
    EXPECT_EQ(vt->WaitForExit(), c.status);
    EXPECT_NE(vt->ScreenText().find("Runtime error " + std::to_string(c.status)), std::string::npos)
        << vt->ScreenText();
  }
}

TEST(StartUpTest, MissingLabelFileShowsTheErrorBoxAndEndsWithStatus1AfterAKey) {
  BbsFixture bbs;
  ASSERT_EQ(std::remove(bbs.tree().Path("FBB/SYSTEM/YAPPLBL.SYS").c_str()), 0);
  auto vt = bbs.Start();
  ASSERT_TRUE(vt->WaitForText("Could not open YAPPLBL.SYS - Press any key to exit"));
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  EXPECT_EQ(vt->Text(13, 14, 63), "Could not open YAPPLBL.SYS - Press any key to exit");
  // The box stands over the start-up text, which keeps its place.
  EXPECT_EQ(vt->Text(2, 1, 8), "Wait....");
  vt->SendKeys({"x"});
  EXPECT_EQ(vt->WaitForExit(), 1);
  // The box is gone and a line end follows the start-up text.
  EXPECT_EQ(ShownLines(*vt), (std::vector<std::string>{"", "Wait...."}));
  // Checked apart from the rows, because ShownLines drops trailing blank rows and would not show
  // where the cursor was left.
  EXPECT_EQ(vt->CursorRow(), 4);
  EXPECT_EQ(vt->CursorColumn(), 1);
}

TEST(StartUpTest, PartialLabelRecordEndsWithStatus100AndLeavesTheFile) {
  // One whole record of 128 bytes and 22 bytes of a second, 150 in all, so the last read comes up
  // short.
  const std::string bytes = std::string(128, '\0') + std::string(22, 'x');
  BbsFixture bbs({}, bytes);
  auto vt = bbs.Start();
  EXPECT_EQ(vt->WaitForExit(), 100);
  EXPECT_EQ(bbs.ReadLabelFile(), bytes);
}

TEST(QuitTest, F10WithoutChangesAsksNothingAndKeepsTheLabelFile) {
  // A record is 128 bytes: the path from 0, the label text from 80, a time stamp at 120 to 123 and
  // the BBS's reserved bytes at 124 to 127. Each replace puts in as many bytes as it takes out,
  // which keeps that size.
  std::string record(128, '\0');
  record.replace(0, 14, "C:\\FILES\\A.ZIP");
  record.replace(80, 4, "Maps");
  record.replace(124, 4, "\x01\x02\x03\x04");
  BbsFixture bbs({}, record);
  bbs.WriteFile("C:\\FILES\\A.ZIP", "zip");
  // Taken before the start, since rewriting the file with the same bytes would pass the content
  // check and show only in the time.
  const std::string before = ModifiedTime(bbs.tree().Path("FBB/SYSTEM/YAPPLBL.SYS"));
  auto vt = bbs.Start();
  ASSERT_TRUE(vt->WaitForText(kBrowserTitle));
  vt->SendKeys({"F10"});
  EXPECT_EQ(vt->WaitForExit(), 0);
  EXPECT_EQ(bbs.ReadLabelFile(), record);
  EXPECT_EQ(ModifiedTime(bbs.tree().Path("FBB/SYSTEM/YAPPLBL.SYS")), before);
  EXPECT_NE(vt->ScreenText().find("Thanks for using The VORRAND !"), std::string::npos);
  EXPECT_TRUE(vt->CursorVisible());
}

TEST(QuitTest, TheSaveQuestionWritesTheSortedListOnlyOnYes) {
  // Unsorted on disk, with the BBS's reserved bytes set.
  const std::string b_zip =
      RecordBytes("C:\\FILES\\B.ZIP", "Second", 0x40302010, {'R', 'S', 'V', '1'});
  const std::string a_zip =
      RecordBytes("C:\\FILES\\A.ZIP", "First", 0x41312111, {'R', 'S', 'V', '2'});
  // Each answer gets a fresh fixture, so the file saved by one run cannot reach the other.
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "Y" : "N");
    BbsFixture bbs({}, b_zip + a_zip);
    for (const char* name : {"C:\\FILES\\A.ZIP", "C:\\FILES\\B.ZIP", "C:\\FILES\\C.ZIP"}) {
      bbs.WriteFile(name, "data");
    }
    auto vt = bbs.Start();
    ASSERT_TRUE(vt->WaitForText(kBrowserTitle));
    vt->SendKeys({"Down", "Down", "Down", "Down", "F2"});  // ".", "..", A.ZIP, B.ZIP, C.ZIP
    EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
    vt->SendText("Third");
    vt->SendKeys({"Enter", "F10"});
    ASSERT_TRUE(vt->WaitForText("Data has been updated - update YAPPLBL.SYS ? [Y/N]: "));
    EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
    EXPECT_EQ(vt->Text(10, 15, 66), "Data has been updated - update YAPPLBL.SYS ? [Y/N]: ");
    // N is already in the answer field, right after the 52 characters of the question.
    EXPECT_EQ(vt->Text(10, 67, 67), "N");
    vt->SendKeys({save ? "y" : "n"});
    ASSERT_EQ(vt->WaitForExit(), 0);
    const std::string saved = bbs.ReadLabelFile();
    if (!save) {
      // On N even the order on disk stays as it was, B.ZIP before A.ZIP, and the new label is
      // dropped.
      EXPECT_EQ(saved, b_zip + a_zip);
      continue;
    }
    ASSERT_EQ(saved.size(), 3u * 128);
    // The two old records change places but keep all their bytes, stamps and reserved bytes
    // included.
    EXPECT_EQ(saved.substr(0, 256), a_zip + b_zip);
    const std::string created = saved.substr(256);
    // The comparison stops at 120 because the stamp that follows depends on the clock. It is
    // checked below only for not being zero, and the reserved bytes of a new record must be zero.
    EXPECT_EQ(created.substr(0, 120), RecordBytes("C:\\FILES\\C.ZIP", "Third").substr(0, 120));
    EXPECT_EQ(created.substr(124), std::string(4, '\0'));
    EXPECT_NE(created.substr(120, 4), std::string(4, '\0'));  // stamped with the present time
  }
}

TEST(QuitTest, CtrlCEndsWithStatus255AndWritesCaretC) {
  BbsFixture bbs;
  auto vt = bbs.Start();
  ASSERT_TRUE(vt->WaitForText(kBrowserTitle));
  vt->SendKeys({"Ctrl-C"});
  EXPECT_EQ(vt->WaitForExit(), 255);
  EXPECT_NE(vt->ScreenText().find("^C"), std::string::npos) << vt->ScreenText();
  // The cursor has to be given back on this way out too, not just after F10.
  EXPECT_TRUE(vt->CursorVisible());
}

}  // namespace
}  // namespace vorrand::test
