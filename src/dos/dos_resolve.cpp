// Resolving DOS paths on the host: a path taken apart into its drive and
// components, each component found among the host entries of its directory
// (the obvious spellings first, else by the directory's listing, kept while
// listings are kept), and the host path a call works on.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/cp437.h"
#include "dos/dos.h"
#include "dos/dos_impl.h"
#include "dos/dos_names.h"
#include "dos/host_calls.h"

namespace vorrand {

using namespace host_calls;

// The components of the host path `rest` (slash-separated) below the host
// directory `root`, each with the DOS name its directory's listing gives it.
std::vector<Component> ComponentsBelow(const std::string& root, std::string_view rest) {
  std::vector<Component> components;
  std::string dir = root;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string host(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (host.empty() || host == ".") continue;
    std::string dos = LoneDosName(host);
    if (const auto listing = ListDosNames(dir)) {
      for (const NamedEntry& entry : *listing) {
        if (entry.host_name == host) dos = entry.dos_name;
      }
    }
    components.push_back({std::move(dos), host});
    dir = JoinHost(dir, host);
  }
  return components;
}

std::optional<std::size_t> Dos::Impl::FindDrive(char letter) const {
  const char upper =
      (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
  for (std::size_t i = 0; i < drives.size(); ++i) {
    if (drives[i].letter == upper) return i;
  }
  return std::nullopt;
}

std::string Dos::Impl::HostPathOf(const Drive& drive, const std::vector<Component>& components,
                                  std::size_t count) const {
  std::string path = drive.root;
  for (std::size_t i = 0; i < count; ++i) path = JoinHost(path, components[i].host);
  return path;
}

DosResult<ParsedPath> Dos::Impl::Parse(std::string_view path) const {
  ParsedPath parsed;
  parsed.drive = current;
  if (path.size() >= 2 && path[1] == ':') {
    const std::optional<std::size_t> drive = FindDrive(path[0]);
    if (!drive) return {{}, DosError::kInvalidDrive};
    parsed.drive = *drive;
    path.remove_prefix(2);
  }
  if (path.empty() || !IsSeparator(path[0])) parsed.components = drives[parsed.drive].current;
  while (!path.empty()) {
    std::size_t end = 0;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string_view part = path.substr(0, end);
    path.remove_prefix(end < path.size() ? end + 1 : end);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parsed.components.empty()) parsed.components.pop_back();
      continue;
    }
    parsed.components.push_back({std::string(part), std::string()});
  }
  return {std::move(parsed), DosError::kNone};
}

// Finds the host entry of `dir` that the DOS name `dos` names. The obvious
// host spellings (the name itself, then in lower case) are tried first and
// the directory is listed only when they miss, so that large directories
// stay fast. With `exact_name` the listing comes first, so that the
// component carries the DOS name the listing shows; a directory that
// cannot be listed still resolves through the spellings.
// `host_spelling`, when given, is tried after those spellings: the
// spelling a copy or a move takes from its source.
std::optional<Component> Dos::Impl::Resolve(const std::string& dir, const std::string& dos,
                                            bool exact_name, std::string_view host_spelling,
                                            bool* seen, bool* dir_seen) const {
  const auto from_listing = [&]() -> std::optional<std::optional<Component>> {
    DosNameLookup lookup = FindName(dir, dos, dir_seen);
    if (!lookup.listed) return std::nullopt;
    if (!lookup.entry) return std::optional<Component>();
    return Component{std::move(lookup.entry->dos_name), std::move(lookup.entry->host_name)};
  };
  if (exact_name) {
    if (std::optional<std::optional<Component>> listed = from_listing()) return *listed;
  }
  const auto by_host_name = [&](std::string host) -> std::optional<Component> {
    struct stat st;
    if (::lstat(JoinHost(dir, host).c_str(), &st) != 0) return std::nullopt;
    if (seen != nullptr) *seen = true;
    std::string dos_name = LoneDosName(host);
    return Component{std::move(dos_name), std::move(host)};
  };
  const std::string as_named = Cp437ToUtf8(dos);
  if (std::optional<Component> found = by_host_name(as_named)) return found;
  std::string lower;
  if (const std::string lower_dos = LowerDos(dos); lower_dos != dos) {
    lower = Cp437ToUtf8(lower_dos);
    if (std::optional<Component> found = by_host_name(lower)) return found;
  }
  // A spelling tried already is not asked for again.
  if (!host_spelling.empty() && host_spelling != as_named && host_spelling != lower &&
      NameKey(host_spelling) == UpperDos(dos)) {
    if (std::optional<Component> found = by_host_name(std::string(host_spelling))) return found;
  }
  if (exact_name) return std::nullopt;
  return from_listing().value_or(std::nullopt);
}

void Dos::Impl::Stamp(KeptListing& kept, const struct stat& st) {
  kept.identity = IdentityOf(st);
  kept.modified_ns = ModifiedNsOf(st);
}

