// The files and directories that DOS paths name: opening, creating, moving,
// appending, replacing, erasing, making and removing, their facts, and the
// replacements' left-overs.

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
#include <memory>
#include <optional>
#include <span>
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

// Each path-taking method first resolves the DOS path with Locate or LocateForWriting, checks what
// was found, then makes the host calls and turns errno into a DosError. The static Impl helpers
// such as AppendAt, ReplaceAt and EraseAt take a host path that is already located and do the host
// work alone. Because another program can change the directory between the lookup and the call,
// the calls that create, move or remove report their own failure even after the checks have
// passed. Searching goes in two steps: FindNames lists names with no facts except for the dot
// entries, and TakeFacts or TakeAllFacts fills in the rest on demand, all in one shared State.
DosResult<DosFile> Dos::Impl::OpenExisting(const std::string& host, bool write) {
  if (const DosError error = CheckWritable(host, write); error != DosError::kNone) {
    return {DosFile(), error};
  }
  return OpenHost(host, write ? O_RDWR : O_RDONLY, DosError::kFileNotFound);
}

DosResult<DosFile> Dos::Open(std::string_view path, bool write) {
  DosResult<Located> located = impl_->Locate(path, false);
  if (!located.ok()) return {DosFile(), located.error};
  if (!located.value.exists) return {DosFile(), DosError::kFileNotFound};
  return Impl::OpenExisting(located.value.host_path, write);
}

DosResult<DosFile> Dos::Create(std::string_view path) { return CreateCopyOf(path, {}); }

DosResult<DosFile> Dos::CreateCopyOf(std::string_view path, std::string_view model) {
  Impl::NameModel spelling;
  // The model lends only its spelling, so one that cannot be located, does not exist or is a root
  // is ignored and the file is created without it. Create passes an empty model and skips the
  // lookup.
  if (!model.empty()) {
    DosResult<Located> located = impl_->Locate(model, false);
    if (located.ok() && located.value.exists && !located.value.components.empty()) {
      Component& source = located.value.components.back();
      spelling = {std::move(source.host), std::move(source.dos)};
    }
  }
  DosResult<std::string> host = impl_->LocateForWriting(path, spelling);
  if (!host.ok()) return {DosFile(), host.error};
  DosResult<DosFile> opened =
      impl_->OpenHost(host.value, O_RDWR | O_CREAT | O_TRUNC, DosError::kPathNotFound);
  // Noted only after the open succeeded; a failed create leaves nothing to note.
  if (opened.ok()) impl_->NoteEntry(host.value, /*made=*/true);
  return opened;
}

// Moves by a rename alone and never copies bytes. The source is located and checked first, because
// its last component is the spelling model for locating the target.
DosError Dos::MoveFile(std::string_view source, std::string_view target) {
  DosResult<Located> from = impl_->Locate(source, false);
  if (!from.ok()) return from.error;
  if (!from.value.exists || from.value.components.empty()) return DosError::kFileNotFound;
  const std::string& from_host = from.value.host_path;
  struct stat st;
  // lstat rather than stat, so that a symbolic link shows up as a link and fails the S_ISREG test
  // below instead of passing as the file it points to.
  if (::lstat(from_host.c_str(), &st) != 0) return DosError::kFileNotFound;
  // What a copy and an erase would refuse or treat otherwise is not renamed:
  // a read-only file, a link, a file of several names.
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || IsReadOnly(st) ||
      ::access(from_host.c_str(), W_OK) != 0) {
    return DosError::kAccessDenied;
  }
  const Component& source_name = from.value.components.back();
  DosResult<Located> to =
      impl_->Locate(target, false, Impl::NameModel{source_name.host, source_name.dos});
  if (!to.ok()) return to.error;
  if (const DosError error = to.value.CheckNewName(); error != DosError::kNone) return error;
  if (to.value.components.empty()) return DosError::kAccessDenied;
  if (to.value.exists) return DosError::kFileExists;
  const std::string& to_host = to.value.host_path;
  // A name made meanwhile by another program is never replaced.
  if (::renameat2(AT_FDCWD, from_host.c_str(), AT_FDCWD, to_host.c_str(), RENAME_NOREPLACE) != 0) {
    // Across file systems nothing has been moved and the source is still in place. This case has
    // its own error so that a caller can tell it from a refusal.
    return errno == EXDEV ? DosError::kNotSameDevice
                          : ErrorFromErrno(errno, DosError::kAccessDenied);
  }
  impl_->NoteEntry(from_host, /*made=*/false);
  impl_->NoteEntry(to_host, /*made=*/true);
  // A copy is written now: so is the moved file's date and time.
  (void)::utimensat(AT_FDCWD, to_host.c_str(), nullptr, 0);
  return DosError::kNone;
}

