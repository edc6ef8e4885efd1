#pragma once
// Code page 437, the PC character set of every text in the program, and its
// conversion to and from Unicode at the host boundaries (the terminal and host
// file names).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorrand {

// The Unicode character of each of the 256 codes. Codes 0 to 31 and 127 give
// their PC glyphs (0 a blank, 1 a smiling face, ..., 127 a house), never
// control characters.
char32_t Cp437ToUnicode(unsigned char code);

// The code of a Unicode character, or nullopt when CP437 has none. ASCII 32
// to 126 map to themselves; the PC glyphs of codes 1 to 31 and 127 map back to
// those codes.
std::optional<unsigned char> UnicodeToCp437(char32_t character);

// CP437 bytes as UTF-8, every byte through Cp437ToUnicode.
std::string Cp437ToUtf8(std::string_view text);

// UTF-8 as CP437. A byte sequence that is not valid UTF-8, and a character
// without a CP437 code, each give one '?'. Control characters 1-31 and 127
// keep their codes.
std::string Utf8ToCp437(std::string_view text);

// True when `text` is valid UTF-8 and every character has a CP437 code, so
// that Utf8ToCp437 then Cp437ToUtf8 gives `text` back.
bool RoundTripsThroughCp437(std::string_view text);

}  // namespace vorrand
