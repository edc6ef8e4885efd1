// The screen kit and the boxes on a real terminal: kit_demo runs in a
// pseudo-terminal under a terminal emulator, and the tests read its cells.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/pty_terminal.h"
#include "support/temp_tree.h"

namespace vorrand::test {
namespace {

// Runs kit_demo in an emulated terminal, once or more per test, and compares the cells, colours,
// cursor, bells and raw output with fixed values. DemoRun starts the program and waits for a text
// and then for its key wait; the tests then send keys and read cells by row and column, both
// counted from 1. Since program and test run side by side, a check made straight after a key could
// see the old screen, so the tests wait for a text, a key wait or the exit first. The table-driven
// form tests start a new process for each case, so cases share no state.
constexpr Colour kBackground{7, 1};

std::string Demo() { return VORRAND_PROGRAM_kit_demo; }

// The row letter kit_demo's background shows on `row`.
std::string BackgroundRow(int row, int from, int to) {
  // Row 2 gives 'a', row 13 'l' and row 25 'x'. The columns only set the length, to - from + 1,
  // because a background row holds one letter throughout; callers use 1, 1 to get the single
  // letter for a cell in some other column.
  return std::string(static_cast<std::size_t>(to - from + 1), static_cast<char>('a' + row - 2));
}

// A terminal running kit_demo with `args`, waited until `ready` shows and,
// unless the scenario then works without reading keys, until kit_demo waits
// for a key.
struct DemoRun {
  // The waits use EXPECT because the ASSERT macros return from the function and cannot be used in
  // a constructor. After a failed wait the test therefore goes on, with the screen text in its
  // report.
  explicit DemoRun(std::vector<std::string> args, std::string_view ready = "",
                   PtyOptions options = {}, bool then_waits_for_key = true)
      : vt(Demo(), args, options) {
    // With an empty `ready` only the key wait below holds the test back.
    if (!ready.empty()) {
      EXPECT_TRUE(vt.WaitForText(ready)) << vt.ScreenText();
    }
    // The order matters: the text shows that the scenario has got this far, and the key wait that
    // it has stopped there.
    if (then_waits_for_key) {
      EXPECT_TRUE(vt.WaitUntilReady()) << vt.ScreenText();
    }
  }
  // Sends `keys`, then waits until kit_demo has acted on them.
  void Keys(std::initializer_list<std::string_view> keys) {
    // The keys go out together with one wait after the last, so a test that needs the state after
    // each key calls this once per key.
    vt.SendKeys(keys);
    EXPECT_TRUE(vt.WaitUntilReady()) << vt.ScreenText();
  }
  // The terminal is back in its normal state: the alternate screen left and
  // the cursor visible.
  void ExpectRestored() {
    EXPECT_FALSE(vt.AlternateScreen());
    EXPECT_TRUE(vt.CursorVisible());
  }
  // Open to the tests, which send a key through it directly when the program may exit instead of
  // waiting for another key, as Keys would expect.
  PtyTerminal vt;
};

// ---- Boxes ---------------------------------------------------------------

TEST(MessageBoxTest, PlacesFrameAndTextByTheTextLength) {
  // The frame has an odd width centred on column 40. A text of 27 characters gets 27 + 4 = 31
  // columns, 25 to 55; one of 38 gets 38 + 5 = 43, 19 to 61, with the extra blank on the right. An
  // empty text counts as even and gets 5 columns, 38 to 42.
  const struct {
    std::string text;
    int left, right;         // the frame's columns
    int text_from, text_to;  // the text's columns (text_to < text_from: none)
  } cases[] = {
      {"Sorting YAPPLBL.SYS records", 25, 55, 27, 53},             // odd: one blank each side
      {"Dos-shell error 8: Insufficient memory", 19, 61, 21, 58},  // even: two on the right
      {"", 38, 42, 40, 39},
      {std::string(80, 'x'), 1, 79, 3, 77},  // shortened to 75 characters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DemoRun run({"message", c.text}, "OPEN");
    PtyTerminal& vt = run.vt;
    // Builds the whole top edge: for columns 25 to 55 a corner, 29 bars and a corner. The bar
    // takes several bytes in UTF-8, so it is appended as a string and not with a repeated char.
    EXPECT_EQ(
        vt.Text(12, c.left, c.right), "\u2554" + [&] {
          std::string line;
          for (int i = c.left + 1; i < c.right; ++i) line += "\u2550";
          return line;
        }() + "\u2557");
    EXPECT_EQ(vt.Text(13, c.left, c.left), "\u2551");
    EXPECT_EQ(vt.Text(13, c.right, c.right), "\u2551");
    EXPECT_EQ(vt.Text(14, c.left, c.left), "\u255A");
    EXPECT_EQ(vt.Text(14, c.right, c.right), "\u255D");
    // A text over 75 characters keeps its first 36 and last 36 around three dots: 36 + 3 + 36 =
    // 75, which with the frame and one blank each side fills columns 1 to 79.
    const std::string shown =
        c.text.size() > 75 ? std::string(36, 'x') + "..." + std::string(36, 'x') : c.text;
    // The empty text has no columns to read: its range is 40 to 39.
    if (c.text_to >= c.text_from) {
      EXPECT_EQ(vt.Text(13, c.text_from, c.text_to), shown);
    }
    // Inside blanks around the text, and the background just outside.
    EXPECT_EQ(vt.Text(13, c.left + 1, c.left + 1), " ");
    EXPECT_EQ(vt.Text(13, c.right - 1, c.right - 1), " ");
    // The widest box starts in column 1 and has no cell to its left.
    if (c.left > 1) {
      EXPECT_EQ(vt.Text(13, c.left - 1, c.left - 1), BackgroundRow(13, 1, 1));
    }
    // Rows 11 and 15 show that the box covers rows 12 to 14 and nothing above or below.
    EXPECT_EQ(vt.Text(11, c.left, c.right), BackgroundRow(11, c.left, c.right));
    EXPECT_EQ(vt.Text(15, c.left, c.right), BackgroundRow(15, c.left, c.right));
    // A Colour is the foreground, then the background. The extra parentheses keep the preprocessor
    // from splitting the macro's arguments at the comma inside the braces.
    EXPECT_EQ(vt.CellColour(12, c.left), (Colour{15, 2}));
    EXPECT_EQ(vt.CellColour(13, c.left + 1), (Colour{15, 2}));
    if (c.text_to >= c.text_from) {
      EXPECT_EQ(vt.CellColour(13, c.text_from), (Colour{14, 2}));
    }
    EXPECT_EQ(vt.CellColour(11, c.left), kBackground);
  }
}

TEST(MessageBoxTest, ClosingGivesBackTheCellsUnderIt) {
  DemoRun run({"message", "Sorting YAPPLBL.SYS records"}, "OPEN");
  // Sent without Keys, since the text CLOSED is the sign to wait for; the key wait after it makes
  // sure the demo has come to rest before the cells are read.
  run.vt.SendKeys({"x"});
  ASSERT_TRUE(run.vt.WaitForText("CLOSED"));
  EXPECT_TRUE(run.vt.WaitUntilReady()) << run.vt.ScreenText();
  // One row more than the box at top and bottom. Row compares characters only, so the colours are
  // checked apart, at the box's left and right edges.
  for (int row = 11; row <= 15; ++row) {
    EXPECT_EQ(run.vt.Row(row), BackgroundRow(row, 1, 80)) << row;
    EXPECT_EQ(run.vt.CellColour(row, 25), kBackground);
    EXPECT_EQ(run.vt.CellColour(row, 55), kBackground);
  }
}

TEST(MessageBoxTest, ShowsWhileTheProgramWorksWithoutReadingKeys) {
  TempTree tree;
  PtyOptions options;
  // The file does not exist yet; writing it below is what lets the scenario finish.
  options.env = {"KIT_DEMO_STOP=" + tree.Path("stop")};
  DemoRun run({"progress"}, "Reading directory", options, /*then_waits_for_key=*/false);
  // Read before the stop file is written, so the box must have reached the screen while the demo
  // was still working and had not asked for a key.
  EXPECT_EQ(run.vt.Text(1, 1, 7), "WORKING");
  tree.Write("stop", "");
  EXPECT_TRUE(run.vt.WaitForText("DONE"));
}

// Unlike the message box, this one has no blanks inside the frame: the 50 characters fill columns
// 14 to 63 and the frame stands at 13 and 64.
TEST(ErrorBoxTest, FillsItsFrameWithTheTextAndWaitsForAKey) {
  const std::string text = "Could not open YAPPLBL.SYS - Press any key to exit";
  DemoRun run({"error", text}, "ASKING");
  PtyTerminal& vt = run.vt;
  EXPECT_EQ(vt.Text(13, 13, 13), "\u2551");
  EXPECT_EQ(vt.Text(13, 14, 63), text);
  EXPECT_EQ(vt.Text(13, 64, 64), "\u2551");
  EXPECT_EQ(vt.Text(12, 13, 13), "\u2554");
  EXPECT_EQ(vt.Text(14, 64, 64), "\u255D");
  EXPECT_EQ(vt.Text(13, 12, 12), BackgroundRow(13, 1, 1));
  EXPECT_EQ(vt.CellColour(13, 14), (Colour{15, 4}));
  EXPECT_EQ(vt.CellColour(12, 13), (Colour{15, 4}));
  // Reaching a key wait while row 1 still says ASKING shows that the box itself is waiting, and
  // that it has not returned to the demo.
  EXPECT_TRUE(vt.WaitUntilReady()) << vt.ScreenText();
  EXPECT_EQ(vt.Text(1, 1, 8), "ASKING  ");  // still waiting
  vt.SendKeys({"Space"});
  ASSERT_TRUE(vt.WaitForText("RETURNED"));
  EXPECT_TRUE(vt.WaitUntilReady()) << vt.ScreenText();
  // The whole row is compared, so both the box and its frame must be gone once the call has
  // returned.
  EXPECT_EQ(vt.Row(13), BackgroundRow(13, 1, 80));
}

// AskYesNo at column 22, row 13 with "Delete MAPS.ZIP ? [Y/N]: " (25
// characters): frame 22-49 on rows 12-14, the answer field at column 48.
TEST(AskYesNoTest, AnswersByKeys) {
  // Esc gives back the entry answer even after Del has emptied the field. A y or n in either case
  // answers at once, without Enter. Enter takes what the field holds, and an emptied field counts
  // as N, as Alt-D then Enter on Y shows.
  const struct {
    std::vector<std::string_view> keys;
    std::string entry;  // the answer on entry
    std::string answer;
  } cases[] = {
      {{"Esc"}, "N", "N"},        {{"Enter"}, "N", "N"},
      {{"y"}, "N", "Y"},          {{"Y"}, "N", "Y"},
      {{"n"}, "Y", "N"},          {{"Del", "Enter"}, "N", "N"},
      {{"Del", "Y"}, "N", "Y"},   {{"Alt-D", "Enter"}, "Y", "N"},
      {{"Esc"}, "Y", "Y"},        {{"Enter"}, "Y", "Y"},
      {{"Del", "Esc"}, "Y", "Y"}, {{"Left", "Home", "Backspace", "Enter"}, "Y", "Y"},
  };
  for (const auto& c : cases) {
    std::string trace = c.entry + ":";
    for (const auto key : c.keys) trace += " " + std::string(key);
    SCOPED_TRACE(trace);
    DemoRun run({"yesno", c.entry}, "ASKING");
    // One key at a time, each waited for, so that a key is sent only when the prompt has dealt
    // with the one before. The last key ends the prompt, and the wait is then met by the demo's
    // next key wait.
    for (const auto key : c.keys) run.Keys({key});
    ASSERT_TRUE(run.vt.WaitForText("ANSWER=")) << run.vt.ScreenText();
    EXPECT_TRUE(run.vt.WaitUntilReady()) << run.vt.ScreenText();
    EXPECT_EQ(run.vt.Text(1, 1, 8), "ANSWER=" + c.answer);
    // The keys in the table are all accepted, even Backspace at the start of the field, so no tone
    // may sound.
    EXPECT_EQ(run.vt.Bells(), 0);
  }
}

TEST(AskYesNoTest, DrawsTheFrameAndFieldAndRestoresTheCursor) {
  DemoRun run({"yesno", "N"}, "ASKING");
  PtyTerminal& vt = run.vt;
  EXPECT_EQ(vt.Text(12, 22, 22), "\u2554");
  EXPECT_EQ(vt.Text(12, 49, 49), "\u2557");
  EXPECT_EQ(vt.Text(14, 49, 49), "\u255D");
  // The 25 characters, with the blank after the colon, fill columns 23 to 47 and put the
  // one-character field at 48, next to the frame at 49.
  EXPECT_EQ(vt.Text(13, 23, 47), "Delete MAPS.ZIP ? [Y/N]: ");
  EXPECT_EQ(vt.Text(13, 48, 48), "N");
  EXPECT_EQ(vt.Text(13, 50, 50), BackgroundRow(13, 1, 1));
  EXPECT_EQ(vt.CellColour(13, 23), (Colour{15, 4}));
  EXPECT_EQ(vt.CellColour(12, 22), (Colour{14, 4}));
  EXPECT_EQ(vt.CellColour(13, 48), (Colour{15, 1}));
  EXPECT_TRUE(vt.CursorVisible());
  EXPECT_EQ(vt.CursorRow(), 13);
  EXPECT_EQ(vt.CursorColumn(), 48);
  run.Keys({"Del"});
  // An empty field cell shows as a middle dot, not as a blank.
  EXPECT_EQ(vt.Text(13, 48, 48), "\u00B7");
  run.Keys({"7"});  // refused with a tone; the prompt goes on
  EXPECT_EQ(vt.Bells(), 1);
  EXPECT_EQ(vt.Text(1, 1, 6), "ASKING");
  run.Keys({"y"});
  ASSERT_TRUE(vt.WaitForText("ANSWER=Y"));
  EXPECT_TRUE(vt.WaitUntilReady()) << vt.ScreenText();
  // The demo reports the cursor it finds after the prompt: the place and the hidden shape are
  // back, although the prompt showed the cursor at row 13, column 48.
  EXPECT_EQ(vt.Text(1, 1, 30), "ANSWER=Y CURSOR=5,6 HIDDEN    ");
  EXPECT_FALSE(vt.CursorVisible());
  EXPECT_EQ(vt.Text(13, 48, 48), "Y");  // the box stays
}

TEST(AskYesNoTest, MonochromeFieldIsBlackOnLightGrey) {
  PtyOptions options;
  // A terminal type without colours, so the field can be told apart only by video attributes.
  options.term = "vt100";
  DemoRun run({"yesno", "N"}, "ASKING", options);
  // Reverse video without colours: light grey under black text.
  EXPECT_EQ(run.vt.CellColour(13, 48), (Colour{0, 7}));
}

// ---- Tones ---------------------------------------------------------------

TEST(TonesTest, EachToneSequenceRingsOneBellElsewhereThanTheConsole) {
  DemoRun run({"tones"}, "READY");
  run.vt.SendKeys({"x"});
  ASSERT_TRUE(run.vt.WaitForText("TONED"));
  // The Linux console test below finds three tones for this scenario. Here the first two, which
  // make up Beep, ring a single bell and the refusal tone rings the other.
  EXPECT_EQ(run.vt.Bells(), 2);  // Beep, then the refusal tone
}

TEST(TonesTest, LinuxConsoleGetsPitchAndLengthPerTone) {
  PtyOptions options;
  options.term = "linux";
  DemoRun run({"tones"}, "READY", options);
  run.vt.SendKeys({"x"});
  ASSERT_TRUE(run.vt.WaitForText("TONED"));
  // The test reads the raw bytes, because pitch and length requests leave nothing in the cells. On
  // the Linux console ESC [10;n] sets the bell's pitch in hertz and ESC [11;n] its length in
  // milliseconds, so both must come before the bell character.
  const std::string& output = run.vt.Output();
  const std::size_t first = output.find("\033[10;440]\033[11;50]\a");
  const std::size_t second = output.find("\033[10;880]\033[11;50]\a");
  const std::size_t third = output.find("\033[10;750]\033[11;150]\a");
  // These must hold before the order is compared: npos is the largest value of its type, so a
  // missing sequence would otherwise pass as one that comes later.
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  ASSERT_NE(third, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  // Searched from the third tone on: the same requests without a value put the console's default
  // pitch and length back, which must happen after the last tone.
  EXPECT_NE(output.find("\033[10]\033[11]", third), std::string::npos);
}

// ---- Forms ---------------------------------------------------------------

// kit_demo's one-field form: column 20, row 13, the picture and width given.
struct FieldCase {
  // Decides what may be typed: '*' takes characters as they are, '!' turns typed letters into
  // capitals, and '#' takes the characters of a number, including '-', '.', 'E' and 'e', while
  // refusing 'x'.
  std::string picture;
  int width;
  std::string start;
  // Must finish with a key that ends the form, such as Enter or Esc, or the wait for END= fails.
  std::vector<std::string_view> keys;
  // `end` is the name the demo prints for the key that ended the form, `text` the field's value
  // afterwards, which after Esc is the start value.
  std::string end, text;
  // The number of refused keys; cases that expect none leave it out.
  int bells = 0;
};

// Runs each case in a process of its own. A failed ASSERT leaves this function and skips the
// remaining cases, but does not stop the test that called it, so the trace has to name the case.
void RunFieldCases(const std::vector<FieldCase>& cases) {
  for (const auto& c : cases) {
    std::string trace = c.picture + std::to_string(c.width) + " [" + c.start + "]";
    for (const auto key : c.keys) trace += " " + std::string(key);
    SCOPED_TRACE(trace);
    DemoRun run({"field", c.picture, std::to_string(c.width), c.start}, "FORM");
    for (const auto key : c.keys) run.Keys({key});
    ASSERT_TRUE(run.vt.WaitForText("END=")) << run.vt.ScreenText();
    EXPECT_TRUE(run.vt.WaitUntilReady()) << run.vt.ScreenText();
    const std::string expected = "END=" + c.end + " T=[" + c.text + "]";
    // Only the expected length is compared, so the rest of row 1 does not matter. The closing
    // bracket is part of the expected text, which makes extra characters in the value show up.
    EXPECT_EQ(run.vt.Row(1).substr(0, expected.size()), expected);
    EXPECT_EQ(run.vt.Bells(), c.bells);
  }
}

TEST(FormTest, EditsTheFieldWithTheEditingKeys) {
  // Typing starts in insert mode and Ins switches to overwriting. With "abc", Home and Ins, the
  // keys x, y, z replace the three letters and w then lengthens the text to "xyzw". Esc drops the
  // typed x and gives back "abc". In the '#' case only the x is refused, hence one bell.
  RunFieldCases({
      {"*", 10, "abc", {"Enter"}, "ENTER", "abc"},
      {"*", 10, "abc", {"d", "Enter"}, "ENTER", "abcd"},  // the cursor starts after the text
      {"*", 10, "abc", {"Home", "x", "Enter"}, "ENTER", "xabc"},  // insert mode first
      {"*", 10, "abc", {"Home", "Ins", "x", "Enter"}, "ENTER", "xbc"},
      {"*", 10, "abc", {"Home", "Ins", "x", "y", "z", "w", "Enter"}, "ENTER", "xyzw"},
      {"*", 10, "abc", {"Left", "Backspace", "Enter"}, "ENTER", "ac"},
      {"*", 10, "abc", {"Home", "Del", "Enter"}, "ENTER", "bc"},
      {"*", 10, "abc", {"Home", "Right", "Del", "End", "!", "Enter"}, "ENTER", "ac!"},
      {"*", 10, "abc", {"Alt-D", "q", "Enter"}, "ENTER", "q"},
      {"*", 10, "abc", {"x", "Esc"}, "ESC", "abc"},
      {"!", 10, "", {"a", "B", "1", "z", "Enter"}, "ENTER", "AB1Z"},
      {"*", 10, "", {"a", "B", "Enter"}, "ENTER", "aB"},
      {"#", 6, "", {"1", "x", "-", ".", "E", "e", "Enter"}, "ENTER", "1-.Ee", 1},
  });
}

// Blanks at either end are text like any other: Home goes before leading
// blanks, End after trailing ones, and blanks typed at the end are kept.
TEST(FormTest, KeepsBlanksAtEitherEndOfTheText) {
  // In the last case Right steps over the a, and the x overwrites the first of the two blanks,
  // giving "ax b".
  RunFieldCases({
      {"*", 10, "  ab", {"Home", "x", "Enter"}, "ENTER", "x  ab"},
      {"*", 10, "  ab", {"Home", "Del", "Enter"}, "ENTER", " ab"},
      {"*", 10, "ab", {" ", " ", "Enter"}, "ENTER", "ab  "},
      {"*", 10, "ab  ", {"Home", "End", "c", "Enter"}, "ENTER", "ab  c"},
      {"*", 10, "ab  ", {"Backspace", "Enter"}, "ENTER", "ab "},
      {"*", 10, "a  b", {"Home", "Ins", "Right", "x", "Enter"}, "ENTER", "ax b"},
  });
}

TEST(FormTest, RefusesACharacterThatWouldOverfillTheField) {
  // In insert mode a full field refuses a character wherever the cursor stands. In overwrite mode
  // x may still replace the a, since the length stays 3, but y after End would make it 4 and is
  // refused with a tone.
  RunFieldCases({
      {"*", 3, "ab", {"c", "d", "Enter"}, "ENTER", "abc", 1},
      {"*", 3, "abc", {"Home", "x", "Enter"}, "ENTER", "abc", 1},
      {"*", 3, "abc", {"Home", "Ins", "x", "End", "y", "Enter"}, "ENTER", "xbc", 1},
      {"*", 3, "abc", {"F3", "Enter"}, "ENTER", "abc", 1},  // a key of no use
  });
}

TEST(FormTest, StartValueLongerThanTheFieldIsKeptWholeOrShortened) {
  // At 52 characters it is 12 longer than the field, so it can only stand if the width limits
  // typing and not the start value.
  const std::string start = "C:\\FILES\\A-VERY-LONG-DIRECTORY-NAME\\AND-ANOTHER-ONE\\";  // 52
  // Enter gives back the full 52 characters and a typed x is refused. Backspace and Del still work
  // although the remaining 51 are more than the field's 40.
  RunFieldCases({
      {"!", 40, start, {"Enter"}, "ENTER", start},
      {"!", 40, start, {"x", "Enter"}, "ENTER", start, 1},
      {"!", 40, start, {"Backspace", "Enter"}, "ENTER", start.substr(0, start.size() - 1)},
      {"!", 40, start, {"Home", "Del", "Enter"}, "ENTER", start.substr(1)},
  });
}

TEST(FormTest, ShowsTheFieldWithDotsAndTheCursorAfterTheText) {
  DemoRun run({"field", "*", "10", "ab"}, "FORM");
  PtyTerminal& vt = run.vt;
  // Two letters and eight dots fill the ten cells, columns 20 to 29; the background goes on at
  // column 30.
  EXPECT_EQ(vt.Text(13, 20, 29), "ab\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7");
  EXPECT_EQ(vt.Text(13, 30, 30), BackgroundRow(13, 1, 1));
  EXPECT_EQ(vt.CellColour(13, 20), (Colour{14, 0}));
  EXPECT_EQ(vt.CellColour(13, 29), (Colour{14, 0}));
  EXPECT_TRUE(vt.CursorVisible());
  EXPECT_EQ(vt.CursorRow(), 13);
  // Column 20 plus the two characters of the text.
  EXPECT_EQ(vt.CursorColumn(), 22);
  run.Keys({"Home"});
  EXPECT_EQ(vt.CursorColumn(), 20);
  run.Keys({"Enter"});
  ASSERT_TRUE(vt.WaitForText("END=ENTER"));
  EXPECT_TRUE(vt.WaitUntilReady()) << vt.ScreenText();
  // The cursor's shape before the form comes back.
  EXPECT_FALSE(vt.CursorVisible());
  // The demo's own report of the cursor shape, which has to agree with what the emulator saw.
  EXPECT_EQ(vt.Text(25, 1, 6), "HIDDEN");
  // The field's foreground changes from 14 while it is edited to 15 once the form has ended.
  EXPECT_EQ(vt.CellColour(13, 20), (Colour{15, 0}));
}

// kit_demo's three fields: text (10 '*'), upper text (5 '!'), chunk size (6
// '#', 100 to 32000); F10 finishes; Enter, Tab and Down go forward.
struct FormCase {
  // As with the single field, the last key must end the form: F10 or Esc.
  std::vector<std::string_view> keys;
  // Holds the values of the three fields as well as the end key, so each case also shows that the
  // fields it did not touch kept theirs.
  std::string result;
  int bells = 0;
};

// `args` are the start values of the three fields in order, shared by the cases; each case still
// gets a fresh process, so one cannot see what another wrote.
void RunFormCases(const std::vector<std::string>& args, const std::vector<FormCase>& cases) {
  for (const auto& c : cases) {
    std::string trace;
    for (const auto key : c.keys) trace += " " + std::string(key);
    SCOPED_TRACE(trace);
    // The scenario name has to come first, before the start values.
    std::vector<std::string> all{"form"};
    all.insert(all.end(), args.begin(), args.end());
    DemoRun run(all, "FORM");
    for (const auto key : c.keys) run.Keys({key});
    ASSERT_TRUE(run.vt.WaitForText("END=")) << run.vt.ScreenText();
    EXPECT_TRUE(run.vt.WaitUntilReady()) << run.vt.ScreenText();
    // The length in bytes serves as the last column, which is right because the results are plain
    // ASCII.
    EXPECT_EQ(run.vt.Text(1, 1, static_cast<int>(c.result.size())), c.result);
    EXPECT_EQ(run.vt.Bells(), c.bells);
  }
}

TEST(FormTest, LeavingAFieldWritesItAndEscKeepsTheCurrentOneUnwritten) {
  // Moving wraps at both ends: Up from the first field reaches the third, and three Tabs come back
  // to the first. In "d Tab z Esc" Tab writes "abcd", while the z is lost with the field being
  // edited. Capitals are made as letters are typed, so "xy" and q give "xyQ" and the start value
  // stays small.
  RunFormCases(
      {"abc", "xy", "5000"},
      {
          {{"F10"}, "END=F10 T=[abc] U=[xy] N=[5000]"},
          {{"d", "F10"}, "END=F10 T=[abcd] U=[xy] N=[5000]"},
          {{"d", "Esc"}, "END=ESC T=[abc] U=[xy] N=[5000]"},
          {{"d", "Tab", "z", "Esc"}, "END=ESC T=[abcd] U=[xy] N=[5000]"},
          {{"d", "Enter", "z", "F10"}, "END=F10 T=[abcd] U=[xyZ] N=[5000]"},
          {{"Down", "Down", "Backspace", "Up", "Esc"}, "END=ESC T=[abc] U=[xy] N=[500]"},
          {{"Up", "Alt-D", "F10"}, "END=F10 T=[abc] U=[xy] N=[0]"},  // empty passes as 0
          {{"Ctrl-Right", "q", "Ctrl-Left", "Ctrl-Left", "Backspace", "F10"},
           "END=F10 T=[abc] U=[xyQ] N=[500]"},
          {{"Tab", "Tab", "Tab", "Shift-Tab", "Alt-D", "F10"}, "END=F10 T=[abc] U=[xy] N=[0]"},
          {{"F1", "Esc"}, "END=ESC T=[abc] U=[xy] N=[5000]", 1},  // F1 is refused
          {{"Enter", "Enter", "Enter", "e", "Tab", "Esc"}, "END=ESC T=[abce] U=[xy] N=[5000]"},
      });
}

// Drops the blanks around a centred message, so that it can be waited for by its words. For the
// range message, first is 4 and the last character stands at 74, giving 74 - 4 + 1 = 71
// characters. The line must hold something other than blanks; the caller passes only messages that
// do.
std::string TrimmedMessage(const std::string& line) {
  const std::size_t first = line.find_first_not_of(' ');
  return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

TEST(FormTest, ChecksTheIntegerFieldWhenLeftAndAtTheFinishKey) {
  // Centred in 80 blanks: 71 characters leave 4 blanks left and 5 right.
  const std::string range =
      std::string(4, ' ') +
      "Error value must be in the range 100 to 32000 - press any key & correct" +
      std::string(5, ' ');
  // 55 characters leave 25 blanks: 12 on the left and the odd one on the right.
  const std::string invalid = std::string(12, ' ') +
                              "Invalid number - press any key ... and make correction!" +
                              std::string(13, ' ');
  // Both limits, 100 and 32000, are accepted. "1.5", "1E3" and a lone "-" can be typed but are not
  // integers, while "-5" is one and so gets the range message. 999999 must be reported too: cut
  // down to 16 bits it would be 16959 and pass.
  const struct {
    std::string start;
    std::vector<std::string_view> typed;  // in the chunk field, after Alt-D
    std::string message;                  // empty: accepted
  } cases[] = {
      {"5000", {"9", "9"}, range},
      {"5000", {"3", "2", "0", "0", "1"}, range},
      {"5000", {"1", "0", "0"}, ""},
      {"5000", {"3", "2", "0", "0", "0"}, ""},
      {"5000", {"1", ".", "5"}, invalid},
      {"5000", {"1", "E", "3"}, invalid},
      {"5000", {"-"}, invalid},
      {"5000", {"-", "5"}, range},
      {"5000", {"9", "9", "9", "9", "9", "9"}, range},
  };
  for (const auto& c : cases) {
    // Both ways out of the field must run the check: F10 would end the form, Tab only moves on.
    for (const std::string_view finish : {"F10", "Tab"}) {
      std::string trace = std::string(finish);
      for (const auto key : c.typed) trace += " " + std::string(key);
      SCOPED_TRACE(trace);
      DemoRun run({"form", "abc", "", c.start}, "FORM");
      // From the first field Up wraps round to the chunk size, and Alt-D empties it, so the typed
      // keys are the whole value.
      run.Keys({"Up", "Alt-D"});
      for (const auto key : c.typed) run.Keys({key});
      run.Keys({finish});
      if (c.message.empty()) {
        // Tab leaves the accepted field but not the form, so F10 is still needed to get a result.
        if (finish == "Tab") run.Keys({"F10"});
        ASSERT_TRUE(run.vt.WaitForText("END=F10")) << run.vt.ScreenText();
        EXPECT_EQ(run.vt.Bells(), 0);
        continue;
      }
      // The message follows the tone's 150 ms.
      ASSERT_TRUE(run.vt.WaitForText(TrimmedMessage(c.message))) << run.vt.ScreenText();
      EXPECT_TRUE(run.vt.WaitUntilReady()) << run.vt.ScreenText();
      EXPECT_EQ(run.vt.Row(24), c.message);
      EXPECT_EQ(run.vt.CellColour(24, 1), (Colour{15, 1}));
      EXPECT_EQ(run.vt.Bells(), 1);
      // The finish key did not end the form: the demo has not replaced FORM with a result.
      EXPECT_EQ(run.vt.Text(1, 1, 4), "FORM");
      // A key other than Esc keeps the text for correction; the row comes back.
      run.Keys({"x"});
      EXPECT_EQ(run.vt.Row(24), BackgroundRow(24, 1, 80));
      // Row 7 is the chunk field's row, so the cursor is back in the field that was refused.
      EXPECT_EQ(run.vt.CursorRow(), 7);
      // Clears the refused text and enters a value within the range, which the same check must now
      // let through.
      run.Keys({"Alt-D", "2", "0", "0", "0", "F10"});
      ASSERT_TRUE(run.vt.WaitForText("END=F10")) << run.vt.ScreenText();
      EXPECT_TRUE(run.vt.WaitUntilReady()) << run.vt.ScreenText();
      EXPECT_EQ(run.vt.Text(1, 1, 31), "END=F10 T=[abc] U=[] N=[2000]  ");
    }
  }
}

TEST(FormTest, EscAtTheCheckMessageGivesBackTheLastAcceptedValue) {
  DemoRun run({"form", "abc", "", "5000"}, "FORM");
  run.Keys({"Up", "Alt-D", "9", "9", "Tab"});
  // Part of the message is enough here; its full text and place are checked in the test above.
  EXPECT_TRUE(run.vt.WaitForText("range 100 to 32000")) << run.vt.ScreenText();
  EXPECT_TRUE(run.vt.WaitUntilReady()) << run.vt.ScreenText();
  run.Keys({"Esc"});
  EXPECT_EQ(run.vt.Row(24), BackgroundRow(24, 1, 80));
  // The 99 is gone and the six cells of the field show the four digits and two dots.
  EXPECT_EQ(run.vt.Text(7, 10, 15), "5000\u00B7\u00B7");
  EXPECT_EQ(run.vt.Text(1, 1, 4), "FORM");  // the form goes on
  // F10 runs the check again, and it passes because the field holds 5000 and not the refused 99.
  run.Keys({"F10"});
  ASSERT_TRUE(run.vt.WaitForText("END=F10 T=[abc] U=[] N=[5000]"));
}

TEST(FormTest, CharacterHookTakesTheKeyAndMayMoveOn) {
  // TYPE starts as P, as the Esc case shows. In insert mode b replaces it with B and moves on, so
  // z lands in OTHER. After Ins the b stays in the field and z replaces it, leaving Z there and
  // OTHER empty.
  const struct {
    std::vector<std::string_view> keys;
    std::string result;
  } cases[] = {
      {{"b", "z", "Enter"}, "END=ENTER TYPE=[B] OTHER=[z]"},        // b moves on at once
      {{"x", "Enter"}, "END=ENTER TYPE=[X] OTHER=[]"},              // x stays
      {{"Ins", "b", "z", "Enter"}, "END=ENTER TYPE=[Z] OTHER=[]"},  // overwrite: stays
      {{"Alt-D", "Tab", "Enter"}, "END=ENTER TYPE=[] OTHER=[]"},
      {{"x", "Esc"}, "END=ESC TYPE=[P] OTHER=[]"},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const auto key : c.keys) trace += " " + std::string(key);
    SCOPED_TRACE(trace);
    DemoRun run({"hook"}, "FORM");
    for (const auto key : c.keys) {
      run.Keys({key});
      // Checked before Enter: the capital has to be on the screen as soon as the hook has taken
      // the key.
      if (key == "x") {
        EXPECT_EQ(run.vt.Text(13, 39, 39), "X");
      }
    }
    ASSERT_TRUE(run.vt.WaitForText("END=")) << run.vt.ScreenText();
    EXPECT_TRUE(run.vt.WaitUntilReady()) << run.vt.ScreenText();
    EXPECT_EQ(run.vt.Text(1, 1, static_cast<int>(c.result.size())), c.result);
    EXPECT_EQ(run.vt.Bells(), 0);
  }
}

// ---- Windows, keys, resizing ---------------------------------------------

TEST(WindowTest, KeepsTenWindowsAndRestoresEverythingUnderThem) {
  DemoRun run({"windows"}, "OPENED");
  EXPECT_EQ(run.vt.Text(1, 1, 9), "OPENED 10");
  run.Keys({"x"});
  ASSERT_TRUE(run.vt.WaitForText("CLOSED"));
  EXPECT_TRUE(run.vt.WaitUntilReady()) << run.vt.ScreenText();
  EXPECT_EQ(run.vt.Text(1, 1, 27), "CLOSED CURSOR=7,8 BLOCK    ");
  // Row 1 is left out, as it carries the demo's report. Row compares only characters, so three
  // columns are sampled for the colour.
  for (int row = 2; row <= 25; ++row) {
    EXPECT_EQ(run.vt.Row(row), BackgroundRow(row, 1, 80)) << row;
    for (int column : {2, 20, 40}) EXPECT_EQ(run.vt.CellColour(row, column), kBackground);
  }
}

TEST(WindowTest, WholeScreenSlotKeepsEveryCellAndTheCursor) {
  DemoRun run({"slots"}, "CLEARED");
  // The screen must really have been blank, or the restored cells below would prove nothing.
  EXPECT_EQ(run.vt.Row(13), std::string(80, ' '));
  run.Keys({"x"});
  ASSERT_TRUE(run.vt.WaitForText("RESTORED"));
  EXPECT_TRUE(run.vt.WaitUntilReady()) << run.vt.ScreenText();
  // The report gives the column before the row: 11,12 is column 11 on row 12, which the emulator's
  // own cursor confirms at the end.
  EXPECT_EQ(run.vt.Text(1, 1, 30), "RESTORED CURSOR=11,12 BLOCK   ");
  for (int row = 2; row <= 25; ++row) {
    EXPECT_EQ(run.vt.Row(row), BackgroundRow(row, 1, 80)) << row;
    EXPECT_EQ(run.vt.CellColour(row, 1), kBackground);
  }
  EXPECT_EQ(run.vt.CursorColumn(), 11);
  EXPECT_EQ(run.vt.CursorRow(), 12);
}

TEST(KeysTest, GivesPcCodesForTheKeysOfEachKindOfTerminal) {
  // Keys without a character give 0 and then a scan code, as on the PC, so F1 is 0,59. Character
  // keys give their code and 0; the accented e is 130, its place in code page 437.
  const struct {
    std::string_view key;
    std::string code;
  } cases[] = {
      {"F1", "0,59"},    {"F4", "0,62"},       {"F5", "0,63"},         {"F10", "0,68"},
      {"Home", "0,71"},  {"End", "0,79"},      {"PgUp", "0,73"},       {"PgDn", "0,81"},
      {"Up", "0,72"},    {"Down", "0,80"},     {"Left", "0,75"},       {"Right", "0,77"},
      {"Ins", "0,82"},   {"Del", "0,83"},      {"Ctrl-Left", "0,115"}, {"Ctrl-Right", "0,116"},
      {"Alt-D", "0,32"}, {"Backspace", "8,0"}, {"Tab", "9,0"},         {"Enter", "13,0"},
      {"Esc", "27,0"},   {"a", "97,0"},        {"\u00E9", "130,0"},    {"Shift-Tab", "0,15"},
  };
  // The emulator sends xterm's keys; the other descriptions name some of
  // them differently, and the kit still knows them.
  for (const std::string term :
       {"xterm-256color", "xterm", "screen", "tmux-256color", "linux", "vt100"}) {
    SCOPED_TRACE(term);
    PtyOptions options;
    options.term = term;
    DemoRun run({"keys"}, "WAITING", options);
    // Starts again with each terminal type, because each has its own process and its own count of
    // keys.
    int count = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.key);
      run.vt.SendKeys({c.key});
      // The count makes each expected text different, so an earlier key with the same code cannot
      // satisfy the wait. The blank at the end keeps a code from matching a longer one that begins
      // the same way.
      const std::string expected = "KEY " + std::to_string(++count) + "=" + c.code + " ";
      // The demo shows each key as it reads it; a key it reads otherwise
      // never shows, and the short bound keeps that failure from waiting
      // 30 s for each key after it.
      EXPECT_TRUE(run.vt.WaitForText(expected, 3000)) << run.vt.Row(2);
    }
  }
}

TEST(KeysTest, BackspaceAsControlHAndTheOtherSequencesOfCommonTerminals) {
  // Several sequences stand for one key: both 0x08 and 0x7F are Backspace, and three different
  // ones are Home or F1 or End in turn. ESC followed by D is Alt-D.
  const struct {
    std::string bytes;
    std::string code;
  } cases[] = {
      {"\x08", "8,0"},     {"\x7f", "8,0"},      {"\033[1~", "0,71"}, {"\033[4~", "0,79"},
      {"\033[H", "0,71"},  {"\033[F", "0,79"},   {"\033[D", "0,75"},  {"\033[1;5C", "0,116"},
      {"\033[[A", "0,59"}, {"\033[11~", "0,59"}, {"\033D", "0,32"},   {"\033[Z", "0,15"},
  };
  DemoRun run({"keys"}, "WAITING");
  int count = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // Sends the bytes as they stand, since the named keys give only the emulator's own sequences.
    run.vt.SendBytes(c.bytes);
    const std::string expected = "KEY " + std::to_string(++count) + "=" + c.code + " ";
    // As above: a short bound, since a misread key never shows.
    EXPECT_TRUE(run.vt.WaitForText(expected, 3000)) << run.vt.Row(2);
  }
}

