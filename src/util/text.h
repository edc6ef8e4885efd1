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
// What stands for the characters a shortened text leaves out.
inline constexpr std::string_view kEllipsis = "...";

// `text` shortened to at most `room` characters with kEllipsis in place of
// what it leaves out; a text that fits comes back as it is. Where the text
// holds a DOS path, the middle of the path's directory part goes (between
// its first backslash and its last), so that the file name and the words
// around the path stay whole: "Cannot write: C:\FILES\...\DEEP\A.ZIP". A text
// without such a part, or whose name and words alone do not fit, loses its
// own middle instead. A `room` of 3 or less gives the text's first characters.
std::string ShortenText(std::string_view text, std::size_t room);

// Byte order of the label file and the directory list: unsigned bytes, a
// proper prefix first. <0, 0 or >0.
int ComparePaths(std::string_view a, std::string_view b);

}  // namespace vorrand
