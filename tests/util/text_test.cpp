/*
 * Checks the plain text helpers, which work on single bytes with fixed rules for ASCII and leave
 * other CP437 characters alone. Each test feeds literal inputs, edge cases included, and compares
 * whole results; for path comparison only the sign counts.
 */
#include "util/text.h"

#include <gtest/gtest.h>

#include <string>

namespace vorrand {
namespace {

TEST(Cap255Test, CutsLongTextsTo255Bytes) {
  const std::string k255(255, 'x');
  EXPECT_EQ(Cap255(""), "");
  EXPECT_EQ(Cap255("C:\\FBB\\"), "C:\\FBB\\");
  EXPECT_EQ(Cap255(k255), k255);
  EXPECT_EQ(Cap255(k255 + "yz"), k255);
}

// A blank is code 32 alone. The string with a zero byte is built with its length, since a bare
// literal would end at that byte and test an empty text.
TEST(TrimBlanksTest, RemovesOnlyBlanksAtTheEnds) {
  const struct {
    std::string text, trimmed;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"  C:\\FBB\\  ", "C:\\FBB\\"},
      {"a b  c", "a b  c"},    // inner blanks stay
      {"\tF6FBB", "\tF6FBB"},  // a tab is not a blank
      {" \tF6FBB\t ", "\tF6FBB\t"},
      {std::string("\0 x", 3), std::string("\0 x", 3)},
      {"\xFF x \xFF", "\xFF x \xFF"},  // CP437 255 is a non-breaking blank, not code 32
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrimBlanks(c.text), c.trimmed) << "[" << c.text << "]";
  }
}

TEST(UpperCopyTest, TurnsOnlyAToZIntoCapitals) {
  const struct {
    std::string text, upper;
  } cases[] = {
      {"", ""},
      {"c:\\fbb\\files\\", "C:\\FBB\\FILES\\"},
      {"azAZ09`{@[", "AZAZ09`{@["},                      // the neighbours of the letters stay
      {"\x81\x82\xA4 caf\x82", "\x81\x82\xA4 CAF\x82"},  // accented letters of CP437 stay
  };
  for (const auto& c : cases) {
    const std::string upper = UpperCopy(c.text);
    EXPECT_EQ(upper, c.upper) << c.text;
    EXPECT_EQ(upper.size(), c.text.size());
  }
}

TEST(RepeatCharTest, GivesCountCopies) {
  EXPECT_EQ(RepeatChar('*', 0), "");
  EXPECT_EQ(RepeatChar('!', 3), "!!!");
  EXPECT_EQ(RepeatChar('\xFA', 255), std::string(255, '\xFA'));
  // A negative count must give an empty text; passed on as an unsigned size it would become huge.
  EXPECT_EQ(RepeatChar('*', -1), "");
}

// The day comes first and the year keeps its last two digits, so 2107 reads the same as 2007. The
// last case holds the largest values the packed bit fields can carry, such as 31 hours and 63
// minutes.
TEST(DateTimeTextTest, GivesEightCharactersWithLeadingZeros) {
  const struct {
    DateTimeRecord moment;
    std::string date, time;
  } cases[] = {
      {{1994, 3, 7, 9, 5, 2}, "07/03/94", "09:05:02"},
      {{2003, 11, 25, 23, 59, 58}, "25/11/03", "23:59:58"},
      {{2000, 1, 1, 0, 0, 0}, "01/01/00", "00:00:00"},
      {{2107, 12, 31, 12, 30, 0}, "31/12/07", "12:30:00"},
      // Out-of-range fields of a packed DOS time still give two digits each.
      {{1980, 15, 31, 31, 63, 62}, "31/15/80", "31:63:62"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateText(c.moment), c.date);
    EXPECT_EQ(TimeText(c.moment), c.time);
  }
}

TEST(ComparePathsTest, ComparesUnsignedBytesWithAProperPrefixFirst) {
  const struct {
    std::string a, b;
    int order;
  } cases[] = {
      {"", "", 0},
      {"C:\\A", "C:\\A", 0},
      {"", "C:\\", -1},
      {"C:\\FILES\\A", "C:\\FILES\\AB", -1},  // a proper prefix comes first
      {"C:\\FILES\\AB", "C:\\FILES\\A", 1},
      {"C:\\FILES\\B", "C:\\FILES\\AB", 1},
      {"C:\\FILES\\a.txt", "C:\\FILES\\A.TXT", 1},  // no folding of case
      {"C:\\\x82T\x82", "C:\\ZZZ", 1},              // byte 130 after 'Z'
      {"C:\\A.TXT", "C:\\A\\B", -1},                // '.' before '\\'
      {std::string("A\0B", 3), "A", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    const int order = ComparePaths(c.a, c.b);
    // Only the sign is compared, so any positive or negative result will do. Swapping the
    // arguments must flip it, as sorting needs. Byte 130 sorts after Z only when bytes are read as
    // unsigned.
    EXPECT_EQ((order > 0) - (order < 0), c.order);
    const int reverse = ComparePaths(c.b, c.a);
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.order);
  }
}

}  // namespace
}  // namespace vorrand
