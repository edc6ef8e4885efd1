// The label editor and the file commands in the real program, over a small
// BBS in a temporary tree: the files on disk and the label file saved at F10
// are checked byte for byte.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "browser/browser.h"
#include "support/bbs_fixture.h"
#include "support/local_clock.h"
#include "support/pty_terminal.h"
#include "support/small_disk.h"
#include "util/calendar.h"

namespace vorrand::test {
namespace {

namespace fs = std::filesystem;

// A record of the label file as the BBS stores it: Path (80), Label (40),
// Stamp (4, least significant byte first), Reserved (4).
std::string RecordBytes(std::string_view path, std::string_view label, std::int32_t stamp,
                        const char (&reserved)[5] = "\0\0\0\0") {
  // 80 + 40 + 4 + 4 = 128 bytes, laid out by hand so that the checks do not lean on the program's
  // own encoder. Unused bytes stay zero. Each replace puts in as many bytes as it takes out, so
  // the offsets hold as long as the path has at most 80 characters and the label at most 40.
  std::string bytes(128, '\0');
  bytes.replace(0, path.size(), path);
  bytes.replace(80, label.size(), label);
  const auto value = static_cast<std::uint32_t>(stamp);
  // The low byte goes first: 4242 is 0x1092 and is stored as 92 10 00 00. The value was made
  // unsigned so that the shifts do not depend on its sign.
  for (int i = 0; i < 4; ++i) bytes[120 + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  // The length is given because these bytes may hold zeros, which would end an ordinary C string
  // early. The fifth element of the array is only the terminator.
  bytes.replace(124, 4, reserved, 4);
  return bytes;
}

// The reverse of the stamp part of RecordBytes; the record must reach at least to byte 123.
std::int32_t StampOf(std::string_view record) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    // Through unsigned char first: where char is signed, a byte of 0x80 or more would otherwise
    // spread ones over the higher bytes.
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(record[120 + i])) << (8 * i);
  }
  return static_cast<std::int32_t>(value);
}

// The record with a new stamp.
std::string Restamped(std::string record, std::int32_t stamp) {
  // Only bytes 120 to 123 change. Comparing a saved record with the result shows that path, label
  // and reserved bytes were left as they were.
  return record.replace(120, 4, RecordBytes("", "", stamp).substr(120, 4));
}

// Test data whose right content can be worked out again at any size. Byte values run from 0 to
// 252, for example byte 20 is 260 % 253 = 7.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // The i / 2048 term shifts the pattern by one in each further block of 2048 bytes, so a block
  // that is lost, repeated or swapped changes the content.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13 + i / 2048) % 253);
  return bytes;
}

// The local moment that row `row` of the file list shows in its date and time
// columns ("DD/MM/YY" and "HH:MM:SS"), as a stamp.
TimeStamp ShownStamp(const PtyTerminal& vt, int row) {
  const std::string date = vt.Text(row, 22, 29);
  const std::string time = vt.Text(row, 31, 38);
  const auto field = [](const std::string& text, std::size_t at) {
    // Reads the two digits at an offset. std::stoi throws when it finds no number, so an empty row
    // fails the test instead of giving a false moment.
    return static_cast<std::uint16_t>(std::stoi(text.substr(at, 2)));
  };
  // The columns run day, month, year but the struct wants the year first: "05/03/24" becomes 2024,
  // 3, 5. The two-digit year is taken to be in the 2000s.
  return HostStampOf({static_cast<std::uint16_t>(2000 + field(date, 6)), field(date, 3),
                      field(date, 0), field(time, 0), field(time, 3), field(time, 6)});
}

// A blank stretch of the screen gives an empty string, which the tests use to show that a row is
// empty.
std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A test first writes its files and label file through bbs_, then calls Start(), sends keys, and
// ends with QuitSaving() or QuitUnchanged(). The label file is compared after that, because the
// program writes it only on the way out.
class CommandsScreenTest : public testing::Test {
 protected:
  CommandsScreenTest() = default;
  // bbs_ is built with the test object, so a derived fixture that wants other settings must hand
  // them over here.
  explicit CommandsScreenTest(const InitValues& values) : bbs_(values) {}

