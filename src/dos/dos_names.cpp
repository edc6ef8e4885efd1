#include "dos/dos_names.h"

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>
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
// each, by open addressing over the names' hashes, so that naming a large
// directory costs no allocation per name. A name is an entry's DOS name,
// which must not change while the table is in use, or a text the table
// keeps (a tag).
class NameTable {
 public:
  explicit NameTable(const std::vector<NamedEntry>& entries) : entries_(entries) {
    std::size_t slots = 16;
    while (slots < 2 * entries.size() + 2) slots *= 2;
    slots_.assign(slots, Slot{});
    uses_.reserve(entries.size());
    sources_.reserve(entries.size());
  }

  // The number of the DOS name of entries[index], added with no use when new.
  std::uint32_t FindEntryName(std::size_t index) { return Find(entries_[index].dos_name, index); }
  // The number of `name`, added with no use when new.
  std::uint32_t FindText(std::string name) {
    texts_.push_back(std::move(name));
    const std::size_t source = entries_.size() + texts_.size() - 1;
    const std::uint32_t number = Find(texts_.back(), source);
    if (sources_[number] != source) texts_.pop_back();  // an old name
    return number;
  }

  void Use(std::uint32_t number) { ++uses_[number]; }
  int Uses(std::uint32_t number) const { return uses_[number]; }

 private:
  static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();

  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t number = kEmpty;
  };

  // The text of a name: its source is an entry's index, or past them a
  // place in texts_.
  const std::string& Text(std::uint32_t number) const {
    const std::size_t source = sources_[number];
    return source < entries_.size() ? entries_[source].dos_name : texts_[source - entries_.size()];
  }

  std::uint32_t Find(std::string_view name, std::size_t source) {
    const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot slot = slots_[at];
      if (slot.number == kEmpty) {
        const auto number = static_cast<std::uint32_t>(uses_.size());
        slots_[at] = Slot{hash, number};
        uses_.push_back(0);
        sources_.push_back(source);
        if (2 * uses_.size() >= slots_.size()) Grow();
        return number;
      }
      if (slot.hash == hash && Text(slot.number) == name) return slot.number;
    }
  }

  void Grow() {
    const std::vector<Slot> old = std::move(slots_);
    slots_.assign(2 * old.size(), Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.number == kEmpty) continue;
      std::size_t at = slot.hash & mask;
      while (slots_[at].number != kEmpty) at = (at + 1) & mask;
      slots_[at] = slot;
    }
  }

  const std::vector<NamedEntry>& entries_;
  std::vector<Slot> slots_;
  std::vector<int> uses_;             // by name number
  std::vector<std::size_t> sources_;  // by name number
  std::vector<std::string> texts_;
};

// Gives each of `entries`, whose host names are set, its DOS name (see
// NameEntries).
void NameInPlace(std::vector<NamedEntry>& entries) {
  bool all_own = true;
  for (NamedEntry& entry : entries) {
    entry.dos_name = DosNameOf(entry.host_name);
    all_own = all_own && entry.dos_name == entry.host_name;
  }
  // Names that are their own DOS names (upper-case ASCII, the usual names
  // of a file area) lost no character, and no two of them are equal, as no
  // two host names are: no entry has to be told apart.
  if (all_own) return;
  std::vector<std::size_t> to_tag;
  // The names shown or taken so far: at first every plain name (of the
  // entries that lost no character) with the number of entries giving it.
  // The entries keep their plain names while the table is in use: the
  // names they get instead are put in at the end.
  NameTable uses(entries);
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> uses_of(entries.size(), kNone);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (LostCharacters(entries[i].host_name, entries[i].dos_name)) {
      to_tag.push_back(i);
    } else {
      uses_of[i] = uses.FindEntryName(i);
      uses.Use(uses_of[i]);
    }
  }
  std::vector<std::pair<std::size_t, std::string>> renamed;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const NamedEntry& entry = entries[i];
    if (uses_of[i] == kNone || uses.Uses(uses_of[i]) == 1) continue;
    // A spelling that gives the host name back names that entry alone.
    std::string spelling = SpellingOf(entry.host_name);
    if (Cp437ToUtf8(spelling) == entry.host_name) {
      renamed.emplace_back(i, std::move(spelling));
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
    const NamedEntry& entry = entries[i];
    const std::uint32_t first = TagNumberOf(entry.host_name);
    for (std::uint32_t round = 0; round < kTagCount; ++round) {
      std::string tagged = TaggedName(entry.dos_name, (first + round) % kTagCount);
      const std::uint32_t name = uses.FindText(tagged);
      if (uses.Uses(name) == 0) {
        uses.Use(name);
        renamed.emplace_back(i, std::move(tagged));
        break;
      }
    }
  }
  for (auto& [i, name] : renamed) entries[i].dos_name = std::move(name);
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
  std::vector<NamedEntry> entries(host_names.size());
  for (std::size_t i = 0; i < host_names.size(); ++i) {
    entries[i].host_name = std::move(host_names[i]);
  }
  NameInPlace(entries);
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
  std::vector<NamedEntry> entries;
  // An error in the middle of the listing ends it there, as DOS ends a search.
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.emplace_back().host_name = name;
  }
  ::closedir(dir);
  NameInPlace(entries);
  return entries;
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