TEST(ResizeTest, SmallTerminalShowsARequestAndBackAtFullSizeRedrawsExactly) {
  DemoRun run({"message", "Sorting YAPPLBL.SYS records"}, "OPEN");
  PtyTerminal& vt = run.vt;
  const std::string before = vt.ScreenText();
  std::vector<Colour> colours;
  // Column 30 runs through the box on rows 12 to 14 and through the background elsewhere, so it
  // samples both kinds of colour.
  for (int row = 1; row <= 25; ++row) colours.push_back(vt.CellColour(row, 30));
  // Smaller than the 80 by 25 cells of the screen in both directions.
  vt.Resize(60, 20);
  ASSERT_TRUE(vt.WaitForText("Please enlarge")) << vt.ScreenText();
  EXPECT_TRUE(vt.WaitUntilReady()) << vt.ScreenText();
  vt.SendKeys({"x"});  // not taken while the screen cannot show
  EXPECT_TRUE(vt.WaitUntilReady()) << vt.ScreenText();
  vt.Resize(80, 25);
  ASSERT_TRUE(vt.WaitForText("OPEN"));
  EXPECT_TRUE(vt.WaitUntilReady()) << vt.ScreenText();
  // Also shows that the x typed at the small size was dropped: had it been kept, it would have
  // closed the box by now.
  EXPECT_EQ(vt.ScreenText(), before);
  // `colours` counts from 0 and rows from 1, hence row - 1.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(vt.CellColour(row, 30), colours[row - 1]) << row;
  vt.SendKeys({"x"});
  EXPECT_TRUE(vt.WaitForText("CLOSED"));
}