DosResult<DosFile> Dos::CreateNew(std::string_view path) {
  DosResult<Located> located = impl_->Locate(path, false);
  if (!located.ok()) return {DosFile(), located.error};
  if (const DosError error = located.value.CheckNewName(); error != DosError::kNone) {
    return {DosFile(), error};
  }
  // A path without components, such as a root, counts as existing.
  if (located.value.exists || located.value.components.empty()) {
    return {DosFile(), DosError::kFileExists};
  }
  // O_EXCL covers the time since the lookup: a file made meanwhile makes the open fail instead of
  // being opened and shared.
  return impl_->OpenHost(located.value.host_path, O_RDWR | O_CREAT | O_EXCL,
                         DosError::kPathNotFound);
}

DosResult<DosFile> Dos::AppendText(std::string_view path) {
  DosResult<std::string> host = impl_->LocateForWriting(path);
  if (!host.ok()) return {DosFile(), host.error};
  return Impl::AppendAt(host.value);
}

// Opens or creates the file and leaves it positioned where new text belongs: at the first Ctrl-Z
// within its last kEndMarkWindow bytes, or at the end if there is none. A Ctrl-Z before that
// window is not noticed. The descriptor belongs to `opened`, so the early error returns close it.
DosResult<DosFile> Dos::Impl::AppendAt(const std::string& host) {
  DosResult<DosFile> opened = OpenHost(host, O_RDWR | O_CREAT, DosError::kPathNotFound);
  if (!opened.ok()) return opened;
  const int fd = opened.value.fd_;
  struct stat st;
  if (::fstat(fd, &st) != 0) return {DosFile(), DosError::kAccessDenied};
  const std::int64_t size = st.st_size;
  // A file shorter than the window is read from offset 0. An empty one gives a count of 0, so the
  // loop below does nothing and writing starts at 0.
  const std::int64_t start = std::max<std::int64_t>(0, size - kEndMarkWindow);
  char tail[kEndMarkWindow];
  const ssize_t count = ::pread(fd, tail, static_cast<std::size_t>(size - start), start);
  if (count < 0) return {DosFile(), ErrorFromErrno(errno, DosError::kAccessDenied)};
  std::int64_t write_at = size;
  // The first mark in the window wins. If the window starts at offset 900 and tail[40] is Ctrl-Z,
  // write_at becomes 940.
  for (ssize_t i = 0; i < count; ++i) {
    if (tail[i] == kCtrlZ) {
      write_at = start + i;
      break;
    }
  }
  // Cuts off the mark itself and whatever follows it, since otherwise old bytes could remain
  // behind the new text. Without a mark write_at equals size and the file is left untouched.
  if (write_at < size && ::ftruncate(fd, write_at) != 0) {
    return {DosFile(), WriteErrorFromErrno(errno)};
  }
  // pread does not move the file position, which is still 0 after the open; without this seek the
  // new text would overwrite the start of the file.
  if (::lseek(fd, write_at, SEEK_SET) < 0) return {DosFile(), DosError::kAccessDenied};
  return opened;
}

DosResult<DosReplacement> Dos::BeginReplace(std::string_view path) {
  DosResult<Located> located = impl_->Locate(path, false);
  if (!located.ok()) return {DosReplacement(), located.error};
  if (const DosError error = located.value.CheckNewName(); error != DosError::kNone) {
    return {DosReplacement(), error};
  }
  if (located.value.components.empty()) return {DosReplacement(), DosError::kAccessDenied};
  return Impl::ReplaceAt(std::move(located.value.host_path), located.value.exists);
}

