// The terminal screen makes curses send each update in one write after the
// first screen, by leaving and entering its screen once on a spare
// pseudo-terminal. The terminal itself must see none of that: the modes that
// curses sets when it starts (the alternate screen, the keypad's mode, the
// clearing of the screen) reach it once, and the updates after stay small.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "support/pty_terminal.h"

namespace vorrand::test {
namespace {

std::size_t Count(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(UpdateWritesTest, TheTerminalGetsTheStartOfCursesOnceAndOnlyTheChangesAfter) {
  PtyTerminal vt(VORRAND_PROGRAM_kit_demo, {"bar"});
  ASSERT_TRUE(vt.WaitForText("BAR")) << vt.ScreenText();
  ASSERT_TRUE(vt.WaitUntilReady()) << vt.ScreenText();
  for (int move = 0; move < 3; ++move) {
    const std::size_t before = vt.Output().size();
    vt.SendKeys({"Down"});
    ASSERT_TRUE(vt.WaitUntilReady()) << vt.ScreenText();
    EXPECT_LT(vt.Output().size() - before, 400u);
  }
  vt.SendKeys({"Esc"});
  EXPECT_EQ(vt.WaitForExit(), 0);
  const std::string& output = vt.Output();
  // xterm's alternate screen, its application keypad and cursor keys and
  // the clearing of the screen, then their ends.
  EXPECT_EQ(Count(output, "\x1b[?1049h"), 1u);
  EXPECT_EQ(Count(output, "\x1b[?1h\x1b="), 1u);
  EXPECT_EQ(Count(output, "\x1b[2J"), 1u);
  EXPECT_EQ(Count(output, "\x1b[?1049l"), 1u);
  EXPECT_EQ(Count(output, "\x1b[?1l\x1b>"), 1u);
  EXPECT_FALSE(vt.AlternateScreen());
}

}  // namespace
}  // namespace vorrand::test
