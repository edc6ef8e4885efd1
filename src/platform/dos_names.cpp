#include "platform/dos_names.h"

#include <dirent.h>

#include <unordered_map>
#include <utility>

#include "platform/cp437.h"

namespace vorrand {

namespace {

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Matches one part of a name (before or after its dot) against one part of a
// pattern. The usual backtracking glob: on a mismatch, the last "*" takes one
// more character.
bool MatchesPart(std::string_view name, std::string_view pattern) {
  std::size_t n = 0, p = 0;
  std::size_t star = std::string_view::npos, star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  // At the end of the name, "*" takes nothing and so does "?", as in DOS,
  // where a short name is padded with blanks that "?" accepts.
  while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '?')) ++p;
  return p == pattern.size();
}

// A host name in CP437. A backslash, legal in a host name, would split the
// DOS path: it shows as '?' like any other character DOS cannot name.
std::string SpellingOf(std::string_view host_name) {
  std::string spelling = Utf8ToCp437(host_name);
  for (char& c : spelling) {
    if (c == '\\') c = '?';
  }
  return spelling;
}

// True when the upper-cased spelling of `host_name` is `upper`; ASCII names,
// the common case, are compared without converting them.
bool UpperSpellingIs(std::string_view host_name, std::string_view upper) {
  for (const char c : host_name) {
    if (static_cast<unsigned char>(c) >= 0x80) return UpperDos(SpellingOf(host_name)) == upper;
  }
  if (host_name.size() != upper.size()) return false;
  for (std::size_t i = 0; i < host_name.size(); ++i) {
    if (FoldCase(host_name[i] == '\\' ? '?' : host_name[i]) != upper[i]) return false;
  }
  return true;
}

}  // namespace

std::string UpperDos(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = FoldCase(c);
  return out;
}

std::string LowerDos(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

std::vector<NamedEntry> NameEntries(std::vector<std::string> host_names) {
  std::vector<NamedEntry> entries;
  entries.reserve(host_names.size());
  std::unordered_map<std::string, int> uses;
  uses.reserve(host_names.size());
  for (std::string& host : host_names) {
    std::string dos = UpperDos(SpellingOf(host));
    ++uses[dos];
    entries.push_back({std::move(host), std::move(dos)});
  }
  for (NamedEntry& entry : entries) {
    if (uses[entry.dos_name] > 1) entry.dos_name = SpellingOf(entry.host_name);
  }
  return entries;
}

std::optional<std::vector<NamedEntry>> ListDosNames(const std::string& host_dir) {
  DIR* dir = ::opendir(host_dir.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> names;
  // An error in the middle of the listing ends it there, as DOS ends a search.
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  ::closedir(dir);
  return NameEntries(std::move(names));
}

const NamedEntry* FindDosName(const std::vector<NamedEntry>& entries, std::string_view dos_name) {
  for (const NamedEntry& entry : entries) {
    if (entry.dos_name == dos_name) return &entry;
  }
  for (const NamedEntry& entry : entries) {
    if (EqualIgnoringCase(entry.dos_name, dos_name)) return &entry;
  }
  return nullptr;
}

DosNameLookup FindDosNameIn(const std::string& host_dir, std::string_view dos_name) {
  DIR* dir = ::opendir(host_dir.c_str());
  if (dir == nullptr) return {};
  // Every DOS name equals its entry's upper-cased spelling without case, so
  // only entries with that spelling can match, and only they can collide.
  const std::string wanted = UpperDos(dos_name);
  std::vector<std::string> candidates;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (UpperSpellingIs(name, wanted)) candidates.emplace_back(name);
  }
  ::closedir(dir);
  const std::vector<NamedEntry> named = NameEntries(std::move(candidates));
  const NamedEntry* match = FindDosName(named, dos_name);
  if (match == nullptr) return {true, std::nullopt};
  return {true, *match};
}

bool MatchesDosPattern(std::string_view name, std::string_view pattern) {
  if (pattern.empty()) return false;
  const std::size_t pattern_dot = pattern.rfind('.');
  if (pattern_dot == std::string_view::npos) return MatchesPart(name, pattern);
  const std::string_view base = pattern.substr(0, pattern_dot);
  const std::string_view extension = pattern.substr(pattern_dot + 1);
  if (name.find('.') == std::string_view::npos) {
    return MatchesPart(name, base) && MatchesPart("", extension);
  }
  // A long host name may hold several dots: any of them may end the base.
  for (std::size_t dot = name.find('.'); dot != std::string_view::npos;
       dot = name.find('.', dot + 1)) {
    if (MatchesPart(name.substr(0, dot), base) && MatchesPart(name.substr(dot + 1), extension)) {
      return true;
    }
  }
  return false;
}

std::uint32_t PackDosClock(int year, int month, int day, int hour, int minute, int second) {
  const std::uint32_t date = (static_cast<std::uint32_t>(year - 1980) << 9) |
                             (static_cast<std::uint32_t>(month) << 5) |
                             static_cast<std::uint32_t>(day);
  const std::uint32_t time = (static_cast<std::uint32_t>(hour) << 11) |
                             (static_cast<std::uint32_t>(minute) << 5) |
                             static_cast<std::uint32_t>(second / 2);
  return (date << 16) | time;
}

DosClock UnpackDosClock(std::uint32_t packed_time) {
  const std::uint32_t date = packed_time >> 16;
  const std::uint32_t time = packed_time & 0xFFFF;
  DosClock clock;
  clock.year = static_cast<std::uint16_t>(1980 + (date >> 9));
  clock.month = static_cast<std::uint16_t>((date >> 5) & 0x0F);
  clock.day = static_cast<std::uint16_t>(date & 0x1F);
  clock.hour = static_cast<std::uint16_t>(time >> 11);
  clock.minute = static_cast<std::uint16_t>((time >> 5) & 0x3F);
  clock.second = static_cast<std::uint16_t>((time & 0x1F) * 2);
  return clock;
}

}  // namespace vorrand