bool Dos::Impl::SameStamp(const KeptListing& kept, const struct stat& st) {
  return IdentityOf(st) == kept.identity && ModifiedNsOf(st) == kept.modified_ns;
}

namespace {

// The bytes of a directory's listing per entry, at least, on the usual file
// systems: its size over this is more than the entries it holds, and so an
// upper bound of what listing it costs in lookups.
constexpr std::int64_t kListingBytesPerEntry = 32;
constexpr std::size_t kLeastLookups = 64;

// The host names that can have the NameKey `key` when it is of printable
// ASCII without '?': its spellings with each of its letters in either case,
// as a name's other characters give back only themselves. nullopt when
// `key` is not such a key, or when it has more than `most` spellings.
std::optional<std::vector<std::string>> SpellingsOfKey(const std::string& key, std::size_t most) {
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    if (c < 0x20 || c > 0x7E || c == '?' || c == '\\' || c == '/') return std::nullopt;
    if (c >= 'A' && c <= 'Z') letters.push_back(i);
  }
  if (letters.size() >= 20 || (std::size_t{1} << letters.size()) > most) return std::nullopt;
  std::vector<std::string> spellings;
  spellings.reserve(std::size_t{1} << letters.size());
  for (std::size_t mask = 0; mask < (std::size_t{1} << letters.size()); ++mask) {
    std::string spelling = key;
    for (std::size_t bit = 0; bit < letters.size(); ++bit) {
      if ((mask >> bit & 1) != 0)
        spelling[letters[bit]] = static_cast<char>(key[letters[bit]] + 32);
    }
    spellings.push_back(std::move(spelling));
  }
  return spellings;
}

// Of `spellings`, those that name an entry of the directory `dir` (of any
// kind); nullopt when the directory cannot be read, as a listing would fail.
std::optional<std::vector<std::string>> EntriesNamed(const std::string& dir,
                                                     std::vector<std::string> spellings) {
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return std::nullopt;
  std::vector<std::string> found;
  for (std::string& spelling : spellings) {
    struct stat st;
    if (::fstatat(dir_fd, spelling.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      found.push_back(std::move(spelling));
    }
  }
  ::close(dir_fd);
  return found;
}

}  // namespace

// FindDosNameIn, answered from the kept listing of `dir` when listings are
// kept; the directory is listed again when its time or identity changed.
DosNameLookup Dos::Impl::FindName(const std::string& dir, std::string_view dos,
                                  bool* dir_seen) const {
  struct stat st;
  const bool dir_known = StatHost(dir, &st);
  if (dir_seen != nullptr && dir_known && S_ISDIR(st.st_mode)) *dir_seen = true;
  KeptListing* kept_record = nullptr;
  if (keeping_listings > 0 && dir_known) {
    KeptListing& kept = listings[dir];
    if (kept.listed && !SameStamp(kept, st)) kept = KeptListing();
    kept_record = &kept;
  }
  const DosNameQuery query(dos);
  if (dir_known && query.ByKeyOnly() && (kept_record == nullptr || !kept_record->listed)) {
    // The lookups a listing would cost, less those spent on this directory
    // already while listings are kept.
    const std::size_t listing_cost =
        std::max(kLeastLookups, static_cast<std::size_t>(st.st_size / kListingBytesPerEntry));
    const std::size_t spent = kept_record != nullptr ? kept_record->lookups : 0;
    if (spent < listing_cost) {
      if (std::optional<std::vector<std::string>> spellings =
              SpellingsOfKey(query.key(), listing_cost - spent)) {
        if (kept_record != nullptr) kept_record->lookups += spellings->size();
        if (std::optional<std::vector<std::string>> named =
                EntriesNamed(dir, std::move(*spellings))) {
          return query.Find(std::move(*named));
        }
      }
    }
  }
  if (kept_record == nullptr) return FindDosNameIn(dir, dos);
  KeptListing& kept = *kept_record;
  if (!kept.listed) {
    // The time is taken before the listing: a change while it runs shows
    // at the next lookup.
    kept = KeptListing();
    kept.listed = true;
    Stamp(kept, st);
    DIR* listing = ::opendir(dir.c_str());
    if (listing == nullptr) {
      listings.erase(dir);
      return {};
    }
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      kept.by_key[NameKey(name)].emplace_back(name);
    }
    ::closedir(listing);
  }
  if (query.ByKeyOnly()) {
    const auto found = kept.by_key.find(query.key());
    return query.Find(found == kept.by_key.end() ? std::vector<std::string>() : found->second);
  }
  std::vector<std::string> candidates;
  for (const auto& [key, names] : kept.by_key) {
    for (const std::string& name : names) {
      if (query.Wants(name)) candidates.push_back(name);
    }
  }
  return query.Find(std::move(candidates));
}