TEST(ColourTest, PcColoursComeOutRightWithSixteenOrEightColours) {
  // The same cells must come out with the same PC colours whatever the terminal type, including
  // the bright foregrounds 14 and 15 where it describes only eight colours.
  for (const std::string term : {"xterm-256color", "xterm", "linux", "screen"}) {
    SCOPED_TRACE(term);
    PtyOptions options;
    options.term = term;
    DemoRun run({"message", "Sorting YAPPLBL.SYS records"}, "OPEN", options);
    EXPECT_EQ(run.vt.CellColour(12, 25), (Colour{15, 2}));
    EXPECT_EQ(run.vt.CellColour(13, 27), (Colour{14, 2}));
    EXPECT_EQ(run.vt.CellColour(5, 5), kBackground);
    EXPECT_EQ(run.vt.CellColour(1, 1), (Colour{15, 0}));
  }
}

TEST(RedrawTest, MovingABarSendsAboutTheTwoRowsItChanges) {
  DemoRun run({"bar"}, "BAR");
  for (int move = 0; move < 5; ++move) {
    // Counts the bytes sent for this one move, so the drawing of the page at the start is left
    // out.
    const std::size_t before = run.vt.Output().size();
    run.Keys({"Down"});
    const std::size_t sent = run.vt.Output().size() - before;
    // Two rows of 80 cells and their colour changes; a page would be 2000.
    EXPECT_GT(sent, 160u);
    EXPECT_LT(sent, 400u);
    // The bar starts on row 3. The first Down puts it on row 4 and gives row 3 its background
    // colour back; the fifth puts it on row 8.
    EXPECT_EQ(run.vt.CellColour(4 + move, 40), (Colour{1, 2}));
    EXPECT_EQ(run.vt.CellColour(3 + move, 40), kBackground);
  }
}

