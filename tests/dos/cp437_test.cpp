/*
 * Checks the conversions between CP437 bytes and Unicode, first for single characters, then for
 * whole UTF-8 strings, and last the predicate that tells whether a text survives both ways. The
 * two directions are not mirror images: a byte below 0x20 becomes a visible glyph, while a raw
 * control character going the other way keeps its code. Several expectations below follow from
 * that difference.
 */
#include "dos/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vorrand {
namespace {

TEST(Cp437ToUnicodeTest, GivesThePcCharacterOfCodes) {
  const struct {
    unsigned char code;
    char32_t character;
  } cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x0D, U'\u266A'}, {0x1A, U'\u2192'}, {0x1B, U'\u2190'},
      {0x1F, U'\u25BC'}, {' ', U' '},       {'A', U'A'},       {'~', U'~'},       {0x7F, U'\u2302'},
      {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xBA, U'\u2551'}, {0xC9, U'\u2554'},
      {0xCD, U'\u2550'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFA, U'\u00B7'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) {
    // Cast to int so that a failure shows the code as a number, not as a raw character.
    SCOPED_TRACE(static_cast<int>(c.code));
    EXPECT_EQ(Cp437ToUnicode(c.code), c.character);
  }
}

TEST(Cp437ToUnicodeTest, NeverGivesAControlCharacterAndMapsBackToEveryCode) {
  // Distinct characters for codes 1 to 255 are what make the way back unambiguous.
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const char32_t character = Cp437ToUnicode(static_cast<unsigned char>(code));
    EXPECT_GE(character, U' ');
    // DEL and the C1 controls are barred too; code 0xFF gives U+00A0, the first character past
    // that range.
    EXPECT_FALSE(character >= 0x7F && character < 0xA0);
    if (code == 0) continue;  // code 0 shares the blank of code 32
    EXPECT_TRUE(seen.insert(character).second);
    EXPECT_EQ(UnicodeToCp437(character), std::optional<unsigned char>(code));
  }
}

// Two characters may share a code: U+0001 and U+263A both give 1.
TEST(UnicodeToCp437Test, KeepsControlCharactersAndRefusesCharactersWithoutCode) {
  EXPECT_EQ(UnicodeToCp437(U'\x01'), std::optional<unsigned char>(1));
  EXPECT_EQ(UnicodeToCp437(U'\x1B'), std::optional<unsigned char>(0x1B));
  EXPECT_EQ(UnicodeToCp437(U'\x7F'), std::optional<unsigned char>(0x7F));
  EXPECT_EQ(UnicodeToCp437(U' '), std::optional<unsigned char>(0x20));
  EXPECT_EQ(UnicodeToCp437(U'\u03B2'), std::optional<unsigned char>(0xE1));  // beta for sharp s
  EXPECT_EQ(UnicodeToCp437(U'\u4E2D'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), std::nullopt);  // the euro sign
  EXPECT_EQ(UnicodeToCp437(U'\U0001F600'), std::nullopt);
}

TEST(Utf8ToCp437Test, ConvertsAndMarksEveryBadSequenceWithOneQuestionMark) {
  // The split literals end a hex escape before a letter that is itself a hex digit. A mark covers
  // the valid start of a sequence, so E2 94 before "A" gives one mark and the "A" survives. ED
  // cannot be followed by A0, so ED, A0 and 80 are marked one by one.
  const struct {
    std::string utf8, cp437;
  } cases[] = {
      {"", ""},
      {"README.TXT", "README.TXT"},
      {"caf\xC3\xA9", "caf\x82"},
      {"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", "\xC9\xCD\xBB"},
      {"\xE2\x98\xBA", "\x01"},
      {"a\x01"
       "b",
       "a\x01"
       "b"},                          // a raw control byte keeps its code
      {"\xE4\xB8\xAD.TXT", "?.TXT"},  // a character without a CP437 code
      {"\xF0\x9F\x98\x80", "?"},      // four bytes, no code
      {"bad\xFF.txt", "bad?.txt"},    // a byte that never starts UTF-8
      {"x\xE2\x94", "x?"},            // a cut sequence counts once
      {"\xE2\x94"
       "A",
       "?A"},
      {"\xC0\xAF", "??"},       // overlong: a bad lead, then a stray byte
      {"\xED\xA0\x80", "???"},  // a surrogate
      {"\x80\x80", "??"},
      {"\xF4\x90\x80\x80", "????"},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToCp437(c.utf8), c.cp437);
  }
}

TEST(Cp437ToUtf8Test, ShowsEveryCodeAsItsGlyph) {
  EXPECT_EQ(Cp437ToUtf8("A\x01\xC9\xCD\x7F"), "A\xE2\x98\xBA\xE2\x95\x94\xE2\x95\x90\xE2\x8C\x82");
  // The explicit length keeps the leading NUL, which would otherwise end the string.
  EXPECT_EQ(Cp437ToUtf8(std::string("\0\x1B", 2)), " \xE2\x86\x90");
  // Starts at 1 because code 0 becomes a blank, which comes back as 0x20.
  for (int code = 1; code < 256; ++code) {
    SCOPED_TRACE(code);
    const std::string one(1, static_cast<char>(code));
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(one)), one);
  }
}

TEST(RoundTripsThroughCp437Test, IsTrueOnlyWhenTheTextComesBackUnchanged) {
  const struct {
    std::string utf8;
    bool round_trips;
  } cases[] = {
      {"", true},
      {"README.TXT", true},
      {"caf\xC3\xA9", true},
      {"\xE2\x98\xBA", true},
      {"\xE4\xB8\xAD", false},
      {"bad\xFF", false},
      {"a\x01", false},     // comes back as the glyph, not the control byte
      {"\xCE\xB2", false},  // beta comes back as the sharp s
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(RoundTripsThroughCp437(c.utf8), c.round_trips);
    // Ties the predicate to the two real conversions; CE B2, for one, becomes E1 and returns as C3
    // 9F.
    if (c.round_trips) {
      EXPECT_EQ(Cp437ToUtf8(Utf8ToCp437(c.utf8)), c.utf8);
    }
  }
}

}  // namespace
}  // namespace vorrand