// Prepares a locked temporary file beside the target; the target itself changes only when
// DosReplacement::Commit renames the temporary over it. Being in the same directory keeps that
// rename within one file system. `st` is filled only when `exists` is true and the stat succeeds,
// and mode_ becomes non-negative only then, so the later uses of `st` must stay behind the mode_
// >= 0 test.
DosResult<DosReplacement> Dos::Impl::ReplaceAt(std::string target, bool exists) {
  DosReplacement replacement;
  struct stat st;
  if (exists && StatHost(target, &st)) {
    if (S_ISDIR(st.st_mode) || IsReadOnly(st)) return {DosReplacement(), DosError::kAccessDenied};
    // A symbolic link stays a link: the file it points to is replaced.
    char real[PATH_MAX];
    // This has to come before HostDirOf(target) below, so that the temporary is made in the
    // directory of the real file and not in that of the link. If realpath fails, the path is used
    // as given.
    if (::realpath(target.c_str(), real) != nullptr) target = real;
    // Keeps the permission bits and drops the file type: 0100644 becomes 0644. Sync applies them
    // with fchmod, after the fchown below, which can clear the set-id bits.
    replacement.mode_ = static_cast<int>(st.st_mode & 07777);
  }
  std::string temp;
  const int fd = CreateLockedTemp(HostDirOf(target), &temp);
  if (fd < 0) return {DosReplacement(), ErrorFromErrno(errno, DosError::kPathNotFound)};
  // Keep the file's owner when running as root, so that the BBS can still
  // write the file it owns; otherwise keep at least its group (allowed when
  // the user belongs to it), through which a BBS running as another user
  // shares the file.
  if (replacement.mode_ >= 0 && ::geteuid() == 0 && (st.st_uid != 0 || st.st_gid != 0)) {
    (void)::fchown(fd, st.st_uid, st.st_gid);
  } else if (replacement.mode_ >= 0 && st.st_gid != ::getegid()) {
    (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
  }
  // From here the replacement owns the descriptor and, once host_temp_ is set, the temporary file
  // too. Destroying it without a Commit unlinks the temporary through Abandon.
  replacement.file_ = DosFile(fd);
  replacement.host_temp_ = std::move(temp);
  replacement.host_target_ = std::move(target);
  return {std::move(replacement), DosError::kNone};
}

DosError Dos::Erase(std::string_view path) {
  DosResult<Located> located = impl_->Locate(path, false);
  if (!located.ok()) return located.error;
  if (!located.value.exists) return DosError::kFileNotFound;
  const DosError error = Impl::EraseAt(located.value.host_path);
  if (error == DosError::kNone) impl_->NoteEntry(located.value.host_path, /*made=*/false);
  return error;
}

DosError Dos::Impl::EraseAt(const std::string& host) {
  struct stat st;
  // If StatHost fails, lstat is tried, which also succeeds for a link whose target is gone, and
  // unlink then removes the link itself. If both fail, the unlink below reports the error.
  if (StatHost(host, &st) || ::lstat(host.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode) || IsReadOnly(st)) return DosError::kAccessDenied;
  }
  if (::unlink(host.c_str()) != 0) return ErrorFromErrno(errno, DosError::kFileNotFound);
  return DosError::kNone;
}

DosError Dos::MakeDir(std::string_view path) {
  DosResult<Located> located = impl_->Locate(path, false);
  if (!located.ok()) return located.error;
  if (const DosError error = located.value.CheckNewName(); error != DosError::kNone) {
    return error;
  }
  if (located.value.exists || located.value.components.empty()) return DosError::kAccessDenied;
  // The process umask takes its bits away from 0777; a umask of 022 gives 0755.
  if (::mkdir(located.value.host_path.c_str(), 0777) != 0) {
    const DosError error = ErrorFromErrno(errno, DosError::kPathNotFound);
    // A directory made since the lookup gets the same answer as one the lookup had already found.
    return error == DosError::kFileExists ? DosError::kAccessDenied : error;
  }
  return DosError::kNone;
}