TEST(LocaleTest, WithoutUtf8TheScreenUsesAsciiAndLineDrawing) {
  PtyOptions options;
  options.utf8 = false;
  DemoRun run({"plain"}, "Sorting", options);
  PtyTerminal& vt = run.vt;
  EXPECT_EQ(vt.Text(13, 27, 53), "Sorting YAPPLBL.SYS records");
  // The double frame drawn with the terminal's line-drawing set.
  EXPECT_EQ(vt.Text(12, 25, 26), "\u250C\u2500");
  EXPECT_EQ(vt.Text(13, 25, 25), "\u2502");
  vt.SendKeys({"x"});
  EXPECT_EQ(vt.WaitForExit(), 0);
  const std::string& output = vt.Output();
  // The cast is needed where char is signed: a byte of 0x80 or more would be negative there and
  // pass the comparison.
  EXPECT_TRUE(std::all_of(output.begin(), output.end(),
                          [](char byte) { return static_cast<unsigned char>(byte) < 0x80; }));
  EXPECT_NE(vt.ScreenText().find("first plain line"), std::string::npos);
  // The line that a UTF-8 terminal shows with glyphs: the three symbols become question marks, the
  // double corner, bar and corner become +-+, the middle dot a full stop and the accented e a
  // plain one.
  EXPECT_NE(vt.ScreenText().find("glyphs ???+-+. cafe end"), std::string::npos) << vt.ScreenText();
}

