#include "dos/dos_names.h"

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

#include "dos/cp437.h"

namespace vorrand {

namespace {

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Matches one part of a name (before or after its dot) against one part of a
// pattern. The usual backtracking glob: a "*" of the pattern is always a
// wildcard, even against a "*" in the name, and on a mismatch the last "*"
// takes one more character.
bool MatchesPart(std::string_view name, std::string_view pattern) {
  std::size_t n = 0, p = 0;
  std::size_t star = std::string_view::npos, star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
      ++n;
      ++p;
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

// The plain DOS name of a host name: its spelling upper-cased. A name of
// ASCII bytes alone, the common case, is spelled without decoding it, as
// each of its bytes stands for itself in CP437.
std::string DosNameOf(std::string_view host_name) {
  const bool ascii = std::all_of(host_name.begin(), host_name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) return UpperDos(SpellingOf(host_name));
  std::string dos(host_name);
  for (char& c : dos) c = c == '\\' ? '?' : FoldCase(c);
  return dos;
}

// True when the DOS spelling `dos` of `host_name` lost characters: every
// '?' in it that is not a '?' of the host name stands for something else.
bool LostCharacters(std::string_view host_name, std::string_view dos) {
  return std::count(dos.begin(), dos.end(), '?') !=
         std::count(host_name.begin(), host_name.end(), '?');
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

// Entries whose DOS names would still be equal are told apart by a tag: "~"
// and four hex digits put before the last dot of the name (at its end when it
// has none), "BAD?~3F0A.TXT".
constexpr std::size_t kTagLength = 5;
constexpr std::uint32_t kTagCount = 0x10000;

// The first tag number tried for a host name: its bytes hashed (FNV-1a) and
// folded to 16 bits, so that a name keeps its tag from scan to scan whatever
// else the directory holds.
std::uint32_t TagNumberOf(std::string_view host_name) {
  std::uint32_t hash = 2166136261u;
  for (const char c : host_name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return (hash >> 16) ^ (hash & 0xFFFF);
}

std::string TaggedName(std::string_view name, std::uint32_t number) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t at = name.rfind('.');
  if (at == std::string_view::npos) at = name.size();
  std::string tagged(name.substr(0, at));
  tagged += '~';
  for (int shift = 12; shift >= 0; shift -= 4) tagged += kHex[(number >> shift) & 0xF];
  tagged += name.substr(at);
  return tagged;
}

// The name that the upper-case `name` was tagged from, when it has the form
// of a tagged name.
std::optional<std::string> UntaggedName(std::string_view name) {
  std::size_t at = name.rfind('.');
  if (at == std::string_view::npos) at = name.size();
  if (at < kTagLength || name[at - kTagLength] != '~') return std::nullopt;
  for (std::size_t i = at - kTagLength + 1; i < at; ++i) {
    if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'A' && name[i] <= 'F'))) {
      return std::nullopt;
    }
  }
  std::string untagged(name.substr(0, at - kTagLength));
  untagged += name.substr(at);
  return untagged;
}

// The names of one directory's entries with the number of entries using
// each: open addressing over the names' hashes, so that naming a large
// directory costs no allocation per name.
class NameTable {
 public:
  explicit NameTable(std::size_t expected) {
    std::size_t slots = 16;
    while (slots < 2 * expected + 2) slots *= 2;
    slots_.assign(slots, kEmpty);
    names_.reserve(expected);
    hashes_.reserve(expected);
    uses_.reserve(expected);
  }

  // The number of `name`, added with no use when it is new.
  std::uint32_t Find(std::string_view name) {
    const std::size_t hash = std::hash<std::string_view>{}(name);
    for (std::size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
      const std::uint32_t number = slots_[at];
      if (number == kEmpty) {
        slots_[at] = static_cast<std::uint32_t>(names_.size());
        names_.emplace_back(name);
        hashes_.push_back(hash);
        uses_.push_back(0);
        if (2 * names_.size() >= slots_.size()) Grow();
        return static_cast<std::uint32_t>(names_.size() - 1);
      }
      if (hashes_[number] == hash && names_[number] == name) return number;
    }
  }

  void Use(std::uint32_t number) { ++uses_[number]; }
  int Uses(std::uint32_t number) const { return uses_[number]; }

 private:
  static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();