DosError Dos::RemoveDir(std::string_view path) {
  DosResult<Located> located = impl_->Locate(path, false);
  if (!located.ok()) return located.error;
  const std::string& host = located.value.host_path;
  struct stat st;
  if (!located.value.exists || !StatHost(host, &st) || !S_ISDIR(st.st_mode)) {
    return DosError::kPathNotFound;
  }
  // No drive may lose its current directory, so every drive is checked and not just the one in the
  // path. Device and inode are compared instead of path text, because different paths can lead to
  // the same directory.
  for (const Drive& drive : impl_->drives) {
    struct stat current;
    const std::string current_host = impl_->HostPathOf(drive, drive.current, drive.current.size());
    if (StatHost(current_host, &current) && current.st_dev == st.st_dev &&
        current.st_ino == st.st_ino) {
      return DosError::kCurrentDirectory;
    }
  }
  // Tested after the loop, so a root that is also some drive's current directory gives
  // kCurrentDirectory, and any other root gives kAccessDenied.
  if (located.value.components.empty()) return DosError::kAccessDenied;
  if (::rmdir(host.c_str()) != 0) {
    const DosError error = ErrorFromErrno(errno, DosError::kPathNotFound);
    return error == DosError::kFileExists ? DosError::kAccessDenied : error;
  }
  return DosError::kNone;
}

DosResult<FileFacts> Dos::Facts(std::string_view path) const {
  DosResult<Located> located = impl_->Locate(path, false);
  if (!located.ok()) return {{}, located.error};
  if (!located.value.exists) return {{}, DosError::kFileNotFound};
  return Impl::FactsAt(located.value.host_path);
}

DosResult<FileFacts> Dos::Impl::FactsAt(const std::string& host) {
  struct stat st;
  // The name can vanish between the lookup and this stat; that is reported like a file that was
  // never there.
  if (!StatHost(host, &st)) return {{}, DosError::kFileNotFound};
  FileFacts facts;
  facts.size = static_cast<std::int64_t>(st.st_size);
  facts.modified_ns = ModifiedNsOf(st);
  return {facts, DosError::kNone};
}

DosResult<HostIdentity> Dos::Identity(std::string_view path) const {
  DosResult<Located> located = impl_->Locate(path, false);
  if (!located.ok()) return {{}, located.error};
  if (!located.value.exists) return {{}, DosError::kFileNotFound};
  return Impl::IdentityAt(located.value.host_path);
}

DosResult<HostIdentity> Dos::Impl::IdentityAt(const std::string& host) {
  struct stat st;
  if (!StatHost(host, &st)) return {{}, DosError::kFileNotFound};
  return {IdentityOf(st), DosError::kNone};
}

// Tries the replacement for real, creating the temporary file and then discarding it, so the host
// itself decides whether the directory can be written. The target's contents are not touched.
ReplaceProblem Dos::CheckReplace(std::string_view path) {
  DosResult<DosReplacement> replacement = BeginReplace(path);
  if (!replacement.ok()) {
    // BeginReplace gives only an error code, so the path is looked up again to single out a
    // read-only target. All other failures, a bad path among them, are answered with
    // kDirectoryNotWritable.
    DosResult<Located> located = impl_->Locate(path, false);
    struct stat st;
    if (located.ok() && located.value.exists && StatHost(located.value.host_path, &st) &&
        IsReadOnly(st)) {
      return ReplaceProblem::kReadOnly;
    }
    return ReplaceProblem::kDirectoryNotWritable;
  }
  return Impl::ReplaceProblemOf(replacement.value);
}

ReplaceProblem Dos::Impl::ReplaceProblemOf(DosReplacement& replacement) {
  // A copy, because Abandon clears host_target_.
  const std::string target = replacement.host_target_;
  replacement.Abandon();
  // In a sticky directory only the owner of a file, of the directory, or
  // root may rename over the file.
  const std::string dir = HostDirOf(target);
  struct stat dir_st, file_st;
  const uid_t user = ::geteuid();
  // For example, with a directory of mode 01777 owned by root, user 1000 may not replace a file of
  // user 1001 and gets kOwnerOnly. If the target does not exist yet, its stat fails and there is
  // no problem.
  if (StatHost(dir, &dir_st) && (dir_st.st_mode & S_ISVTX) != 0 && user != 0 &&
      dir_st.st_uid != user && StatHost(target, &file_st) && file_st.st_uid != user) {
    return ReplaceProblem::kOwnerOnly;
  }
  return ReplaceProblem::kNone;
}