TEST(MonochromeTest, EveryColourStaysReadableWithoutColours) {
  PtyOptions options;
  options.term = "vt100";
  DemoRun run({"message", "Sorting YAPPLBL.SYS records"}, "OPEN", options);
  PtyTerminal& vt = run.vt;
  EXPECT_EQ(vt.Text(13, 27, 53), "Sorting YAPPLBL.SYS records");
  for (const auto& [row, column] : {std::pair{13, 27}, {13, 26}, {12, 25}, {5, 5}, {1, 1}}) {
    const Colour colour = vt.CellColour(row, column);
    // The mask drops the brightness bit, so a bright colour on its own dark shade, such as 8 on 0,
    // counts as unreadable too.
    EXPECT_NE(colour.fg & 7, colour.bg) << row << "," << column;
  }
  // The box stands out from the background.
  EXPECT_NE(vt.CellColour(13, 27), vt.CellColour(1, 1));
}

// ---- Plain-text mode and every way out ---------------------------------

TEST(PlainTextTest, LinesShowUnderTheBoxAndStayOnTheNormalScreen) {
  DemoRun run({"plain"}, "Sorting");
  PtyTerminal& vt = run.vt;
  EXPECT_TRUE(vt.AlternateScreen());
  // Lines written before the screen opened are carried over to it, and the box is drawn on top of
  // them.
  EXPECT_EQ(vt.Text(1, 1, 16), "first plain line");
  // Control codes show as their glyphs, never as controls.
  EXPECT_EQ(vt.Text(2, 1, 23), "glyphs \u263A\u2190\u2302\u2554\u2550\u2557\u00B7 caf\u00E9 end");
  EXPECT_EQ(vt.CellColour(1, 1), (Colour{7, 0}));
  EXPECT_EQ(vt.Text(13, 27, 53), "Sorting YAPPLBL.SYS records");
  vt.SendKeys({"x"});
  EXPECT_EQ(vt.WaitForExit(), 0);
  run.ExpectRestored();
  // Taken after the exit, so it is the normal screen: the plain lines are there in order, and the
  // box is not.
  const std::string screen = vt.ScreenText();
  const std::size_t first = screen.find("first plain line");
  const std::size_t after = screen.find("after full screen");
  ASSERT_NE(first, std::string::npos) << screen;
  ASSERT_NE(after, std::string::npos) << screen;
  EXPECT_LT(first, after);
  EXPECT_EQ(screen.find("Sorting"), std::string::npos);
}

