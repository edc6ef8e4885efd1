/*
 * Queues keys on an in-memory screen, reads once through the Esc-digit joining, then compares the
 * key returned, the keys left over and the waits that ran out.
 */
#include <gtest/gtest.h>

#include <vector>

#include "screen/screen.h"
#include "support/memory_screen.h"

namespace vorrand {
namespace {

TEST(ReadKeyJoiningEscDigitTest, EscAndADigitAreAFunctionKeyAndAnyOtherKeyStays) {
  constexpr Key kEsc = CharKey(kKeyEsc);
  // A key that does not join must stay queued: Esc, Esc, 0 gives the first Esc and leaves Esc, 0,
  // still a pair for the next read.
  const struct {
    std::vector<Key> typed;
    Key read;
    std::vector<Key> left;   // still waiting afterwards
    std::vector<int> waits;  // ReadKeyWithin calls that found no key
  } cases[] = {
      {{kEsc, CharKey('0')}, ScanKey(kScanF10), {}, {}},
      {{kEsc, CharKey('1')}, ScanKey(kScanF1), {}, {}},
      {{kEsc, CharKey('9')}, ScanKey(kScanF9), {}, {}},
      {{kEsc, CharKey('x'), CharKey('y')}, kEsc, {CharKey('x'), CharKey('y')}, {}},
      {{kEsc, ScanKey(kScanDown)}, kEsc, {ScanKey(kScanDown)}, {}},
      {{kEsc, kEsc, CharKey('0')}, kEsc, {kEsc, CharKey('0')}, {}},
      {{kEsc}, kEsc, {}, {kEscDigitMs}},  // the second passed
      {{CharKey('0')}, CharKey('0'), {}, {}},
      {{ScanKey(kScanF10)}, ScanKey(kScanF10), {}, {}},
  };
  for (const auto& c : cases) {
    // Naming the first key means a row needs at least one typed key.
    SCOPED_TRACE(testing::PrintToString(c.typed.size()) + " keys, first " +
                 testing::PrintToString(static_cast<int>(c.typed[0].code)));
    // A new screen for each row keeps leftover keys and recorded waits from reaching the next.
    test::MemoryScreen screen;
    screen.PushKeys(c.typed);
    EXPECT_EQ(ReadKeyJoiningEscDigit(screen), c.read);
    std::vector<Key> left;
    while (screen.pending_keys() > 0) left.push_back(screen.ReadKey());
    EXPECT_EQ(left, c.left);
    // For a lone '0' or F10 the empty list shows that no second key was waited for.
    EXPECT_EQ(screen.key_waits(), c.waits);
  }
}

}  // namespace
}  // namespace vorrand