DosResult<int> Dos::RemoveLeftOverReplacements(std::string_view dir_path) {
  DosResult<Located> located = impl_->Locate(dir_path, false);
  if (!located.ok()) return {0, located.error};
  return Impl::RemoveLeftOversIn(located.value.host_path);
}

DosResult<int> Dos::Impl::RemoveLeftOversIn(const std::string& host_dir) {
  DIR* dir = ::opendir(host_dir.c_str());
  if (dir == nullptr) return {0, ErrorFromErrno(errno, DosError::kPathNotFound)};
  // Names are gathered first and removed after the directory is closed, so that the listing is not
  // changed while readdir walks it.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (IsReplacementTemp(entry->d_name)) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  int removed = 0;
  for (const std::string& name : names) {
    const std::string host = JoinHost(host_dir, name);
    // A matching name need not be a regular file: O_NOFOLLOW refuses a link, O_NONBLOCK keeps a
    // FIFO from blocking the open, and O_NOCTTY keeps a terminal from becoming the controlling
    // one.
    const int fd = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    // A file a running writer holds is no left-over; the lock is held until
    // the file is unlinked, so that its writer cannot make it anew meanwhile.
    struct stat st;
    // The order matters: the lock comes first, then StillNames, which is handed `st`, then the
    // type test that reads it, and the unlink last. LOCK_NB makes a held lock fail at once instead
    // of waiting for the writer.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNames(host, fd, &st) && S_ISREG(st.st_mode) &&
        ::unlink(host.c_str()) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  // Files that could not be opened, locked or unlinked are passed over, so kNone does not mean
  // that none are left.
  return {removed, DosError::kNone};
}

}  // namespace vorrand

namespace vorrand {

using namespace host_calls;

// What a search in two steps keeps: its entries, the host names of those
// listed, and the directory their facts are taken in.
struct DosSearch::State {
  // The state of an entry's facts.
  enum Facts : std::uint8_t { kPending, kFound, kLeftOut };

  std::uint8_t mask = kAttrAll;
  std::vector<DosDirEntry> entries;
  // Parallel to `entries`: both have the same length, and facts[i] tells whether entries[i] holds
  // more than its name.
  std::vector<std::uint8_t> facts;
  // entries[first_listed + i] is listed[i]; those before it are "." and "..".
  std::size_t first_listed = 0;
  std::vector<NamedEntry> listed;
  // Owned by the State and closed by its destructor; negative while no directory is open.
  int dir_fd = -1;

  ~State() {
    if (dir_fd >= 0) ::close(dir_fd);
  }

  // Takes the facts of the listed entries at `indexes` (pending ones only).
  void Take(const std::vector<std::size_t>& indexes) {
    // Points into `listed`, which must not change until StatEntries returns. With first_listed 2,
    // index 5 is listed[3]. The dot entries are kFound from the start, so an index below
    // first_listed never arrives here.
    std::vector<const NamedEntry*> names;
    names.reserve(indexes.size());
    for (const std::size_t index : indexes) names.push_back(&listed[index - first_listed]);
    std::vector<struct stat> stats(indexes.size());
    std::vector<char> found(indexes.size(), 0);
    StatEntries(dir_fd, names, stats, found);
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      const std::size_t index = indexes[i];
      facts[index] = kLeftOut;  // gone since the listing
      if (found[i] == 0) continue;
      DosDirEntry& entry = entries[index];
      // EntryOf builds a whole new entry, so the DOS name is moved through it to be kept.
      entry = EntryOf(stats[i], std::move(entry.name));
      // An entry the mask rejects stays kLeftOut but keeps its place, so the indexes a caller
      // holds remain valid.
      if (PassesMask(entry.attribute, mask)) facts[index] = kFound;
    }
  }
};

// These are defined here and not in the class because destroying state_ needs State to be a
// complete type.
DosSearch::DosSearch() = default;
DosSearch::~DosSearch() = default;
DosSearch::DosSearch(DosSearch&& other) noexcept = default;
DosSearch& DosSearch::operator=(DosSearch&& other) noexcept = default;

