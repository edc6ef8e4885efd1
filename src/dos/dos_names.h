#pragma once
// The DOS side of host names, shared by the DOS layer and its tests: case
// rules, the DOS names of one directory's entries, DOS search patterns and the
// packed date and time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"

namespace vorrand {

// `text` with a to z made upper case (lower case); other bytes unchanged.
std::string UpperDos(std::string_view text);
std::string LowerDos(std::string_view text);

// True when `a` and `b` are equal once a to z are compared without case.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// One entry of a host directory and the DOS name it shows.
struct NamedEntry {
  std::string host_name;  // UTF-8, as the host spells it
  std::string dos_name;   // CP437
};

// The DOS names of `host_names`, entries of one directory, in their order.
// Every entry gets a name of its own, so that each name leads back to one
// host file:
// - A host name is converted to CP437 and upper-cased. A byte sequence that
//   is not UTF-8, a character without a CP437 code and a backslash each show
//   as '?'.
// - A name that lost characters so ("bad\xF4.txt", "BAD?.TXT") carries a tag
//   before its last dot (at its end when it has none): "~" and four hex
//   digits hashed from the host bytes, "BAD?~6795.TXT". The tag belongs to
//   the host name, so the name stays the same whatever else the directory
//   holds, scan after scan.
// - Of other entries that would share a name, each whose CP437 spelling
//   converts back to exactly its host name keeps that spelling ("a.txt" and
//   "A.TXT"); one that does not is tagged too.
// - A tag that is another entry's name, or that an entry earlier in host
//   byte order took, moves on to the next number.
// The names depend only on the set of host names, never on their order.
std::vector<NamedEntry> NameEntries(std::vector<std::string> host_names);

// The DOS name NameEntries gives `host_name` as the one entry of its
// directory: NameEntries({host_name})[0].dos_name, without building the
// names of a directory for the common name that lost no character.
std::string LoneDosName(std::string_view host_name);

// Every entry of the host directory `host_dir` but "." and "..", in the order
// of the host listing, with its DOS name; nullopt when it cannot be listed.
std::optional<std::vector<NamedEntry>> ListDosNames(const std::string& host_dir);

// The entry whose DOS name equals `dos_name` byte for byte, failing that, of
// those whose DOS names equal it without case, the first in host byte order;
// nullptr when none does.
const NamedEntry* FindDosName(const std::vector<NamedEntry>& entries, std::string_view dos_name);

// The key of a host name among its directory's entries: its CP437 spelling
// upper-cased.
std::string NameKey(std::string_view host_name);

// The outcome of looking a DOS name up in a directory: `listed` is false
// when the directory cannot be listed; `entry` is the match, if any.
struct DosNameLookup {
  bool listed = false;
  std::optional<NamedEntry> entry;
};

// Which entries of a directory the DOS name `dos_name` can name or collide
// with, and the lookup among them. An untagged name can only be given by the
// entries whose NameKey is its upper-cased form (key()); a tagged one also
// needs the entries it was tagged among and those whose plain names its tag
// had to avoid.
class DosNameQuery {
 public:
  explicit DosNameQuery(std::string_view dos_name);
  // True when only entries whose NameKey is key() are wanted.
  bool ByKeyOnly() const { return !untagged_.has_value(); }
  const std::string& key() const { return wanted_; }
  // True when the entry `host_name` must be among the candidates.
  bool Wants(std::string_view host_name) const;
  // FindDosName over the DOS names of `candidates` (listed is true).
  DosNameLookup Find(std::vector<std::string> candidates) const;

 private:
  std::string dos_name_;
  std::string wanted_;
  std::optional<std::string> untagged_;
};

// FindDosName over the listing of the host directory `host_dir`, keeping only
// the entries that DosNameQuery wants.
DosNameLookup FindDosNameIn(const std::string& host_dir, std::string_view dos_name);

// DOS matching of a name against a search pattern, without case: "?" takes
// one character (or none at the end of the name or extension), "*" any run of
// characters of the name or extension. A "*" or "?" in the name is an
// ordinary character, matched by a wildcard or by itself. A pattern with a dot matches the part
// before a dot of the name and the part after it, so "*.*" takes every name and "BASE.*" takes
// "BASE" as well as every "BASE.EXT".
bool MatchesDosPattern(std::string_view name, std::string_view pattern);

// The packed DOS date (high 16 bits) and time (low 16 bits) of a local date
// and time within 1980 to 2107; seconds are stored halved.
std::uint32_t PackDosClock(int year, int month, int day, int hour, int minute, int second);
// The date and time of a packed value (hundredths 0).
DosClock UnpackDosClock(std::uint32_t packed_time);

}  // namespace vorrand
