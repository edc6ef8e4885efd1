// A form field that holds more characters than it has positions: it scrolls
// sideways to keep the cursor in view and refuses a character past its most.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/screen.h"
#include "support/memory_screen.h"

namespace vorrand {
namespace {

constexpr int kColumn = 20, kRow = 13, kWidth = 10;
constexpr std::size_t kMost = 25;
constexpr char kDot[] = "\xFA";  // an unfilled position

// Notes, as each key is read, what the field's positions show and where the
// cursor stands.
class FieldWatchingScreen : public test::MemoryScreen {
 public:
  Key ReadKey() override {
    shown.push_back(Text(kRow, kColumn, kColumn + kWidth - 1));
    cursor.push_back(CursorColumn() - kColumn);
    return MemoryScreen::ReadKey();
  }
  std::vector<std::string> shown;
  std::vector<int> cursor;  // the cursor's offset from the field's first column
};

std::vector<Key> Typed(const std::string& text) {
  std::vector<Key> keys;
  for (char ch : text) keys.push_back(CharKey(static_cast<unsigned char>(ch)));
  return keys;
}

TEST(ScrollingFieldTest, FollowsTheCursorAndRefusesPastItsMost) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // kMost characters
  FieldWatchingScreen screen;
  std::string text = "C:\\";
  FormSpec spec = OneFieldForm(kColumn, kRow, std::string(kWidth, '!'), text, Colour{14, 4},
                               Colour{15, 4}, Colour{15, 4});
  spec.fields[0].max_length = kMost;
  std::vector<Key> keys = Typed("abcdefghijklmnopqrstuv");  // 3 + 22 = kMost
  keys.push_back(CharKey('w'));                             // one too many
  for (Key key : {ScanKey(kScanHome), ScanKey(kScanRight), ScanKey(kScanEnd),
                  CharKey(kKeyBackspace), ScanKey(kScanAltD), CharKey('z'), CharKey(kKeyEnter)}) {
    keys.push_back(key);
  }
  screen.PushKeys(keys);
  ASSERT_EQ(RunFormOnScreen(screen, spec), FormEnd::kEnter);
  EXPECT_EQ(text, "Z");

  const std::string typed = "C:\\" + alphabet.substr(0, 22);
  ASSERT_EQ(typed.size(), kMost);
  // Before the first key: the start value, the cursor after it.
  EXPECT_EQ(screen.shown[0], std::string("C:\\") + kDot + kDot + kDot + kDot + kDot + kDot + kDot);
  EXPECT_EQ(screen.cursor[0], 3);
  // Full positions: the text's last ten, the cursor just after them.
  EXPECT_EQ(screen.shown[22], typed.substr(kMost - kWidth));
  EXPECT_EQ(screen.cursor[22], kWidth);
  // The refused character changed nothing and sounded the form's tone.
  EXPECT_EQ(screen.shown[23], typed.substr(kMost - kWidth));
  ASSERT_EQ(screen.tones().size(), 1u);
  EXPECT_EQ(screen.tones()[0].hz, 750);
  // Home shows the start again, Right stays inside, End goes back.
  EXPECT_EQ(screen.shown[24], typed.substr(0, kWidth));
  EXPECT_EQ(screen.cursor[24], 0);
  EXPECT_EQ(screen.shown[25], typed.substr(0, kWidth));
  EXPECT_EQ(screen.cursor[25], 1);
  EXPECT_EQ(screen.shown[26], typed.substr(kMost - kWidth));
  // Backspace at the end: the view keeps its positions filled.
  EXPECT_EQ(screen.shown[27], typed.substr(kMost - 1 - kWidth, kWidth));
  EXPECT_EQ(screen.cursor[27], kWidth);
  // Emptied, the field starts from its first position again.
  EXPECT_EQ(screen.shown[28], std::string(kWidth * 1, '\xFA'));
  EXPECT_EQ(screen.cursor[28], 0);
  // Once ended, the field shows its text from the start.
  EXPECT_EQ(screen.Text(kRow, kColumn, kColumn + 1), std::string("Z") + kDot);
}

}  // namespace
}  // namespace vorrand