  void Grow() {
    slots_.assign(2 * slots_.size(), kEmpty);
    for (std::uint32_t number = 0; number < names_.size(); ++number) {
      std::size_t at = hashes_[number] & (slots_.size() - 1);
      while (slots_[at] != kEmpty) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = number;
    }
  }

  std::vector<std::uint32_t> slots_;
  std::vector<std::string> names_;
  std::vector<std::size_t> hashes_;
  std::vector<int> uses_;
};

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
  std::vector<std::size_t> to_tag;
  // The names shown or taken so far: at first every plain name (of the
  // entries that lost no character) with the number of entries giving it.
  NameTable uses(host_names.size());
  // Each entry's name in `uses` (none for one that lost characters).
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> uses_of(host_names.size(), kNone);
  for (std::string& host : host_names) {
    std::string dos = DosNameOf(host);
    if (LostCharacters(host, dos)) {
      to_tag.push_back(entries.size());
    } else {
      const std::uint32_t name = uses.Find(dos);
      uses.Use(name);
      uses_of[entries.size()] = name;
    }
    entries.push_back({std::move(host), std::move(dos)});
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    NamedEntry& entry = entries[i];
    if (uses_of[i] == kNone || uses.Uses(uses_of[i]) == 1) continue;
    // A spelling that gives the host name back names that entry alone.
    std::string spelling = SpellingOf(entry.host_name);
    if (Cp437ToUtf8(spelling) == entry.host_name) {
      entry.dos_name = std::move(spelling);
    } else {
      to_tag.push_back(i);
    }
  }
  // A tag is never a name the directory already shows (nor another tag):
  // when it is, the next number is tried. Taking the entries in host byte
  // order keeps the result independent of the order of the listing.
  std::sort(to_tag.begin(), to_tag.end(), [&](std::size_t a, std::size_t b) {
    return entries[a].host_name < entries[b].host_name;
  });
  for (const std::size_t i : to_tag) {
    NamedEntry& entry = entries[i];
    const std::uint32_t first = TagNumberOf(entry.host_name);
    for (std::uint32_t round = 0; round < kTagCount; ++round) {
      std::string tagged = TaggedName(entry.dos_name, (first + round) % kTagCount);
      const std::uint32_t name = uses.Find(tagged);
      if (uses.Uses(name) == 0) {
        uses.Use(name);
        entry.dos_name = std::move(tagged);
        break;
      }
    }
  }
  return entries;
}

std::string LoneDosName(std::string_view host_name) {
  std::string dos = DosNameOf(host_name);
  if (!LostCharacters(host_name, dos)) return dos;
  return NameEntries({std::string(host_name)})[0].dos_name;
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

std::string NameKey(std::string_view host_name) { return DosNameOf(host_name); }

const NamedEntry* FindDosName(const std::vector<NamedEntry>& entries, std::string_view dos_name) {
  for (const NamedEntry& entry : entries) {
    if (entry.dos_name == dos_name) return &entry;
  }
  // Of several entries equal without case, the first in host byte order, so
  // that the answer does not depend on the order of the listing.
  const NamedEntry* found = nullptr;
  for (const NamedEntry& entry : entries) {
    if (EqualIgnoringCase(entry.dos_name, dos_name) &&
        (found == nullptr || entry.host_name < found->host_name)) {
      found = &entry;
    }
  }
  return found;
}

DosNameQuery::DosNameQuery(std::string_view dos_name)
    : dos_name_(dos_name), wanted_(UpperDos(dos_name)), untagged_(UntaggedName(wanted_)) {}

bool DosNameQuery::Wants(std::string_view host_name) const {
  if (UpperSpellingIs(host_name, wanted_)) return true;
  if (!untagged_) return false;
  const std::string plain = DosNameOf(host_name);
  return plain == *untagged_ || UntaggedName(plain) == untagged_;
}

DosNameLookup DosNameQuery::Find(std::vector<std::string> candidates) const {
  const std::vector<NamedEntry> named = NameEntries(std::move(candidates));
  const NamedEntry* match = FindDosName(named, dos_name_);
  if (match == nullptr) return {true, std::nullopt};
  return {true, *match};
}

DosNameLookup FindDosNameIn(const std::string& host_dir, std::string_view dos_name) {
  DIR* dir = ::opendir(host_dir.c_str());
  if (dir == nullptr) return {};
  const DosNameQuery query(dos_name);
  std::vector<std::string> candidates;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (query.Wants(name)) candidates.emplace_back(name);
  }
  ::closedir(dir);
  return query.Find(std::move(candidates));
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
