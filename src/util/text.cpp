#include "util/text.h"

#include <algorithm>
#include <cstring>

namespace vorrand {

namespace {

// Two decimal digits of `value` (its last two), with a leading zero.
void AppendTwoDigits(std::string& out, unsigned value) {
  out.push_back(static_cast<char>('0' + value / 10 % 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

// Three fields of two digits each, with `separator` between them.
std::string TwoDigitFields(unsigned first, unsigned second, unsigned third, char separator) {
  std::string text;
  text.reserve(8);
  AppendTwoDigits(text, first);
  text.push_back(separator);
  AppendTwoDigits(text, second);
  text.push_back(separator);
  AppendTwoDigits(text, third);
  return text;
}

// The first and last characters of `text` around kEllipsis, `room` in all.
std::string ShortenMiddle(std::string_view text, std::size_t room) {
  if (room < kEllipsis.size()) return std::string(text.substr(0, room));
  const std::size_t keep = room - kEllipsis.size();
  const std::size_t head = (keep + 1) / 2;
  return std::string(text.substr(0, head)) + std::string(kEllipsis) +
         std::string(text.substr(text.size() - (keep - head)));
}

}  // namespace

std::string ShortenText(std::string_view text, std::size_t room) {
  if (text.size() <= room) return std::string(text);
  if (room <= kEllipsis.size()) return std::string(text.substr(0, room));
  const std::size_t first = text.find('\\');
  const std::size_t last = text.rfind('\\');
  if (first != std::string_view::npos && last > first + 1) {
    // Kept whole: everything up to the path's root, and from its last
    // backslash on. The directories between give way.
    const std::string_view head = text.substr(0, first + 1);
    const std::string_view tail = text.substr(last);
    const std::string_view directories = text.substr(first + 1, last - first - 1);
    const std::size_t fixed = head.size() + kEllipsis.size() + tail.size();
    if (fixed <= room) {
      return std::string(head) + ShortenMiddle(directories, room - head.size() - tail.size()) +
             std::string(tail);
    }
  }
  return ShortenMiddle(text, room);
}

std::string Cap255(std::string_view text) { return std::string(text.substr(0, kMaxText)); }

std::string TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string UpperCopy(std::string_view text) {
  std::string copy(text);
  for (char& ch : copy) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return copy;
}

std::string RepeatChar(char ch, int count) {
  return std::string(static_cast<std::size_t>(std::max(count, 0)), ch);
}

std::string DateText(const DateTimeRecord& moment) {
  return TwoDigitFields(moment.day, moment.month, moment.year % 100, '/');
}

std::string TimeText(const DateTimeRecord& moment) {
  return TwoDigitFields(moment.hour, moment.minute, moment.second, ':');
}

int ComparePaths(std::string_view a, std::string_view b) {
  // memcmp compares as unsigned char, so bytes from 128 up sort after ASCII.
  const std::size_t common = std::min(a.size(), b.size());
  if (common > 0) {
    if (const int order = std::memcmp(a.data(), b.data(), common); order != 0) return order;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace vorrand