  void Start() {
    vt_ = bbs_.Start();
    // The tag counter stands at the foot of the screen; the second wait covers whatever is still
    // being drawn.
    ASSERT_TRUE(vt_->WaitForText("TAGGED")) << vt_->ScreenText();
    EXPECT_TRUE(vt_->WaitUntilReady()) << vt_->ScreenText();
    row_ = 1;
  }
  // Moves the bar to the page row whose name column shows `name`.
  void GoTo(std::string_view name) {
    // Looks only at the rows on the screen and does not scroll, so the entry must be on the
    // current page. The list must also have settled, since the names are read at once.
    for (int page_row = 1; page_row <= 19; ++page_row) {
      const std::string shown = Trimmed(vt_->Text(page_row + 2, 2, 13));
      // ColumnName shortens the wanted name the way the list does, so a test can pass the full
      // name of a file that is too long for the column. Blank rows are passed over.
      if (!shown.empty() && shown == ColumnName(name)) {
        // The steps are relative: from row 1 to row 4 takes three Downs. If row_ did not match the
        // real bar, the next command would act on another file.
        for (; row_ < page_row; ++row_) vt_->SendKeys({"Down"});
        for (; row_ > page_row; --row_) vt_->SendKeys({"Up"});
        return;
      }
    }
    FAIL() << "no page row shows " << name << "\n" << vt_->ScreenText();
  }
  // Space switches a tag, so a second call with the same names takes the tags off again. The names
  // may come in any order, as GoTo moves both ways.
  void Tag(std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
      GoTo(name);
      vt_->SendKeys({"Space"});
    }
  }
  // A command rescans and puts the bar back on the first row.
  void Rescanned() { row_ = 1; }
  // Waits until the program stands still for longer than the longest notice.
  void Settle() { EXPECT_TRUE(vt_->WaitUntilReady()) << vt_->ScreenText(); }

  // F10, Y to the save question, and the end of the program.
  void QuitSaving() {
    // The question must appear, so this also checks that the program saw a change in the labels.
    // The checks on disk wait for the exit, when the file is written.
    vt_->SendKeys({"F10"});
    ASSERT_TRUE(vt_->WaitForText("Data has been updated - update YAPPLBL.SYS ? [Y/N]:", 30000))
        << vt_->ScreenText();
    vt_->SendKeys({"y"});
    EXPECT_EQ(vt_->WaitForExit(30000), 0);
  }
  // F10 with nothing changed: no question, the program ends.
  void QuitUnchanged() {
    vt_->SendKeys({"F10"});
    EXPECT_EQ(vt_->WaitForExit(30000), 0);
    // Searches everything the program has written since it started, so even a question that came
    // and went would be found.
    EXPECT_EQ(vt_->Output().find("Data has been updated"), std::string::npos);
  }

  // Declared before vt_ and so destroyed after it: the terminal goes first, then the tree.
  BbsFixture bbs_;
  std::unique_ptr<PtyTerminal> vt_;
  // The page row where the test believes the bar to be. It is counted from the keys sent and not
  // read from the screen, so whatever moves the bar without GoTo must set it too.
  int row_ = 1;
};

TEST_F(CommandsScreenTest, DeletesTheTaggedFilesInListOrderAndSavesTheRest) {
  for (const char* name : {"ALPHA.ZIP", "BETA.ZIP", "GAMMA.ZIP", "KEEP.TXT"}) {
    bbs_.WriteFile(std::string("C:\\FILES\\") + name, name);
  }
  // The reserved bytes are not zero, so the comparison at the end shows that they are carried
  // through a save.
  const std::string keep = RecordBytes("C:\\FILES\\KEEP.TXT", "kept", 1111, "\x01\x02\x03\x04");
  bbs_.WriteLabelFile(RecordBytes("C:\\FILES\\ALPHA.ZIP", "alpha", 1) +
                      RecordBytes("C:\\FILES\\BETA.ZIP", "beta", 2) + keep);
  Start();
  // Tagged out of list order, and GAMMA.ZIP has no record, so deleting a file without a label is
  // covered as well.
  Tag({"BETA.ZIP", "ALPHA.ZIP", "GAMMA.ZIP"});
  vt_->SendKeys({"F3"});
  ASSERT_TRUE(vt_->WaitForText("Delete all tagged files? [Y/N]: "));
  Settle();
  EXPECT_EQ(vt_->Text(13, 23, 54), "Delete all tagged files? [Y/N]: ");
  EXPECT_EQ(vt_->CellColour(13, 23), (Colour{15, 4}));  // the prompt
  EXPECT_EQ(vt_->CellColour(12, 22), (Colour{14, 4}));  // the frame
  vt_->SendKeys({"y"});
  Rescanned();
  ASSERT_TRUE(vt_->WaitForText("KEEP.TXT"));
  // KEEP.TXT was on the page before the delete too, so this wait is the one that lets the new list
  // be drawn.
  Settle();
  EXPECT_EQ(Trimmed(vt_->Text(5, 2, 13)), "KEEP.TXT");  // after "." and ".."
  EXPECT_EQ(Trimmed(vt_->Text(6, 1, 80)), "");
  QuitSaving();

  // The whole file is compared: the records of ALPHA.ZIP and BETA.ZIP are gone, and the one left
  // is unchanged to the byte.
  EXPECT_EQ(bbs_.ReadLabelFile(), keep);
  EXPECT_FALSE(fs::exists(bbs_.HostOf("C:\\FILES\\ALPHA.ZIP")));
  EXPECT_FALSE(fs::exists(bbs_.HostOf("C:\\FILES\\BETA.ZIP")));
  EXPECT_FALSE(fs::exists(bbs_.HostOf("C:\\FILES\\GAMMA.ZIP")));
  EXPECT_EQ(bbs_.ReadFile("C:\\FILES\\KEEP.TXT"), "KEEP.TXT");
}

