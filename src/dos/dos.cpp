// A Dos: its drives, each drive's current directory (which the host's
// working directory follows), the environment, directory searches, the
// listings kept while many files are made, and the clock.

#include "dos/dos.h"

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
#include "dos/dos_impl.h"
#include "dos/dos_names.h"
#include "dos/host_calls.h"

namespace vorrand {

using namespace host_calls;

// The constructor makes sure there is at least one drive, so the current drive has an entry to
// refer to. It then picks the drive that holds the process's working directory and finally makes
// the host directory match that choice.
Dos::Dos(std::vector<DriveMapping> drives) : impl_(std::make_unique<Impl>()) {
  if (drives.empty()) drives.push_back({'C', "/"});
  for (DriveMapping& mapping : drives) {
    impl_->drives.push_back(
        {UpperDos(std::string(1, mapping.letter))[0], NormalizeHostDir(mapping.host_dir), {}});
  }
  char cwd_buffer[PATH_MAX];
  const char* cwd = ::getcwd(cwd_buffer, sizeof cwd_buffer);
  std::optional<std::size_t> best;
  std::size_t best_length = 0;
  std::string best_rest;
  // When getcwd fails the loop does not run and `best` stays unset, so no drive is chosen by
  // directory.
  for (std::size_t i = 0; cwd != nullptr && i < impl_->drives.size(); ++i) {
    const std::string root = RealHostPath(impl_->drives[i].root);
    const std::optional<std::string_view> rest = RestBelow(root, cwd);
    if (!rest) continue;
    // The longest root wins, and on equal lengths the earlier drive stays. With C over "/" and D
    // over "/srv/fbb", a working directory of /srv/fbb/files lies under both; the root lengths are
    // 1 and 8, so D is chosen.
    if (!best || root.size() > best_length) {
      best = i;
      best_length = root.size();
      best_rest = std::string(*rest);
    }
  }
  if (best) {
    impl_->current = *best;
    Drive& drive = impl_->drives[*best];
    drive.current = ComponentsBelow(drive.root, best_rest);
  }
  // If the host cannot follow into the chosen directory, the drive falls back to its root and a
  // second attempt is made. A failure of that attempt is ignored, so construction still completes.
  if (impl_->FollowOnHost() != DosError::kNone) impl_->drives[impl_->current].current.clear();
  (void)impl_->FollowOnHost();
}

Dos::~Dos() = default;

std::optional<std::string> Dos::GetEnv(std::string_view name) const {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return Utf8ToCp437(value);
}

char Dos::CurrentDrive() const { return impl_->drives[impl_->current].letter; }

DosError Dos::SetCurrentDrive(char letter) {
  const std::optional<std::size_t> drive = impl_->FindDrive(letter);
  if (!drive) return DosError::kInvalidDrive;
  // Kept for the rollback below: FollowOnHost takes no argument and works from the drive state, so
  // `current` has to change before it is called.
  const std::size_t previous = impl_->current;
  impl_->current = *drive;
  if (impl_->FollowOnHost() == DosError::kNone) return DosError::kNone;
  // The drive's current directory has gone: DOS falls back to its root.
  std::vector<Component> kept = std::move(impl_->drives[*drive].current);
  impl_->drives[*drive].current.clear();
  if (impl_->FollowOnHost() == DosError::kNone) return DosError::kNone;
  // Even the root could not be entered, so both the drive's directory and the current drive are
  // put back, and the host is asked to follow them again.
  impl_->drives[*drive].current = std::move(kept);
  impl_->current = previous;
  (void)impl_->FollowOnHost();
  return DosError::kInvalidDrive;
}

DosResult<std::string> Dos::CurrentDirectory(char drive) const {
  std::size_t index = impl_->current;
  if (drive != 0) {
    const std::optional<std::size_t> found = impl_->FindDrive(drive);
    if (!found) return {std::string(), DosError::kInvalidDrive};
    index = *found;
  }
  const Drive& d = impl_->drives[index];
  std::string text = std::string(1, d.letter) + ":\\";
  // The text already ends in a backslash after the drive letter, so a separator goes only before
  // the second and later components: FILES and SUB give C:\FILES\SUB, and no components give C:\.
  for (std::size_t i = 0; i < d.current.size(); ++i) {
    if (i > 0) text += '\\';
    text += d.current[i].dos;
  }
  return {std::move(text), DosError::kNone};
}

DosError Dos::ChangeDir(std::string_view path) {
  DosResult<Located> located = impl_->Locate(path, /*exact_names=*/true);
  if (!located.ok()) return located.error;
  if (!located.value.exists || !IsHostDirectory(located.value.host_path)) {
    return DosError::kPathNotFound;
  }
  Drive& drive = impl_->drives[located.value.drive];
  // Only the current drive's directory is the host's working directory, so only here is chdir
  // called. For another drive the permission to enter is merely tested, and the host stays where
  // it is.
  if (located.value.drive == impl_->current) {
    if (::chdir(located.value.host_path.c_str()) != 0) {
      return ErrorFromErrno(errno, DosError::kPathNotFound);
    }
  } else if (::access(located.value.host_path.c_str(), X_OK) != 0) {
    return ErrorFromErrno(errno, DosError::kPathNotFound);
  }
  // Recorded only after the host has agreed, so a failed call leaves the drive's old directory in
  // place.
  drive.current = std::move(located.value.components);
  return DosError::kNone;
}

DosError Dos::ChangeDriveAndDir(std::string_view path) {
  const bool has_drive = path.size() >= 2 && path[1] == ':';
  if (has_drive && !impl_->FindDrive(path[0])) return DosError::kInvalidDrive;
  if (const DosError error = ChangeDir(path); error != DosError::kNone) return error;
  return has_drive ? SetCurrentDrive(path[0]) : DosError::kNone;
}

// Splits a pattern after its last separator, or after the colon of a drive letter, and locates the
// directory part. "C:\FILES\*.*" splits at 9 into "C:\FILES\" and "*.*", "C:*.*" splits at 2, and
// a bare "*.*" has an empty directory part.
DosResult<Dos::Impl::SearchedDir> Dos::Impl::LocateSearch(std::string_view pattern) const {
  std::size_t split = pattern.size();
  while (split > 0 && !IsSeparator(pattern[split - 1]) && !(split == 2 && pattern[1] == ':')) {
    --split;
  }
  std::string dir_path(pattern.substr(0, split));
  // The trailing separator is dropped except where it means the root: "C:\" cut to "C:" would name
  // the drive's current directory, and a lone "\" would become empty.
  if (dir_path.size() > 1 && IsSeparator(dir_path.back()) &&
      !(dir_path.size() == 3 && dir_path[1] == ':')) {
    dir_path.pop_back();
  }
  DosResult<Located> located = Locate(dir_path, /*exact_names=*/false);
  if (!located.ok()) return {{}, located.error};
  const Located& dir = located.value;
  if (!dir.exists && !dir.components.empty()) return {{}, DosError::kPathNotFound};
  if (!IsHostDirectory(dir.host_path)) return {{}, DosError::kPathNotFound};
  return {{std::move(located.value), pattern.substr(split)}, DosError::kNone};
}

void Dos::Impl::ForEachDot(const SearchedDir& searched,
                           const std::function<void(const struct stat&, std::string)>& add) const {
  const Located& dir = searched.dir;
  if (dir.components.empty()) return;
  struct stat st;
  if (MatchesDosPattern(".", searched.name_pattern) && StatHost(dir.host_path, &st)) add(st, ".");
  // The parent is built from all components but the last. The early return for a root keeps size()
  // - 1 from wrapping around.
  const std::string parent =
      HostPathOf(drives[dir.drive], dir.components, dir.components.size() - 1);
  if (MatchesDosPattern("..", searched.name_pattern) && StatHost(parent, &st)) add(st, "..");
}

DosResult<std::vector<DosDirEntry>> Dos::FindAll(std::string_view pattern,
                                                 std::uint8_t attribute_mask) const {
  DosResult<Impl::SearchedDir> searched = impl_->LocateSearch(pattern);
  if (!searched.ok()) return {{}, searched.error};
  const Located& dir = searched.value.dir;
  const std::string_view name_pattern = searched.value.name_pattern;

  std::vector<DosDirEntry> entries;
  // Used for the dot entries and the listed ones alike, so the attribute mask applies to both.
  const auto add = [&](const struct stat& st, std::string name) {
    DosDirEntry entry = EntryOf(st, std::move(name));
    if (PassesMask(entry.attribute, attribute_mask)) entries.push_back(std::move(entry));
  };
  impl_->ForEachDot(searched.value, add);
  const std::optional<std::vector<NamedEntry>> listing = ListDosNames(dir.host_path);
  // A directory that cannot be listed is no error here; the dot entries already collected are
  // returned.
  if (!listing) return {std::move(entries), DosError::kNone};
  // These pointers refer into `listing`, which must stay alive and unchanged until the last loop.
  // Filtering by name first means facts are taken only for entries that match.
  std::vector<const NamedEntry*> matching;
  matching.reserve(listing->size());
  for (const NamedEntry& named : *listing) {
    if (MatchesDosPattern(named.dos_name, name_pattern)) matching.push_back(&named);
  }
  const int stat_fd = ::open(dir.host_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // `facts` and `found` run parallel to `matching`, index by index. With char, each flag has a
  // byte of its own that threads can write independently, which the packed bits of vector<bool>
  // would not allow.
  std::vector<struct stat> facts(matching.size());
  std::vector<char> found(matching.size(), 0);
  StatEntries(stat_fd, matching, facts, found);
  if (stat_fd >= 0) ::close(stat_fd);
  entries.reserve(entries.size() + matching.size());
  for (std::size_t i = 0; i < matching.size(); ++i) {
    if (found[i] != 0) add(facts[i], matching[i]->dos_name);  // else gone since the listing
  }
  return {std::move(entries), DosError::kNone};
}

void Dos::BeginKeepingListings() { ++impl_->keeping_listings; }

// Calls nest: after two Begins the first End keeps the listings and the second drops them. An End
// without a Begin does nothing, so the count cannot go below zero.
void Dos::EndKeepingListings() {
  if (impl_->keeping_listings > 0 && --impl_->keeping_listings == 0) impl_->listings.clear();
}

DosClock Dos::Now() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  struct tm local {};
  localtime_r(&now.tv_sec, &local);
  DosClock clock;
  clock.year = static_cast<std::uint16_t>(local.tm_year + 1900);
  clock.month = static_cast<std::uint16_t>(local.tm_mon + 1);
  clock.day = static_cast<std::uint16_t>(local.tm_mday);
  clock.hour = static_cast<std::uint16_t>(local.tm_hour);
  clock.minute = static_cast<std::uint16_t>(local.tm_min);
  // The host may report second 60 for a leap second; it is shown as 59.
  clock.second = static_cast<std::uint16_t>(std::min(local.tm_sec, 59));
  // Division truncates, so 987,654,321 ns gives 98 and the result stays within 0 to 99.
  clock.hundredths = static_cast<std::uint16_t>(now.tv_nsec / 10'000'000);
  return clock;
}

std::int64_t Dos::HostNowNs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Seconds are widened to 64 bits before multiplying, so the product does not depend on the width
  // of time_t.
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 +
         static_cast<std::int64_t>(now.tv_nsec);
}

}  // namespace vorrand
