#include "dos/host_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "dos/side_by_side.h"

namespace vorrand::host_calls {

bool IsReadOnly(const struct stat& st) { return (st.st_mode & 0222) == 0; }

DosError ErrorFromErrno(int error, DosError missing) {
  switch (error) {
    case 0:
      return DosError::kNone;
    case ENOENT:
      return missing;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosError::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return DosError::kTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DosError::kDiskFull;
    case EEXIST:
      return DosError::kFileExists;
    default:
      return DosError::kAccessDenied;
  }
}

// Errors of writing, flushing and closing: a full disk is 101, anything else
// the host refuses is 5.
DosError WriteErrorFromErrno(int error) {
  if (error == ENOSPC || error == EDQUOT || error == EFBIG) return DosError::kDiskFull;
  return DosError::kAccessDenied;
}

std::string JoinHost(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

bool StatHost(const std::string& path, struct stat* st) { return ::stat(path.c_str(), st) == 0; }

HostIdentity IdentityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::int64_t ModifiedNsOf(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
         static_cast<std::int64_t>(st.st_mtim.tv_nsec);
}

// The directory that holds the host file `host_path` ("/" for one in the root).
std::string HostDirOf(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

bool IsHostDirectory(const std::string& path) {
  struct stat st;
  return StatHost(path, &st) && S_ISDIR(st.st_mode);
}

// The modification time of `st` packed as DOS does, in local time, clamped to
// the range that the packed format can hold.
std::uint32_t PackedTimeOf(const struct stat& st) {
  const time_t seconds = st.st_mtim.tv_sec;
  struct tm local {};
  if (localtime_r(&seconds, &local) == nullptr) return PackDosClock(1980, 1, 1, 0, 0, 0);
  const int year = local.tm_year + 1900;
  if (year < 1980) return PackDosClock(1980, 1, 1, 0, 0, 0);
  if (year > 2107) return PackDosClock(2107, 12, 31, 23, 59, 58);
  return PackDosClock(year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                      local.tm_sec);
}

DosDirEntry EntryOf(const struct stat& st, std::string name) {
  DosDirEntry entry;
  if (S_ISDIR(st.st_mode)) {
    entry.attribute = kAttrDirectory;
  } else if (S_ISREG(st.st_mode)) {
    entry.attribute = kAttrArchive;
    entry.size = static_cast<std::int32_t>(std::min<std::int64_t>(st.st_size, kMaxDosSize));
    entry.host_size = st.st_size;
  }
  if (IsReadOnly(st)) entry.attribute |= kAttrReadOnly;
  entry.packed_time = PackedTimeOf(st);
  entry.name = std::move(name);
  return entry;
}

// Directories pass only when the mask asks for them, as in a DOS search;
// the read-only and archive bits never keep an entry out.
bool PassesMask(std::uint8_t attribute, std::uint8_t mask) {
  return (attribute & kAttrDirectory) == 0 || (mask & kAttrDirectory) != 0;
}

// A directory of at least this many entries is given to stat by a few
// threads side by side: its scan costs the host's system calls, not the
// program's own work, and those calls run in parallel.
namespace {

constexpr std::size_t kParallelStatEntries = 1024;
constexpr unsigned kStatThreads = 8;
// Entries a thread stats at a time, taking the next part when done.
constexpr std::size_t kStatPartEntries = 256;

}  // namespace

// Gives each of `entries` of the directory `dir_fd` to stat (following a
// symbolic link, else the link itself): facts[i] and found[i] for each.
void StatEntries(int dir_fd, const std::vector<const NamedEntry*>& entries,
                 std::vector<struct stat>& facts, std::vector<char>& found) {
  const auto stat_range = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const char* name = entries[i]->host_name.c_str();
      found[i] = ::fstatat(dir_fd, name, &facts[i], 0) == 0 ||
                 ::fstatat(dir_fd, name, &facts[i], AT_SYMLINK_NOFOLLOW) == 0;
    }
  };
  const std::size_t count = entries.size();
  if (count < kParallelStatEntries) {
    stat_range(0, count);
    return;
  }
  const std::size_t parts = (count + kStatPartEntries - 1) / kStatPartEntries;
  RunSideBySide(parts, kStatThreads, [&](std::size_t part, unsigned) {
    const std::size_t from = part * kStatPartEntries;
    stat_range(from, std::min(count, from + kStatPartEntries));
  });
}

std::string NormalizeHostDir(std::string_view dir) {
  std::string out;
  for (const char c : dir) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

int CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<int>(mask);
}

namespace {

constexpr int kTempAttempts = 5;

}  // namespace

// Whether the name `host` still names the file open as `fd` (not a link to
// it); *st gets the open file's facts.
bool StillNames(const std::string& host, int fd, struct stat* st) {
  struct stat by_name;
  return ::fstat(fd, st) == 0 && ::lstat(host.c_str(), &by_name) == 0 &&
         IdentityOf(*st) == IdentityOf(by_name);
}

// Creates a new locked temporary file in `host_dir`; its descriptor, or -1
// with errno set. *host_temp gets its path.
int CreateLockedTemp(const std::string& host_dir, std::string* host_temp) {
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    std::string temp = JoinHost(host_dir, kTempPrefix + std::to_string(::getpid()) + "-XXXXXX");
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // A start-up that clears left-overs may have taken the file in the moment
    // before the lock: then it is gone, and another one is made.
    struct stat st;
    if (::flock(fd, LOCK_EX) == 0 && StillNames(temp, fd, &st)) {
      *host_temp = std::move(temp);
      return fd;
    }
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

// Whether `name` is one of those temporary files' names.
bool IsReplacementTemp(std::string_view name) {
  const std::string_view prefix = kTempPrefix;
  if (name.substr(0, prefix.size()) != prefix) return false;
  name.remove_prefix(prefix.size());
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || name.size() - dash - 1 != 6) return false;
  return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(dash),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// The rest of `path` below the directory `root` (both normalized host paths),
// nullopt when `root` does not hold it.
std::optional<std::string_view> RestBelow(std::string_view root, std::string_view path) {
  if (root == "/") return path.substr(1);
  if (path == root) return std::string_view();
  if (path.size() > root.size() && path.substr(0, root.size()) == root &&
      path[root.size()] == '/') {
    return path.substr(root.size() + 1);
  }
  return std::nullopt;
}

// `path` with its symbolic links resolved, or as it stands when it cannot be.
std::string RealHostPath(const std::string& path) {
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) != nullptr ? std::string(real) : path;
}

}  // namespace vorrand::host_calls