TEST_F(CommandsScreenTest, AnsweringNoKeepsEveryFileAndTheLabelFile) {
  for (const char* name : {"ALPHA.ZIP", "BETA.ZIP", "README.TXT"}) {
    bbs_.WriteFile(std::string("C:\\FILES\\") + name, name);
  }
  const std::string labels = RecordBytes("C:\\FILES\\ALPHA.ZIP", "alpha", 1) +
                             RecordBytes("C:\\FILES\\README.TXT", "read me", 2);
  bbs_.WriteLabelFile(labels);
  Start();
  Tag({"ALPHA.ZIP", "BETA.ZIP"});
  vt_->SendKeys({"F3"});
  ASSERT_TRUE(vt_->WaitForText("Delete all tagged files? [Y/N]: "));
  vt_->SendKeys({"n"});
  Settle();
  // Column 1 is read with the name, so the star shows that answering N keeps the tags.
  EXPECT_EQ(vt_->Text(5, 1, 13), "*ALPHA.ZIP   ");  // tags and page as before
  EXPECT_EQ(vt_->ScreenText().find("Delete all"), std::string::npos);

  // Untagged, the file under the cursor is asked for; Esc keeps it.
  Tag({"ALPHA.ZIP", "BETA.ZIP"});
  // Nothing is tagged now, so F3 falls back to the file under the bar and names it in the
  // question.
  GoTo("README.TXT");
  vt_->SendKeys({"F3"});
  ASSERT_TRUE(vt_->WaitForText("Delete README.TXT ? [Y/N]: "));
  vt_->SendKeys({"Esc"});
  Settle();
  // Neither N nor Esc touched a record, so F10 must not ask about saving.
  QuitUnchanged();
  EXPECT_EQ(bbs_.ReadLabelFile(), labels);
  for (const char* name : {"ALPHA.ZIP", "BETA.ZIP", "README.TXT"}) {
    EXPECT_EQ(bbs_.ReadFile(std::string("C:\\FILES\\") + name), name);
  }
}

// Copies a labelled file, a file of several thousand bytes and an empty one together. Only the
// first has a record, so exactly one record may be added.
TEST_F(CommandsScreenTest, CopyAddsARecordUnderTheNewPathAndSorts) {
  bbs_.WriteFile("C:\\FILES\\A.ZIP", "zip file");
  bbs_.WriteFile("C:\\FILES\\BIG.DAT", Pattern(5000));
  bbs_.WriteFile("C:\\FILES\\EMPTY.DAT", "");
  bbs_.tree().MakeDir("UP");
  const std::string a = RecordBytes("C:\\FILES\\A.ZIP", "Weather maps", 5555, "\x09\x08\x07\x06");
  // Sorts after C:\UP, so the new record has to go in between the two old ones and cannot simply
  // be put at the end.
  const std::string z = RecordBytes("C:\\ZED\\Z.ZIP", "last", 6666);
  bbs_.WriteLabelFile(a + z);
  Start();
  Tag({"A.ZIP", "BIG.DAT", "EMPTY.DAT"});
  vt_->SendKeys({"F5"});
  ASSERT_TRUE(vt_->WaitForText("[ Copy files to: ]"));
  EXPECT_TRUE(vt_->WaitUntilReady()) << vt_->ScreenText();
  EXPECT_EQ(vt_->Text(13, 20, 28), "C:\\FILES\\");
  EXPECT_EQ(vt_->CellColour(12, 18), (Colour{15, 4}));  // the frame
  EXPECT_EQ(vt_->CellColour(12, 20), (Colour{1, 4}));   // the title
  EXPECT_EQ(vt_->CellColour(13, 20), (Colour{14, 4}));  // the field being edited
  // Alt-D empties the field. Without it the text would be added to the directory already standing
  // there.
  vt_->SendKeys({"Alt-D", "c:\\up"});
  EXPECT_TRUE(vt_->WaitUntilReady()) << vt_->ScreenText();
  EXPECT_EQ(vt_->Text(13, 20, 24), "C:\\UP");  // typed letters turn upper case
  // The copy's record gets the time of copying, which the test cannot know exactly. It takes the
  // clock before and after and checks that the stamp lies between.
  const TimeStamp before = HostLocalStamp();
  vt_->SendKeys({"Enter"});
  ASSERT_TRUE(vt_->WaitForText("Copying A.ZIP"));
  Settle();
  QuitSaving();
  const TimeStamp after = HostLocalStamp();

  EXPECT_EQ(bbs_.ReadFile("C:\\UP\\A.ZIP"), "zip file");
  EXPECT_EQ(bbs_.ReadFile("C:\\UP\\BIG.DAT"), Pattern(5000));
  EXPECT_TRUE(fs::exists(bbs_.HostOf("C:\\UP\\EMPTY.DAT")));
  EXPECT_EQ(fs::file_size(bbs_.HostOf("C:\\UP\\EMPTY.DAT")), 0u);
  // A copy must leave its source whole.
  EXPECT_EQ(bbs_.ReadFile("C:\\FILES\\BIG.DAT"), Pattern(5000));
  const std::string saved = bbs_.ReadLabelFile();
  ASSERT_EQ(saved.size(), 3 * 128u);
  // The source's record keeps its stamp and its reserved bytes.
  EXPECT_EQ(saved.substr(0, 128), a);
  const std::string copy = saved.substr(128, 128);
  EXPECT_GE(StampOf(copy), before);
  EXPECT_LE(StampOf(copy), after);
  // The new record takes over the label only. Its reserved bytes are zero, not the source's 9, 8,
  // 7, 6.
  EXPECT_EQ(copy, RecordBytes("C:\\UP\\A.ZIP", "Weather maps", StampOf(copy)));
  EXPECT_EQ(saved.substr(256), z);
}