TEST(PlainTextTest, FullScreenStartsWithTheLastTwentyFiveLines) {
  DemoRun run({"many-lines"}, "Sorting");
  EXPECT_EQ(run.vt.Text(1, 1, 7), "line 6 ");
  EXPECT_EQ(run.vt.Text(24, 1, 8), "line 29 ");
  EXPECT_EQ(run.vt.Text(25, 1, 8), "line 30 ");
}

TEST(EndTest, EveryWayOutLeavesTheTerminalInItsNormalState) {
  // Ctrl-C as a key and SIGINT both end with status 255 and a ^C on the normal screen. SIGTERM and
  // SIGHUP end with 128 plus the signal's number, 143 and 129 on Linux, and add no line.
  const struct {
    std::string name;
    std::vector<std::string> args;
    std::string ready;
    int signal_number;  // 0: a key instead
    std::string key;
    int status;
    std::string line;  // on the normal screen afterwards
  } cases[] = {
      {"normal end", {"message", "x"}, "OPEN", 0, "x", 0, ""},
      {"EndProgram", {"end-program"}, "READY", 0, "x", 7, ""},
      {"run-time error",
       {"runtime-error", "3"},
       "READY",
       0,
       "x",
       3,
       "Runtime error 3: Path not found"},
      {"disk read",
       {"runtime-error", "100"},
       "READY",
       0,
       "x",
       100,
       "Runtime error 100: Disk read error"},
      {"Ctrl-C", {"keys"}, "WAITING", 0, "Ctrl-C", 255, "^C"},
      {"SIGINT", {"keys"}, "WAITING", SIGINT, "", 255, "^C"},
      {"SIGTERM", {"keys"}, "WAITING", SIGTERM, "", 128 + SIGTERM, ""},
      {"SIGHUP", {"keys"}, "WAITING", SIGHUP, "", 128 + SIGHUP, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DemoRun run(c.args, c.ready);
    // Without this, a program that had not switched screens would pass the check that the normal
    // one is back.
    ASSERT_TRUE(run.vt.AlternateScreen());
    if (c.signal_number != 0) {
      run.vt.Signal(c.signal_number);
    } else if (c.key == "x") {
      // The message scenario waits for a key again once its box has closed, so the second x lets
      // it come to its end.
      run.vt.SendKeys({"x", "x"});
    } else {
      run.vt.SendKeys({c.key});
    }
    // Comes before the screen checks, since the terminal is put back only on the way out.
    EXPECT_EQ(run.vt.WaitForExit(), c.status);
    run.ExpectRestored();
    if (!c.line.empty()) {
      EXPECT_NE(run.vt.ScreenText().find(c.line), std::string::npos) << run.vt.ScreenText();
    }
    EXPECT_EQ(run.vt.ScreenText().find("WAITING"), std::string::npos);
  }
}

TEST(EndTest, ATerminalThatCannotShowTheScreenIsReportedAtOpening) {
  for (const std::string term : {"dumb", "no-such-terminal"}) {
    SCOPED_TRACE(term);
    PtyOptions options;
    options.term = term;
    // Started without DemoRun, whose wait for a key could not succeed when the program ends at
    // opening.
    PtyTerminal vt(Demo(), {"message", "x"}, options);
    EXPECT_EQ(vt.WaitForExit(), 2);  // kit_demo's status when the screen cannot open
    EXPECT_NE(vt.ScreenText().find("The terminal"), std::string::npos) << vt.ScreenText();
    EXPECT_FALSE(vt.AlternateScreen());
  }
}

TEST(EndTest, CtrlCInPlainTextModeShowsOneCaretC) {
  // In plain text mode the demo is not reading keys through the kit, so the text alone is the sign
  // that it is ready.
  DemoRun run({"plain-wait"}, "WAITING IN PLAIN TEXT", {}, /*then_waits_for_key=*/false);
  run.vt.SendKeys({"Ctrl-C"});
  EXPECT_EQ(run.vt.WaitForExit(), 255);
  const std::string screen = run.vt.ScreenText();
  const std::size_t first = screen.find("^C");
  ASSERT_NE(first, std::string::npos) << screen;
  // The search goes on behind the first ^C, so a second one, echoed or printed, would be found.
  EXPECT_EQ(screen.find("^C", first + 1), std::string::npos) << screen;
  EXPECT_GT(first, screen.find("WAITING IN PLAIN TEXT"));
}

TEST(EndTest, CtrlCDiscardsTheKeysTypedAhead) {
  DemoRun run({"keys"}, "WAITING");
  // The literal is split because a hex escape takes every hex digit that follows: in one piece,
  // \x03c would be the single character 0x3C.
  run.vt.SendBytes(
      "ab\x03"
      "c");  // in one write: all typed ahead of the read
  EXPECT_EQ(run.vt.WaitForExit(), 255);
  // The demo prints KEY for each key it reads, so its absence means that even a and b, typed
  // before the Ctrl-C, were thrown away.
  EXPECT_EQ(run.vt.ScreenText().find("KEY"), std::string::npos);
}

TEST(ChildTest, SuspendShowsTheChildOnTheNormalScreenAndResumeRedraws) {
  DemoRun run({"child"}, "READY");
  const std::string before = run.vt.Row(13);
  run.vt.SendKeys({"x"});
  ASSERT_TRUE(run.vt.WaitForText("RESUMED"));
  EXPECT_TRUE(run.vt.WaitUntilReady()) << run.vt.ScreenText();
  EXPECT_TRUE(run.vt.AlternateScreen());
  EXPECT_EQ(run.vt.Row(13), before);
  // Looked for in the raw output, because the child wrote on the normal screen, which is out of
  // sight once the alternate screen is back.
  EXPECT_NE(run.vt.Output().find("child output"), std::string::npos);
}

}  // namespace
}  // namespace vorrand::test
