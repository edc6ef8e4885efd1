// The boxes' tones, hold times and answers, on the in-memory screen; how they
// look on a real terminal is in tests/screen/kit_test.cpp.

#include "util/boxes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_screen.h"

namespace vorrand::test {
namespace {

// Beep's two tones must arrive as a single sequence, so two calls give two sequences, not three.
// The count is asserted because the lines after it index into the list.
TEST(BoxesToneTest, BeepAndRefusalPlayTheirTonesAsOneSequenceEach) {
  MemoryScreen screen;
  Beep(screen);
  RefuseTone(screen);
  ASSERT_EQ(screen.tone_sequences().size(), 2u);
  EXPECT_EQ(screen.tone_sequences()[0], (std::vector<Tone>{{440, 50}, {880, 50}}));
  EXPECT_EQ(screen.tone_sequences()[1], (std::vector<Tone>{{750, 150}}));
}

// The row of z is there to be covered: it must read the same after both notices, so a box has to
// put back what it hid. The first call gives no time and must hold for kNoticeMs.
TEST(TimedNoticeTest, HoldsTheBoxForItsTimeThenClosesIt) {
  MemoryScreen screen;
  screen.Fill(1, 13, 80, 'z', Colour{7, 1});
  TimedNotice(screen, "README.ZIP sent to ALL");
  TimedNotice(screen, "Reading directory", kProgressNoticeMs);
  EXPECT_EQ(screen.delays(), (std::vector<int>{kNoticeMs, kProgressNoticeMs}));
  EXPECT_EQ(screen.WindowTexts(),
            (std::vector<std::string>{"README.ZIP sent to ALL", "Reading directory"}));
  EXPECT_EQ(screen.open_windows(), 0u);
  EXPECT_EQ(screen.RowText(13), std::string(80, 'z'));
}

TEST(BoxTextTest, LongTextIsShortenedToSeventyFiveCharactersInsideTheScreen) {
  const std::string text = std::string(75, 'a') + "TAIL";
  // The text has 79 characters for 75 places. The dots take three and leave 72, shared as 36 at
  // the start and 36 at the end, the latter being 32 a's and TAIL.
  const std::string shown = std::string(36, 'a') + "..." + std::string(32, 'a') + "TAIL";
  MemoryScreen screen;
  MessageBox(screen, text);
  screen.PushKeys({CharKey(kKeySpace)});
  ErrorBox(screen, text);
  const std::vector<WindowRecord> windows = screen.windows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0].left, 1);
  // For the same 75 characters the message box spans 79 columns and the error box 77.
  EXPECT_EQ(windows[0].right, 79);
  EXPECT_EQ(windows[0].text, shown);
  EXPECT_EQ(windows[1].left, 1);
  EXPECT_EQ(windows[1].right, 77);
  EXPECT_EQ(windows[1].text, shown);
  EXPECT_TRUE(windows[1].closed);
  EXPECT_FALSE(windows[0].closed);
}

TEST(AskYesNoKeysTest, RefusesOtherKeysWithItsOwnToneAndKeepsAsking) {
  MemoryScreen screen;
  screen.SetCursor(9, 9);
  screen.SetCursorShape(CursorShape::kHidden);
  screen.PushKeys({CharKey('7'), ScanKey(kScanF1), CharKey(kKeyTab), ScanKey(kScanLeft),
                   ScanKey(kScanIns), CharKey(kKeyBackspace), CharKey('y')});
  // The answer starts as false, so that only the final y can make it true.
  bool answer = false;
  AskYesNo(screen, 14, 10,
           "Data has been updated - update YAPPLBL.SYS ? [Y/N]: ", FrameStyle::kDouble,
           PromptColours{}, answer);
  EXPECT_TRUE(answer);
  // Six keys come before the y but three tones are expected, so some keys pass without a sound.
  EXPECT_EQ(screen.tone_sequences(),
            (std::vector<std::vector<Tone>>(3, std::vector<Tone>{{500, 50}})));
  // Frame columns 14 to 68 on rows 9 to 11, the field at column 67.
  EXPECT_EQ(screen.At(14, 9).ch, 0xC9);
  EXPECT_EQ(screen.At(68, 11).ch, 0xBC);
  // The prompt's 52 characters fill columns 15 to 66, which puts the field at 67.
  EXPECT_EQ(screen.At(67, 10).ch, 'Y');
  EXPECT_EQ(screen.At(67, 10).colour, (Colour{15, 1}));
  EXPECT_EQ(screen.CursorColumn(), 9);
  EXPECT_EQ(screen.CursorRow(), 9);
  EXPECT_EQ(screen.GetCursorShape(), CursorShape::kHidden);
}

TEST(DrawBoxTest, DrawsSingleAndDoubleFramesAroundBlanks) {
  MemoryScreen screen;
  screen.Fill(1, 3, 80, 'x', Colour{});
  DrawBox(screen, 2, 2, 6, 4, FrameStyle::kSingle, Colour{1, 7});
  DrawBox(screen, 10, 2, 12, 4, FrameStyle::kDouble, Colour{1, 7});
  // Text takes the row first and then the columns, while At takes the column first.
  EXPECT_EQ(screen.Text(2, 2, 6), "\xDA\xC4\xC4\xC4\xBF");
  // Reading one column beyond each side shows that the x's outside the frame survive.
  EXPECT_EQ(screen.Text(3, 1, 7), "x\xB3   \xB3x");
  EXPECT_EQ(screen.Text(4, 2, 6), "\xC0\xC4\xC4\xC4\xD9");
  EXPECT_EQ(screen.Text(2, 10, 12), "\xC9\xCD\xBB");
  EXPECT_EQ(screen.Text(3, 10, 12), "\xBA \xBA");
  EXPECT_EQ(screen.Text(4, 10, 12), "\xC8\xCD\xBC");
  EXPECT_EQ(screen.At(4, 3).colour, (Colour{1, 7}));
}

}  // namespace
}  // namespace vorrand::test