// A file area whose path is longer than the 40-character destination field.
class LongPathScreenTest : public CommandsScreenTest {
 protected:
  // Static because it is called while the base class is still being built, before there is a
  // complete object to call it on.
  static InitValues Values() {
    InitValues values;
    // 9 + 20 + 1 + 20 + 1 = 51 characters, 11 more than the field can show.
    values.file_area = "C:\\FILES\\" + std::string(20, 'A') + "\\" + std::string(20, 'B') + "\\";
    return values;
  }
  LongPathScreenTest() : CommandsScreenTest(Values()) {}
};

TEST_F(LongPathScreenTest, ALongStartValueShowsItsEndAndIsTakenWhole) {
  const std::string area = Values().file_area;  // 51 characters
  bbs_.WriteFile(area + "A.ZIP", "zip");
  Start();
  GoTo("A.ZIP");
  vt_->SendKeys({"F5"});
  ASSERT_TRUE(vt_->WaitForText("[ Copy files to: ]"));
  EXPECT_TRUE(vt_->WaitUntilReady()) << vt_->ScreenText();
  // The field scrolls: the cursor after the text, its last 40 characters.
  EXPECT_EQ(vt_->Text(13, 20, 59), area.substr(area.size() - 40));
  // The text fills columns 20 to 59, so the cursor stands one column past it.
  EXPECT_EQ(vt_->CursorColumn(), 60);
  vt_->SendKeys({"Enter"});  // unchanged: the whole path, the browsed directory
  ASSERT_TRUE(vt_->WaitForText("Cannot copy file(s) to the same directory!!"));
  Settle();
  Rescanned();
  GoTo("A.ZIP");
  vt_->SendKeys({"F5"});
  ASSERT_TRUE(vt_->WaitForText("[ Copy files to: ]"));
  // Backspace takes off "BBBB...B\": the copy goes one directory up.
  for (int i = 0; i < 21; ++i) vt_->SendKeys({"Backspace"});
  vt_->SendKeys({"Enter"});
  ASSERT_TRUE(vt_->WaitForText("Copying A.ZIP"));
  Settle();
  // A.ZIP has no label, so copying it adds no record and there is nothing to save.
  QuitUnchanged();
  EXPECT_EQ(bbs_.ReadFile(area.substr(0, 30) + "A.ZIP"), "zip");
}