// A search that failed or was moved from has no state and counts as empty. The accessors below do
// not check for that: their index must be less than size().
std::size_t DosSearch::size() const { return state_ ? state_->entries.size() : 0; }

DosDirEntry& DosSearch::entry(std::size_t index) { return state_->entries[index]; }

const DosDirEntry& DosSearch::entry(std::size_t index) const { return state_->entries[index]; }

// True once the facts were asked for, even if the entry turned out to be gone or masked out; Found
// tells those apart.
bool DosSearch::HasFacts(std::size_t index) const {
  return state_->facts[index] != State::kPending;
}

bool DosSearch::Found(std::size_t index) const { return state_->facts[index] == State::kFound; }

// Indexes that are out of range, already settled or repeated are dropped. With five entries of
// which the first two are dots and the rest pending, {3, 3, 0, 9} takes the facts of 3 alone.
void DosSearch::TakeFacts(std::span<const std::size_t> indexes) {
  if (!state_) return;
  std::vector<std::size_t> pending;
  for (const std::size_t index : indexes) {
    if (index < size() && !HasFacts(index) &&
        std::find(pending.begin(), pending.end(), index) == pending.end()) {
      pending.push_back(index);
    }
  }
  if (!pending.empty()) state_->Take(pending);
}

void DosSearch::TakeAllFacts() {
  if (!state_) return;
  std::vector<std::size_t> pending;
  for (std::size_t index = 0; index < size(); ++index) {
    if (!HasFacts(index)) pending.push_back(index);
  }
  if (!pending.empty()) state_->Take(pending);
}

DosResult<DosSearch> Dos::FindNames(std::string_view pattern, std::uint8_t attribute_mask) const {
  DosResult<Impl::SearchedDir> searched = impl_->LocateSearch(pattern);
  if (!searched.ok()) return {DosSearch(), searched.error};
  const Located& dir = searched.value.dir;
  const std::string_view name_pattern = searched.value.name_pattern;

  DosSearch search;
  search.state_ = std::make_unique<DosSearch::State>();
  DosSearch::State& state = *search.state_;
  state.mask = attribute_mask;
  // The dot entries come with their stat, so they are settled at once. One the mask rejects is not
  // added at all, unlike a listed entry, which would stay as kLeftOut.
  impl_->ForEachDot(searched.value, [&](const struct stat& st, std::string name) {
    DosDirEntry entry = EntryOf(st, std::move(name));
    if (!PassesMask(entry.attribute, attribute_mask)) return;
    state.entries.push_back(std::move(entry));
    state.facts.push_back(DosSearch::State::kFound);
  });
  // Must be set after the dots and before the listed names are added, since it is the offset
  // between the indexes of `entries` and `listed`.
  state.first_listed = state.entries.size();
  std::optional<std::vector<NamedEntry>> listing = ListDosNames(dir.host_path);
  // A directory that cannot be listed is not an error: the search succeeds with the dot entries
  // alone.
  if (!listing) return {std::move(search), DosError::kNone};
  std::vector<NamedEntry>& named = *listing;
  // Only the entries that match stay; a pattern that takes every name, as
  // the browser's does, keeps the listing as it is.
  if (name_pattern != "*.*") {
    std::erase_if(named, [&](const NamedEntry& entry) {
      return !MatchesDosPattern(entry.dos_name, name_pattern);
    });
  }
  state.listed = std::move(named);
  // Both arrays grow together, and resize leaves the existing dots alone: two dots and three names
  // give five entries, with facts of two kFound followed by three kPending.
  state.entries.resize(state.first_listed + state.listed.size());
  state.facts.resize(state.entries.size(), DosSearch::State::kPending);
  for (std::size_t i = 0; i < state.listed.size(); ++i) {
    // Until its facts are taken, the name is the only meaningful field of a listed entry.
    state.entries[state.first_listed + i].name = state.listed[i].dos_name;
  }
  // Kept open for the second step, so that facts taken later come from the directory that was
  // listed, even if its path has been renamed since.
  state.dir_fd = ::open(dir.host_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return {std::move(search), DosError::kNone};
}

}  // namespace vorrand
