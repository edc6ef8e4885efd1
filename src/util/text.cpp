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

}  // namespace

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