TEST_F(CommandsScreenTest, MoveKeepsTheLabelAndTheStamp) {
  bbs_.WriteFile("C:\\FILES\\B.ZIP", Pattern(3000));
  bbs_.tree().MakeDir("UP");
  // C:\FILES sorts before C:\TOP.TXT, but C:\UP sorts after it, so the move must change the order
  // of the two records and not only the path in one.
  bbs_.WriteLabelFile(RecordBytes("C:\\FILES\\B.ZIP", "moved along", 4242, "\x01\x00\x00\x02") +
                      RecordBytes("C:\\TOP.TXT", "top", 1));
  Start();
  GoTo("B.ZIP");
  vt_->SendKeys({"F6"});
  ASSERT_TRUE(vt_->WaitForText("[ Move files to: ]"));
  vt_->SendKeys({"Alt-D", "C:\\UP\\", "Enter"});
  ASSERT_TRUE(vt_->WaitForText("Moving B.ZIP"));
  Settle();
  // The settled screen holds neither the row nor the notice with the name.
  EXPECT_EQ(vt_->ScreenText().find("B.ZIP"), std::string::npos);
  QuitSaving();

  EXPECT_FALSE(fs::exists(bbs_.HostOf("C:\\FILES\\B.ZIP")));
  EXPECT_EQ(bbs_.ReadFile("C:\\UP\\B.ZIP"), Pattern(3000));
  // Unlike a copy, a move keeps the old stamp and reserved bytes: 4242 and 1, 0, 0, 2 come back
  // under the new path.
  EXPECT_EQ(bbs_.ReadLabelFile(),
            RecordBytes("C:\\TOP.TXT", "top", 1) +
                RecordBytes("C:\\UP\\B.ZIP", "moved along", 4242, "\x01\x00\x00\x02"));
}

TEST_F(CommandsScreenTest, TouchSetsTodaysDateAndRestampsOnlyTheLabelledFile) {
  bbs_.WriteFile("C:\\FILES\\L.TXT", "labelled");
  bbs_.WriteFile("C:\\FILES\\U.TXT", "unlabelled");
  // 800 days back, so that a date left as it was cannot pass for today's.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24 * 800);
  fs::last_write_time(bbs_.HostOf("C:\\FILES\\L.TXT"), old_time);
  fs::last_write_time(bbs_.HostOf("C:\\FILES\\U.TXT"), old_time);
  const std::string l = RecordBytes("C:\\FILES\\L.TXT", "label", 7, "\x03\x03\x03\x03");
  bbs_.WriteLabelFile(l);
  Start();
  Tag({"L.TXT", "U.TXT"});
  const TimeStamp before = HostLocalStamp();
  vt_->SendKeys({"F8"});
  Rescanned();
  // Two files were tagged, so a count of 0 shows that the command has run and cleared the tags.
  ASSERT_TRUE(vt_->WaitForText("TAGGED : 0"));
  Settle();
  const TimeStamp shown_by = HostLocalStamp();
  // The local date and time of day, to the two seconds of a DOS time.
  for (int row : {5, 6}) {
    // DOS times count in steps of two seconds, so the time shown may lie a little before the key:
    // 12:00:05 shows as 12:00:04.
    EXPECT_GE(ShownStamp(*vt_, row), before - 2) << vt_->Text(row, 22, 38);
    EXPECT_LE(ShownStamp(*vt_, row), shown_by) << vt_->Text(row, 22, 38);
  }
  QuitSaving();
  const TimeStamp after = HostLocalStamp();

  const std::string saved = bbs_.ReadLabelFile();
  ASSERT_EQ(saved.size(), 128u);
  EXPECT_GE(StampOf(saved), before);
  EXPECT_LE(StampOf(saved), after);
  // Puts the saved stamp into the old record and compares the whole, so nothing but the stamp may
  // have changed. The size above shows that U.TXT got no record.
  EXPECT_EQ(saved, Restamped(l, StampOf(saved)));
  for (const char* path : {"C:\\FILES\\L.TXT", "C:\\FILES\\U.TXT"}) {
    const auto age = fs::file_time_type::clock::now() - fs::last_write_time(bbs_.HostOf(path));
    // The times on the host's disk are checked as well, since the list alone would not prove that
    // the files were touched. Two minutes leave room for a slow run.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(age).count(), 120) << path;
  }
}

TEST_F(CommandsScreenTest, TouchOfOnlyAnUnlabelledFileLeavesTheLabelFileAlone) {
  bbs_.WriteFile("C:\\FILES\\U.TXT", "unlabelled");
  const std::string other = RecordBytes("C:\\FILES\\OTHER.TXT", "other", 7);
  bbs_.WriteLabelFile(other);
  Start();
  GoTo("U.TXT");
  vt_->SendKeys({"F8"});
  Settle();
  // The only record belongs to another file, so the touch changes no label and F10 must not ask.
  QuitUnchanged();
  EXPECT_EQ(bbs_.ReadLabelFile(), other);
}

