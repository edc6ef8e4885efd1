#pragma once
// Small text helpers shared by the configuration reader, the listing and the
// forms. Texts are CP437 byte strings.

#include <string>
#include <string_view>

#include "util/calendar.h"

namespace vorrand {

// The greatest length of a program text.
inline constexpr std::size_t kMaxText = 255;

// `text` cut to kMaxText bytes.
std::string Cap255(std::string_view text);
// Without blanks (code 32 only) at either end; tabs and inner blanks stay.
std::string TrimBlanks(std::string_view text);
// A copy with a-z turned into A-Z; every other byte unchanged.
std::string UpperCopy(std::string_view text);
// `count` copies of `ch`.
std::string RepeatChar(char ch, int count);
// "DD/MM/YY" (year modulo 100), always 8 characters for DOS file dates.
std::string DateText(const DateTimeRecord& moment);
// "HH:MM:SS", always 8 characters for DOS file times.
std::string TimeText(const DateTimeRecord& moment);
// Byte order of the label file and the directory list: unsigned bytes, a
// proper prefix first. <0, 0 or >0.
int ComparePaths(std::string_view a, std::string_view b);

}  // namespace vorrand
