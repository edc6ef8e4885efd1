// The yes/no question that Esc steps back from: a lone Esc leaves the answer
// as it was, Esc and a digit is a function key it refuses.

#include <gtest/gtest.h>

#include <vector>

#include "support/memory_screen.h"
#include "util/boxes.h"

namespace vorrand {
namespace {

TEST(AskYesNoOrEscTest, TellsALoneEscFromAnAnswer) {
  constexpr Key kEsc = CharKey(kKeyEsc);
  const struct {
    const char* what;
    std::vector<Key> keys;
    QuestionEnd end;
    bool answer;
    std::size_t left;  // keys still waiting afterwards
    std::size_t refusals;
  } cases[] = {
      {"Esc alone, once its second passed", {kEsc}, QuestionEnd::kEsc, true, 0, 0},
      {"Esc then another key: Esc at once", {kEsc, CharKey('n')}, QuestionEnd::kEsc, true, 1, 0},
      {"Esc 0 is F10, refused; then N",
       {kEsc, CharKey('0'), CharKey('n')},
       QuestionEnd::kAnswered,
       false,
       0,
       1},
      {"Y", {CharKey('y')}, QuestionEnd::kAnswered, true, 0, 0},
      {"N", {CharKey('N')}, QuestionEnd::kAnswered, false, 0, 0},
      {"Enter takes the answer shown", {CharKey(kKeyEnter)}, QuestionEnd::kAnswered, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::MemoryScreen screen;
    screen.PushKeys(c.keys);
    bool answer = true;  // shown as Y
    EXPECT_EQ(AskYesNoOrEsc(screen, 14, 10, "Data has been updated ? [Y/N]: ", FrameStyle::kDouble,
                            PromptColours{}, answer),
              c.end);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(screen.pending_keys(), c.left);
    EXPECT_EQ(screen.tone_sequences().size(), c.refusals);
  }
}

}  // namespace
}  // namespace vorrand