// Three cases in one run: A.ZIP has its label replaced, B.ZIP gets its first one, and C.ZIP is
// edited but left with Esc.
TEST_F(CommandsScreenTest, EditsCreatesAndKeepsLabels) {
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) {
    bbs_.WriteFile(std::string("C:\\FILES\\") + name, name);
  }
  const std::string a = RecordBytes("C:\\FILES\\A.ZIP", "old a", 100, "\x04\x03\x02\x01");
  const std::string c = RecordBytes("C:\\FILES\\C.ZIP", "old c", 300);
  bbs_.WriteLabelFile(a + c);
  const TimeStamp before = HostLocalStamp();
  Start();

  GoTo("A.ZIP");
  vt_->SendKeys({"F2"});
  EXPECT_TRUE(vt_->WaitUntilReady()) << vt_->ScreenText();
  EXPECT_TRUE(vt_->CursorVisible());
  EXPECT_EQ(vt_->CellColour(5, 40), (Colour{14, 0}));  // the field being edited
  EXPECT_EQ(vt_->CellColour(5, 1), (Colour{15, 0}));   // the bar is off meanwhile
  // Alt-D clears "old a" first; otherwise the new text would be joined to it.
  vt_->SendKeys({"Alt-D", "New text for A", "Enter"});
  GoTo("B.ZIP");
  EXPECT_EQ(vt_->Text(6, 40, 49), "[ Orphan ]");
  // The first Enter opens the field, the second stores the text. The field opens empty, as "[
  // Orphan ]" is only shown in the list and is no label.
  vt_->SendKeys({"Enter", "Fresh label", "Enter"});  // Enter on a file edits too
  GoTo("C.ZIP");
  // The text is typed and then given up, so the old label must still be there on the screen and in
  // the saved file.
  vt_->SendKeys({"F2", "thrown away", "Esc"});
  Settle();
  const TimeStamp after = HostLocalStamp();
  EXPECT_EQ(Trimmed(vt_->Text(5, 40, 80)), "New text for A");
  EXPECT_EQ(Trimmed(vt_->Text(6, 40, 80)), "Fresh label");
  EXPECT_EQ(Trimmed(vt_->Text(7, 40, 80)), "old c");
  EXPECT_FALSE(vt_->CursorVisible());
  QuitSaving();

  const std::string saved = bbs_.ReadLabelFile();
  ASSERT_EQ(saved.size(), 3 * 128u);
  // Editing a label keeps the stamp, 100, and the reserved bytes.
  EXPECT_EQ(saved.substr(0, 128),
            RecordBytes("C:\\FILES\\A.ZIP", "New text for A", 100, "\x04\x03\x02\x01"));
  const std::string b = saved.substr(128, 128);
  // A new record is stamped with the time it was made, which must lie between the two readings of
  // the clock.
  EXPECT_GE(StampOf(b), before);
  EXPECT_LE(StampOf(b), after);
  EXPECT_EQ(b, RecordBytes("C:\\FILES\\B.ZIP", "Fresh label", StampOf(b)));
  EXPECT_EQ(saved.substr(256), c);
}