// Brings the kept listing of the directory holding `host_path` up to date
// after this Dos made (`made`) or removed the entry: the directory's new
// time is its own change.
void Dos::Impl::NoteEntry(const std::string& host_path, bool made) const {
  if (keeping_listings == 0) return;
  const std::size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return;
  const std::string dir = slash == 0 ? "/" : host_path.substr(0, slash);
  const auto it = listings.find(dir);
  if (it == listings.end() || !it->second.listed) return;
  struct stat st;
  if (!StatHost(dir, &st)) {
    listings.erase(it);
    return;
  }
  const std::string name = host_path.substr(slash + 1);
  std::vector<std::string>& names = it->second.by_key[NameKey(name)];
  const auto known = std::find(names.begin(), names.end(), name);
  if (made && known == names.end()) names.push_back(name);
  if (!made && known != names.end()) names.erase(known);
  Stamp(it->second, st);
}

DosResult<Located> Dos::Impl::Locate(std::string_view path, bool exact_names,
                                     const NameModel& model) const {
  const std::string_view new_host_name = model.host;
  DosResult<ParsedPath> parsed = Parse(path);
  if (!parsed.ok()) return {{}, parsed.error};
  Located located;
  located.drive = parsed.value.drive;
  located.components = std::move(parsed.value.components);
  const Drive& drive = drives[located.drive];
  std::string dir = drive.root;
  std::string parent = drive.root;
  bool last_found = true;
  // Set when the host has just shown the last component's entry: its
  // directory is then a directory, and the entry exists.
  bool last_seen = false;
  // Set when the host has just shown the last component's directory to be
  // a directory.
  bool parent_seen = false;
  for (std::size_t i = 0; i < located.components.size(); ++i) {
    Component& component = located.components[i];
    const bool last = i + 1 == located.components.size();
    if (component.host.empty()) {
      std::optional<Component> found =
          Resolve(dir, component.dos, exact_names, last ? new_host_name : std::string_view(),
                  last ? &last_seen : nullptr, last ? &parent_seen : nullptr);
      if (found) {
        component = std::move(*found);
      } else if (!last) {
        return {{}, DosError::kPathNotFound};
      } else {
        const bool same_name =
            !new_host_name.empty() && (NameKey(new_host_name) == UpperDos(component.dos) ||
                                       UpperDos(model.dos) == UpperDos(component.dos));
        component.host = same_name ? std::string(new_host_name) : Cp437ToUtf8(component.dos);
        located.named_as_model = same_name;
        last_found = false;
      }
    }
    parent = dir;
    dir = JoinHost(dir, component.host);
  }
  located.host_path = dir;
  if (last_seen) {
    located.exists = true;
    return {std::move(located), DosError::kNone};
  }
  if (!parent_seen && !IsHostDirectory(parent)) return {{}, DosError::kPathNotFound};
  if (last_found) {
    struct stat st;
    located.exists = ::lstat(dir.c_str(), &st) == 0;
  }
  return {std::move(located), DosError::kNone};
}

// Enters the current directory of the current drive on the host.
DosError Dos::Impl::FollowOnHost() const {
  const Drive& drive = drives[current];
  const std::string host = HostPathOf(drive, drive.current, drive.current.size());
  if (::chdir(host.c_str()) != 0) return ErrorFromErrno(errno, DosError::kPathNotFound);
  return DosError::kNone;
}

DosResult<DosFile> Dos::Impl::OpenHost(const std::string& host, int flags, DosError missing) {
  const int fd = ::open(host.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return {DosFile(), ErrorFromErrno(errno, missing)};
  return {DosFile(fd), DosError::kNone};
}

// The host path of a file to be written, created when it does not exist:
// a new name without wildcards (unless it is the model's), not a drive's
// root, and an existing file that may be written.
DosResult<std::string> Dos::Impl::LocateForWriting(std::string_view path,
                                                   const NameModel& model) const {
  DosResult<Located> located = Locate(path, false, model);
  if (!located.ok()) return {std::string(), located.error};
  if (const DosError error = located.value.CheckNewName(); error != DosError::kNone) {
    return {std::string(), error};
  }
  if (located.value.components.empty()) return {std::string(), DosError::kAccessDenied};
  if (located.value.exists) {
    if (const DosError error = CheckWritable(located.value.host_path, true);
        error != DosError::kNone) {
      return {std::string(), error};
    }
  }
  return {std::move(located.value.host_path), DosError::kNone};
}

// For opening an existing file: kAccessDenied for a directory, or for a
// read-only file when writing is asked for.
DosError Dos::Impl::CheckWritable(const std::string& host, bool write) {
  struct stat st;
  if (!StatHost(host, &st)) return DosError::kNone;  // the open reports it
  if (S_ISDIR(st.st_mode)) return DosError::kAccessDenied;
  // A pipe, socket or device is no DOS file: reading one could wait forever.
  if (!S_ISREG(st.st_mode)) return DosError::kAccessDenied;
  if (write && IsReadOnly(st)) return DosError::kAccessDenied;
  return DosError::kNone;
}

}  // namespace vorrand