// A label's CP437 characters above 127 go through the field editor and come
// back as the same bytes, whether or not the terminal's locale is UTF-8.
TEST_F(CommandsScreenTest, EditingALabelKeepsItsCp437Characters) {
  // One run of the program for each kind of locale, with what is typed and what must come out.
  struct Case {
    bool utf8;
    std::string typed_at_end;  // UTF-8 typed after the edits
    std::string label;         // the label saved (CP437)
    std::string shown;         // the label on the screen afterwards; empty: not checked
  };
  // The label starts as "Caf\x82 \x9C 5 \xAB\xAB": an e acute, a pound sign and
  // two halves among ASCII.
  const Case cases[] = {
      {false, "", "Le Caf\x82 \x9C 9 \xAB", ""},
      {true, "\u00e9", "Le Caf\x82 \x9C 9 \xAB\x82", "Le Caf\u00e9 \u00a3 9 \u00bd\u00e9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8 ? "UTF-8 locale" : "C locale");
    // Each case has a BBS of its own instead of bbs_, so the label saved by the first does not
    // reach the second.
    BbsFixture bbs;
    bbs.WriteFile("C:\\FILES\\A.ZIP", "a");
    bbs.WriteLabelFile(RecordBytes("C:\\FILES\\A.ZIP", "Caf\x82 \x9C 5 \xAB\xAB", 100));
    PtyOptions options;
    options.utf8 = c.utf8;
    vt_ = bbs.Start({}, options);
    ASSERT_TRUE(vt_->WaitForText("TAGGED")) << vt_->ScreenText();
    EXPECT_TRUE(vt_->WaitUntilReady()) << vt_->ScreenText();
    // Start() is not used here, so the row count is set back by hand for the new program.
    row_ = 1;
    GoTo("A.ZIP");
    // Home and "Le " put text in front. End and Backspace drop the last half sign. Two Lefts pass
    // the other half and the blank, so Backspace removes the 5 and 9 takes its place.
    vt_->SendKeys(
        {"F2", "Home", "Le ", "End", "Backspace", "Left", "Left", "Backspace", "9", "End"});
    // Sent as raw text because it is not the name of a key. The e acute arrives as two UTF-8 bytes
    // and must be saved as the single byte 0x82.
    if (!c.typed_at_end.empty()) vt_->SendText(c.typed_at_end);
    vt_->SendKeys({"Enter"});
    Settle();
    if (!c.shown.empty()) {
      EXPECT_EQ(Trimmed(vt_->Text(5, 40, 80)), c.shown) << vt_->ScreenText();
    }
    QuitSaving();
    const std::string saved = bbs.ReadLabelFile();
    ASSERT_EQ(saved.size(), 128u);
    // Compares the whole 40-byte label field, so bytes left behind after the shorter text would be
    // noticed too.
    EXPECT_EQ(saved.substr(80, 40), RecordBytes("", c.label, 0).substr(80, 40));
  }
}

TEST_F(CommandsScreenTest, EscInTheLabelFieldChangesNothing) {
  bbs_.WriteFile("C:\\FILES\\A.ZIP", "a");
  const std::string a = RecordBytes("C:\\FILES\\A.ZIP", "old a", 100);
  bbs_.WriteLabelFile(a);
  Start();
  GoTo("A.ZIP");
  vt_->SendKeys({"F2", "Alt-D", "different", "Esc"});
  // "..", which has no record, can be opened in the editor as well. Leaving it with Esc must not
  // create one.
  GoTo("..");
  vt_->SendKeys({"F2", "dots", "Esc"});
  Settle();
  EXPECT_EQ(Trimmed(vt_->Text(5, 40, 80)), "old a");
  EXPECT_EQ(Trimmed(vt_->Text(4, 40, 80)), "[ Orphan ]");  // shown for ".." too
  QuitUnchanged();
  EXPECT_EQ(bbs_.ReadLabelFile(), a);
}

TEST_F(CommandsScreenTest, ARefusedEraseIsANoticeAndKeepsTheRecord) {
  bbs_.WriteFile("C:\\FILES\\RO.TXT", "read-only");
  // On a POSIX system the right to remove a name comes from its directory, not from the file's
  // mode, so the refusal has to come from the program itself.
  fs::permissions(bbs_.HostOf("C:\\FILES\\RO.TXT"), fs::perms::owner_read);
  const std::string ro = RecordBytes("C:\\FILES\\RO.TXT", "stays", 9);
  bbs_.WriteLabelFile(ro);
  Start();
  GoTo("RO.TXT");
  vt_->SendKeys({"F3"});
  ASSERT_TRUE(vt_->WaitForText("Delete RO.TXT ? [Y/N]: "));
  vt_->SendKeys({"y"});
  ASSERT_TRUE(vt_->WaitForText("Cannot delete: RO.TXT")) << vt_->ScreenText();
  Settle();
  // The file is still listed with its label, so the record was not dropped ahead of the failed
  // erase.
  EXPECT_EQ(Trimmed(vt_->Text(5, 40, 80)), "stays");
  QuitUnchanged();
  EXPECT_EQ(bbs_.ReadFile("C:\\FILES\\RO.TXT"), "read-only");
  EXPECT_EQ(bbs_.ReadLabelFile(), ro);
}

TEST_F(CommandsScreenTest, CopyingOntoTheSourceByAnotherSpellingIsRefused) {
  bbs_.WriteFile("C:\\FILES\\A.ZIP", Pattern(3000));
  bbs_.tree().MakeDir("UP");
  // A hard link: two names in two directories for one and the same file. Comparing paths would not
  // show that source and target are one.
  fs::create_hard_link(bbs_.HostOf("C:\\FILES\\A.ZIP"), bbs_.tree().Path("UP/A.ZIP"));
  const std::string a = RecordBytes("C:\\FILES\\A.ZIP", "a", 1);
  bbs_.WriteLabelFile(a);
  Start();
  GoTo("A.ZIP");
  vt_->SendKeys({"F5"});
  ASSERT_TRUE(vt_->WaitForText("[ Copy files to: ]"));
  // The same directory written by way of UP and "..", so a comparison of the typed text with the
  // browsed path would miss it.
  vt_->SendKeys({"Alt-D", "C:\\UP\\..\\FILES", "Enter"});
  ASSERT_TRUE(vt_->WaitForText("Cannot copy file(s) to the same directory!!"));
  Settle();
  Rescanned();
  GoTo("A.ZIP");
  vt_->SendKeys({"F6"});
  ASSERT_TRUE(vt_->WaitForText("[ Move files to: ]"));
  vt_->SendKeys({"Alt-D", "C:\\UP", "Enter"});  // UP\A.ZIP is the source itself
  ASSERT_TRUE(vt_->WaitForText("Cannot move file(s) to the same directory!!"));
  Settle();
  QuitUnchanged();
  // Read through both names, to show that the refused move neither emptied the file nor removed a
  // name.
  EXPECT_EQ(bbs_.ReadFile("C:\\FILES\\A.ZIP"), Pattern(3000));
  EXPECT_EQ(bbs_.ReadFile("C:\\UP\\A.ZIP"), Pattern(3000));
  EXPECT_EQ(bbs_.ReadLabelFile(), a);
}

TEST_F(CommandsScreenTest, APathTooLongForTheLabelFileIsRefused) {
  const std::string deep(30, 'D');
  bbs_.tree().MakeDir("UP/" + deep);
  // "C:\UP\" + 30 + "\" + 45 characters is 82: too long for a labelled copy.
  const std::string labelled = std::string(41, 'N') + ".ZIP";
  bbs_.WriteFile("C:\\FILES\\" + labelled, "labelled");
  // "C:\FILES\" + 71 characters is 80: too long for a new label.
  const std::string unlabelled = std::string(67, 'T') + ".ZIP";
  bbs_.WriteFile("C:\\FILES\\" + unlabelled, "long");
  // The source path has 9 + 45 = 54 characters and fits the record; only the path of the copy
  // would not.
  const std::string record = RecordBytes("C:\\FILES\\" + labelled, "a", 1);
  bbs_.WriteLabelFile(record);
  Start();
  GoTo(labelled);
  vt_->SendKeys({"F5"});
  ASSERT_TRUE(vt_->WaitForText("[ Copy files to: ]"));
  vt_->SendKeys({"Alt-D", "C:\\UP\\" + deep, "Enter"});
  // The notice gives way in the middle of the directories; the name stays.
  ASSERT_TRUE(vt_->WaitForText("Path too long: C:\\UP\\D...DDDD\\" + labelled))
      << vt_->ScreenText();
  Settle();
  Rescanned();
  // T sorts after N, so this file is on screen row 6, where its label is read below.
  GoTo(unlabelled);
  vt_->SendKeys({"F2"});
  // An 80-character path would take up all 80 bytes of the record's path field, and that is
  // already refused.
  ASSERT_TRUE(vt_->WaitForText("Path too long for YAPPLBL.SYS"));
  Settle();
  EXPECT_EQ(Trimmed(vt_->Text(6, 40, 80)), "[ Orphan ]");
  QuitUnchanged();
  // The copy itself was not made either, so no file is left without the label it should have taken
  // along.
  EXPECT_FALSE(fs::exists(bbs_.tree().Path("UP/" + deep + "/" + labelled)));
  EXPECT_EQ(bbs_.ReadLabelFile(), record);
}

// A file system of a few kilobytes mounted in the tree, to run out of space.
class FullDiskScreenTest : public CommandsScreenTest {
 protected:
  // The directory must exist before the disk can be mounted on it. Where mounting is not possible,
  // skipping in SetUp keeps the test body from running.
  void SetUp() override {
    bbs_.tree().MakeDir("FULL");
    mount_ = bbs_.tree().Path("FULL");
    if (!disk_.Mount(mount_, 8)) GTEST_SKIP() << disk_.problem();
  }
  // The program ends before its disk goes.
  void TearDown() override { vt_.reset(); }
  std::string mount_;
  // Destroyed before the members of the base class, vt_ among them. That is why TearDown has to
  // end the program first.
  SmallDisk disk_;
};

TEST_F(FullDiskScreenTest, AMoveThatRunsOutOfSpaceKeepsTheSourceAndItsRecord) {
  // 40000 bytes are more than the small disk holds, so the write fails part of the way through.
  bbs_.WriteFile("C:\\FILES\\BIG.DAT", Pattern(40000));
  const std::string big = RecordBytes("C:\\FILES\\BIG.DAT", "big", 3);
  bbs_.WriteLabelFile(big);
  Start();
  GoTo("BIG.DAT");
  vt_->SendKeys({"F6"});
  ASSERT_TRUE(vt_->WaitForText("[ Move files to: ]"));
  vt_->SendKeys({"Alt-D", "C:\\FULL", "Enter"});
  ASSERT_TRUE(vt_->WaitForText("Cannot write: C:\\FULL\\BIG.DAT")) << vt_->ScreenText();
  Settle();
  // The file is still in the list, so it was not taken off before the copy was complete.
  EXPECT_EQ(Trimmed(vt_->Text(5, 2, 13)), "BIG.DAT");
  QuitUnchanged();
  // The part already written is removed again, so no cut-off file stays under the target name.
  EXPECT_FALSE(fs::exists(mount_ + "/BIG.DAT"));
  EXPECT_EQ(bbs_.ReadFile("C:\\FILES\\BIG.DAT"), Pattern(40000));
  EXPECT_EQ(bbs_.ReadLabelFile(), big);
}

}  // namespace
}  // namespace vorrand::test
