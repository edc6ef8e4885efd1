#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos_names.h"

namespace vorrand {

namespace {

constexpr std::int64_t kMaxDosSize = 2'147'483'647;
// Bytes at the end of a text file searched for its Ctrl-Z end mark.
constexpr std::int64_t kEndMarkWindow = 128;
constexpr std::size_t kMaxTextLine = 255;
constexpr char kCtrlZ = '\x1A';
// The most one call of the kernel's copy takes, and the blocks of a copy
// that goes through this process.
constexpr std::size_t kKernelCopyBytes = std::size_t{1} << 30;
constexpr std::size_t kCopyBlockBytes = std::size_t{1} << 20;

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
constexpr std::size_t kParallelStatEntries = 1024;
constexpr unsigned kStatThreads = 8;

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
  const unsigned threads =
      count < kParallelStatEntries
          ? 1
          : std::max(1u, std::min(kStatThreads, std::thread::hardware_concurrency()));
  if (threads == 1) {
    stat_range(0, count);
    return;
  }
  // Room for every helper first, so that making one can fail only for want
  // of a thread, which the loop below answers.
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  // The helpers take no signal: the program's handlers stay with this thread.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  const std::size_t share = (count + threads - 1) / threads;
  std::size_t from = share;
  for (unsigned t = 1; t < threads && from < count; ++t, from += share) {
    const std::size_t to = std::min(count, from + share);
    try {
      helpers.emplace_back(stat_range, from, to);
    } catch (const std::system_error&) {
      stat_range(from, to);  // no thread to be had: this one does the share
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  stat_range(0, std::min(count, share));
  for (std::thread& helper : helpers) helper.join();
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

}  // namespace

// ---------------------------------------------------------------------------
// Drive map

std::optional<std::vector<DriveMapping>> ParseDriveMap(const char* value, std::string* problem) {
  const auto fail = [&](std::string text) -> std::optional<std::vector<DriveMapping>> {
    if (problem != nullptr) *problem = "VORRAND_DRIVES: " + std::move(text);
    return std::nullopt;
  };
  if (value == nullptr || *value == '\0') return std::vector<DriveMapping>{{'C', "/"}};
  std::vector<DriveMapping> drives;
  std::string_view rest = value;
  while (!rest.empty()) {
    const std::size_t end = rest.find(';');
    const std::string_view entry = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (entry.empty()) continue;
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      return fail("entry \"" + std::string(entry) + "\" has no \"=\"");
    }
    const std::string_view letter = entry.substr(0, equals);
    const std::string_view dir = entry.substr(equals + 1);
    const bool letter_ok = letter.size() == 1 && ((letter[0] >= 'A' && letter[0] <= 'Z') ||
                                                  (letter[0] >= 'a' && letter[0] <= 'z'));
    if (!letter_ok) {
      return fail("\"" + std::string(letter) + "\" in \"" + std::string(entry) +
                  "\" is not a drive letter A to Z");
    }
    const char upper = UpperDos(letter)[0];
    for (const DriveMapping& known : drives) {
      if (known.letter == upper) return fail(std::string("drive ") + upper + ": is given twice");
    }
    if (dir.empty()) return fail(std::string("drive ") + upper + ": has no directory");
    if (dir[0] != '/') {
      return fail(std::string("drive ") + upper + ": \"" + std::string(dir) +
                  "\" is not an absolute directory");
    }
    const std::string host_dir = NormalizeHostDir(dir);
    if (!IsHostDirectory(host_dir)) {
      return fail(std::string("drive ") + upper + ": \"" + host_dir + "\" is not a directory");
    }
    drives.push_back({upper, host_dir});
  }
  if (drives.empty()) return fail("no drive is given");
  return drives;
}

// ---------------------------------------------------------------------------
// DosFile

DosFile::~DosFile() {
  if (fd_ >= 0) ::close(fd_);
}

DosFile::DosFile(DosFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      pending_(std::move(other.pending_)),
      at_text_end_(other.at_text_end_),
      write_error_(other.write_error_) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    pending_ = std::move(other.pending_);
    at_text_end_ = other.at_text_end_;
    write_error_ = other.write_error_;
  }
  return *this;
}

DosResult<std::size_t> DosFile::Read(std::span<char> buffer) {
  if (fd_ < 0) return {0, DosError::kAccessDenied};
  if (!pending_.empty()) {
    const std::size_t count = std::min(buffer.size(), pending_.size());
    pending_.copy(buffer.data(), count);
    pending_.erase(0, count);
    return {count, DosError::kNone};
  }
  for (;;) {
    const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
    if (count >= 0) return {static_cast<std::size_t>(count), DosError::kNone};
    if (errno != EINTR) return {0, ErrorFromErrno(errno, DosError::kAccessDenied)};
  }
}

DosError DosFile::Write(std::string_view bytes) {
  if (fd_ < 0) return DosError::kAccessDenied;
  DosError error = DosError::kNone;
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      error = count < 0 ? WriteErrorFromErrno(errno) : DosError::kDiskFull;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  if (write_error_ == DosError::kNone) write_error_ = error;
  return error;
}

DosError DosFile::CopyFrom(DosFile& source) {
  if (fd_ < 0 || source.fd_ < 0) return DosError::kAccessDenied;
  DosError error = DosError::kNone;
  if (!source.pending_.empty()) {
    error = Write(std::exchange(source.pending_, std::string()));
    if (error != DosError::kNone) return error;
  }
  // The kernel copies without the data passing through this process; where
  // it cannot (another file system on an older kernel, a file system without
  // it), blocks are read and written. It may also report nothing copied for
  // files whose size it does not know: then the blocks go on.
  bool kernel_copy = true;
  while (kernel_copy) {
    const ssize_t count = ::copy_file_range(source.fd_, nullptr, fd_, nullptr, kKernelCopyBytes, 0);
    if (count > 0) continue;
    if (count == 0) break;
    if (errno == EINTR) continue;
    if (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP ||
        errno == EPERM || errno == ETXTBSY || errno == EBADF) {
      kernel_copy = false;
      break;
    }
    error = WriteErrorFromErrno(errno);
    if (write_error_ == DosError::kNone) write_error_ = error;
    return error;
  }
  std::vector<char> buffer(kCopyBlockBytes);
  while (true) {
    const DosResult<std::size_t> got = source.Read(buffer);
    if (!got.ok()) return DosError::kAccessDenied;
    if (got.value == 0) return DosError::kNone;
    error = Write(std::string_view(buffer.data(), got.value));
    if (error != DosError::kNone) return error;
  }
}

DosResult<std::optional<std::string>> DosFile::ReadLine() {
  if (fd_ < 0) return {std::nullopt, DosError::kAccessDenied};
  if (at_text_end_) return {std::nullopt, DosError::kNone};
  // Only the first 256 bytes of a line are kept: 255 to give back, and one
  // more so that a CR just before the LF is not counted as text.
  std::string line;
  std::size_t raw_length = 0;
  bool ends_with_cr = false;
  const auto finish = [&]() -> DosResult<std::optional<std::string>> {
    const std::size_t length = raw_length - (ends_with_cr ? 1 : 0);
    line.resize(std::min(length, kMaxTextLine));
    return {std::move(line), DosError::kNone};
  };
  for (;;) {
    if (pending_.empty()) {
      char chunk[4096];
      ssize_t count;
      do {
        count = ::read(fd_, chunk, sizeof chunk);
      } while (count < 0 && errno == EINTR);
      if (count < 0) return {std::nullopt, ErrorFromErrno(errno, DosError::kAccessDenied)};
      if (count == 0) {
        at_text_end_ = true;
        if (raw_length == 0) return {std::nullopt, DosError::kNone};
        return finish();
      }
      pending_.assign(chunk, static_cast<std::size_t>(count));
    }
    const std::size_t stop = pending_.find_first_of(std::string_view("\n\x1A", 2));
    const std::string_view part =
        std::string_view(pending_).substr(0, stop == std::string::npos ? pending_.size() : stop);
    if (!part.empty()) {
      if (line.size() <= kMaxTextLine) line.append(part.substr(0, kMaxTextLine + 1 - line.size()));
      raw_length += part.size();
      ends_with_cr = part.back() == '\r';
    }
    if (stop == std::string::npos) {
      pending_.clear();
      continue;
    }
    if (pending_[stop] == kCtrlZ) {
      at_text_end_ = true;
      pending_.clear();
      if (raw_length == 0) return {std::nullopt, DosError::kNone};
      return finish();
    }
    pending_.erase(0, stop + 1);
    return finish();
  }
}

DosError DosFile::WriteLine(std::string_view line) {
  if (const DosError error = Write(line); error != DosError::kNone) return error;
  return Write("\r\n");
}

DosResult<std::int64_t> DosFile::Size() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return {0, DosError::kAccessDenied};
  return {static_cast<std::int64_t>(st.st_size), DosError::kNone};
}

DosResult<HostIdentity> DosFile::Identity() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return {{}, DosError::kAccessDenied};
  return {IdentityOf(st), DosError::kNone};
}

DosResult<std::int64_t> DosFile::Position() const {
  if (fd_ < 0) return {0, DosError::kAccessDenied};
  const off_t position = ::lseek(fd_, 0, SEEK_CUR);
  if (position < 0) return {0, DosError::kAccessDenied};
  return {static_cast<std::int64_t>(position) - static_cast<std::int64_t>(pending_.size()),
          DosError::kNone};
}

DosError DosFile::SetPackedTime(std::uint32_t packed_time) {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return DosError::kAccessDenied;
  if (IsReadOnly(st)) return DosError::kAccessDenied;
  const DosClock clock = UnpackDosClock(packed_time);
  struct tm local {};
  local.tm_year = clock.year - 1900;
  local.tm_mon = clock.month - 1;
  local.tm_mday = clock.day;
  local.tm_hour = clock.hour;
  local.tm_min = clock.minute;
  local.tm_sec = clock.second;
  local.tm_isdst = -1;
  const time_t seconds = std::mktime(&local);
  if (seconds == static_cast<time_t>(-1)) return DosError::kAccessDenied;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = seconds;
  times[1].tv_nsec = 0;
  if (::futimens(fd_, times) != 0) return ErrorFromErrno(errno, DosError::kAccessDenied);
  return DosError::kNone;
}

DosError DosFile::Truncate(std::int64_t size) {
  if (fd_ < 0 || size < 0) return DosError::kAccessDenied;
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return WriteErrorFromErrno(errno);
  if (::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0) return DosError::kAccessDenied;
  pending_.clear();
  at_text_end_ = false;
  return DosError::kNone;
}

DosError DosFile::Flush() {
  if (fd_ < 0) return DosError::kAccessDenied;
  // Pipes and terminals cannot be synced; their data is already gone.
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return WriteErrorFromErrno(errno);
  return DosError::kNone;
}

DosError DosFile::Close() {
  if (fd_ < 0) return DosError::kNone;
  const int fd = std::exchange(fd_, -1);
  pending_.clear();
  at_text_end_ = false;
  if (::close(fd) != 0 && errno != EINTR) return WriteErrorFromErrno(errno);
  return DosError::kNone;
}

// ---------------------------------------------------------------------------
// DosReplacement

DosReplacement::~DosReplacement() { Abandon(); }

DosReplacement::DosReplacement(DosReplacement&& other) noexcept
    : file_(std::move(other.file_)),
      host_temp_(std::exchange(other.host_temp_, std::string())),
      host_target_(std::exchange(other.host_target_, std::string())),
      mode_(std::exchange(other.mode_, -1)),
      synced_(std::exchange(other.synced_, false)) {}

DosReplacement& DosReplacement::operator=(DosReplacement&& other) noexcept {
  if (this != &other) {
    Abandon();
    file_ = std::move(other.file_);
    host_temp_ = std::exchange(other.host_temp_, std::string());
    host_target_ = std::exchange(other.host_target_, std::string());
    mode_ = std::exchange(other.mode_, -1);
    synced_ = std::exchange(other.synced_, false);
  }
  return *this;
}

DosError DosReplacement::Sync() {
  if (host_temp_.empty()) return DosError::kAccessDenied;
  if (synced_) return DosError::kNone;
  DosError error = file_.write_error_;
  if (const DosError flushed = file_.Flush(); error == DosError::kNone) error = flushed;
  if (error == DosError::kNone) {
    const mode_t mode =
        mode_ >= 0 ? static_cast<mode_t>(mode_) : static_cast<mode_t>(0666 & ~CurrentUmask());
    if (::fchmod(file_.fd_, mode) != 0) error = ErrorFromErrno(errno, DosError::kAccessDenied);
  }
  if (error != DosError::kNone) {
    Abandon();
    return error;
  }
  synced_ = true;
  return DosError::kNone;
}

DosError DosReplacement::Commit() {
  if (const DosError error = Sync(); error != DosError::kNone) return error;
  // The new file stays open, and so locked, until it has its name: a
  // start-up that clears left-over files never takes it for one.
  if (::rename(host_temp_.c_str(), host_target_.c_str()) != 0) {
    const DosError error = ErrorFromErrno(errno, DosError::kAccessDenied);
    Abandon();
    return error;
  }
  // Its bytes are on the disk already: a failing close loses nothing.
  (void)file_.Close();
  // Make the rename itself durable.
  const std::string dir = HostDirOf(host_target_);
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  host_temp_.clear();
  host_target_.clear();
  synced_ = false;
  return DosError::kNone;
}

void DosReplacement::Abandon() {
  // Removed before the close gives up the lock, so that nobody else removes it.
  if (!host_temp_.empty()) ::unlink(host_temp_.c_str());
  (void)file_.Close();
  host_temp_.clear();
  host_target_.clear();
  synced_ = false;
}

// ---------------------------------------------------------------------------
// Dos

namespace {

// One component of a DOS path and the host entry behind it. An empty host
// name means "not resolved yet".
struct Component {
  std::string dos;
  std::string host;
};

struct Drive {
  char letter = 'C';
  std::string root;                // host directory
  std::vector<Component> current;  // the current directory below the root
};

// A DOS path taken apart: its drive and its components from the drive's
// root, with "." and ".." already applied.
struct ParsedPath {
  std::size_t drive = 0;
  std::vector<Component> components;
};

// What a DOS path names on the host.
struct Located {
  std::size_t drive = 0;
  std::vector<Component> components;  // host names filled in (DOS spelling when new)
  std::string host_path;
  bool exists = false;

  // A new entry may not be named with the wildcards of a search: DOS refuses
  // to create "*.TXT" with error 3.
  DosError CheckNewName() const {
    if (exists || components.empty()) return DosError::kNone;
    const std::string& name = components.back().dos;
    return name.find_first_of("*?") == std::string::npos ? DosError::kNone
                                                         : DosError::kPathNotFound;
  }
};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The sibling files that replacements are written to: kTempPrefix, the
// writer's process id, "-" and six characters of mkostemp. The writer holds
// an exclusive flock on its file from creating it until it has been renamed
// or removed.
constexpr char kTempPrefix[] = ".vorrand-";
constexpr int kTempAttempts = 5;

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
    std::string dos = NameEntries({host})[0].dos_name;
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

}  // namespace

struct Dos::Impl {
  std::vector<Drive> drives;
  std::size_t current = 0;

  std::optional<std::size_t> FindDrive(char letter) const {
    const char upper =
        (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
    for (std::size_t i = 0; i < drives.size(); ++i) {
      if (drives[i].letter == upper) return i;
    }
    return std::nullopt;
  }

  std::string HostPathOf(const Drive& drive, const std::vector<Component>& components,
                         std::size_t count) const {
    std::string path = drive.root;
    for (std::size_t i = 0; i < count; ++i) path = JoinHost(path, components[i].host);
    return path;
  }

  DosResult<ParsedPath> Parse(std::string_view path) const {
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
  std::optional<Component> Resolve(const std::string& dir, const std::string& dos, bool exact_name,
                                   std::string_view host_spelling = {}) const {
    const auto from_listing = [&]() -> std::optional<std::optional<Component>> {
      DosNameLookup lookup = FindName(dir, dos);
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
      std::string dos_name = NameEntries({host})[0].dos_name;
      return Component{std::move(dos_name), std::move(host)};
    };
    if (std::optional<Component> found = by_host_name(Cp437ToUtf8(dos))) return found;
    if (const std::string lower = LowerDos(dos); lower != dos) {
      if (std::optional<Component> found = by_host_name(Cp437ToUtf8(lower))) return found;
    }
    if (!host_spelling.empty() && NameKey(host_spelling) == UpperDos(dos)) {
      if (std::optional<Component> found = by_host_name(std::string(host_spelling))) return found;
    }
    if (exact_name) return std::nullopt;
    return from_listing().value_or(std::nullopt);
  }

  // Listings kept while listings are kept (see BeginKeepingListings): the
  // host names of a directory by NameKey, and the directory's identity and
  // time when they were listed or last brought up to date.
  struct KeptListing {
    HostIdentity identity;
    std::int64_t modified_ns = 0;
    std::unordered_map<std::string, std::vector<std::string>> by_key;
  };
  int keeping_listings = 0;
  mutable std::unordered_map<std::string, KeptListing> listings;

  static void Stamp(KeptListing& kept, const struct stat& st) {
    kept.identity = IdentityOf(st);
    kept.modified_ns = ModifiedNsOf(st);
  }

  static bool SameStamp(const KeptListing& kept, const struct stat& st) {
    return IdentityOf(st) == kept.identity && ModifiedNsOf(st) == kept.modified_ns;
  }

  // FindDosNameIn, answered from the kept listing of `dir` when listings are
  // kept; the directory is listed again when its time or identity changed.
  DosNameLookup FindName(const std::string& dir, std::string_view dos) const {
    struct stat st;
    if (keeping_listings == 0 || !StatHost(dir, &st)) return FindDosNameIn(dir, dos);
    auto [it, made] = listings.try_emplace(dir);
    KeptListing& kept = it->second;
    if (made || !SameStamp(kept, st)) {
      // The time is taken before the listing: a change while it runs shows
      // at the next lookup.
      kept = KeptListing();
      Stamp(kept, st);
      DIR* listing = ::opendir(dir.c_str());
      if (listing == nullptr) {
        listings.erase(it);
        return {};
      }
      while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        kept.by_key[NameKey(name)].emplace_back(name);
      }
      ::closedir(listing);
    }
    const DosNameQuery query(dos);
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
  void NoteEntry(const std::string& host_path, bool made) const {
    if (keeping_listings == 0) return;
    const std::size_t slash = host_path.rfind('/');
    if (slash == std::string::npos) return;
    const std::string dir = slash == 0 ? "/" : host_path.substr(0, slash);
    const auto it = listings.find(dir);
    if (it == listings.end()) return;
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

  // `new_host_name`, when given, is the host spelling the last component
  // takes when it names nothing yet and is the same name but for case.
  DosResult<Located> Locate(std::string_view path, bool exact_names,
                            std::string_view new_host_name = {}) const {
    DosResult<ParsedPath> parsed = Parse(path);
    if (!parsed.ok()) return {{}, parsed.error};
    Located located;
    located.drive = parsed.value.drive;
    located.components = std::move(parsed.value.components);
    const Drive& drive = drives[located.drive];
    std::string dir = drive.root;
    std::string parent = drive.root;
    bool last_found = true;
    for (std::size_t i = 0; i < located.components.size(); ++i) {
      Component& component = located.components[i];
      const bool last = i + 1 == located.components.size();
      if (component.host.empty()) {
        std::optional<Component> found =
            Resolve(dir, component.dos, exact_names, last ? new_host_name : std::string_view());
        if (found) {
          component = std::move(*found);
        } else if (!last) {
          return {{}, DosError::kPathNotFound};
        } else {
          const bool same_name =
              !new_host_name.empty() && NameKey(new_host_name) == UpperDos(component.dos);
          component.host = same_name ? std::string(new_host_name) : Cp437ToUtf8(component.dos);
          last_found = false;
        }
      }
      parent = dir;
      dir = JoinHost(dir, component.host);
    }
    located.host_path = dir;
    if (!IsHostDirectory(parent)) return {{}, DosError::kPathNotFound};
    if (last_found) {
      struct stat st;
      located.exists = ::lstat(dir.c_str(), &st) == 0;
    }
    return {std::move(located), DosError::kNone};
  }

  // Enters the current directory of the current drive on the host.
  DosError FollowOnHost() const {
    const Drive& drive = drives[current];
    const std::string host = HostPathOf(drive, drive.current, drive.current.size());
    if (::chdir(host.c_str()) != 0) return ErrorFromErrno(errno, DosError::kPathNotFound);
    return DosError::kNone;
  }

  static DosResult<DosFile> OpenHost(const std::string& host, int flags, DosError missing) {
    const int fd = ::open(host.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return {DosFile(), ErrorFromErrno(errno, missing)};
    return {DosFile(fd), DosError::kNone};
  }

  // The host path of a file to be written, created when it does not exist:
  // a new name without wildcards, not a drive's root, and an existing file
  // that may be written.
  DosResult<std::string> LocateForWriting(std::string_view path,
                                          std::string_view new_host_name = {}) const {
    DosResult<Located> located = Locate(path, false, new_host_name);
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
  static DosError CheckWritable(const std::string& host, bool write) {
    struct stat st;
    if (!StatHost(host, &st)) return DosError::kNone;  // the open reports it
    if (S_ISDIR(st.st_mode)) return DosError::kAccessDenied;
    // A pipe, socket or device is no DOS file: reading one could wait forever.
    if (!S_ISREG(st.st_mode)) return DosError::kAccessDenied;
    if (write && IsReadOnly(st)) return DosError::kAccessDenied;
    return DosError::kNone;
  }

  // The steps after a path has named its host file: the DOS-path and the
  // host-path forms of the calls share them.
  static DosResult<DosFile> OpenExisting(const std::string& host, bool write);
  static DosResult<DosFile> AppendAt(const std::string& host);
  static DosResult<DosReplacement> ReplaceAt(std::string target, bool exists);
  static DosError EraseAt(const std::string& host);
  static DosResult<FileFacts> FactsAt(const std::string& host);
  static DosResult<HostIdentity> IdentityAt(const std::string& host);
  static ReplaceProblem ReplaceProblemOf(DosReplacement& replacement);
  static DosResult<int> RemoveLeftOversIn(const std::string& host_dir);
};

DosResult<DosFile> Dos::Impl::OpenExisting(const std::string& host, bool write) {
  if (const DosError error = CheckWritable(host, write); error != DosError::kNone) {
    return {DosFile(), error};
  }
  return OpenHost(host, write ? O_RDWR : O_RDONLY, DosError::kFileNotFound);
}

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
  for (std::size_t i = 0; cwd != nullptr && i < impl_->drives.size(); ++i) {
    const std::string root = RealHostPath(impl_->drives[i].root);
    const std::optional<std::string_view> rest = RestBelow(root, cwd);
    if (!rest) continue;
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
  const std::size_t previous = impl_->current;
  impl_->current = *drive;
  if (impl_->FollowOnHost() == DosError::kNone) return DosError::kNone;
  // The drive's current directory has gone: DOS falls back to its root.
  std::vector<Component> kept = std::move(impl_->drives[*drive].current);
  impl_->drives[*drive].current.clear();
  if (impl_->FollowOnHost() == DosError::kNone) return DosError::kNone;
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
  if (located.value.drive == impl_->current) {
    if (::chdir(located.value.host_path.c_str()) != 0) {
      return ErrorFromErrno(errno, DosError::kPathNotFound);
    }
  } else if (::access(located.value.host_path.c_str(), X_OK) != 0) {
    return ErrorFromErrno(errno, DosError::kPathNotFound);
  }
  drive.current = std::move(located.value.components);
  return DosError::kNone;
}

DosError Dos::ChangeDriveAndDir(std::string_view path) {
  const bool has_drive = path.size() >= 2 && path[1] == ':';
  if (has_drive && !impl_->FindDrive(path[0])) return DosError::kInvalidDrive;
  if (const DosError error = ChangeDir(path); error != DosError::kNone) return error;
  return has_drive ? SetCurrentDrive(path[0]) : DosError::kNone;
}

DosResult<std::vector<DosDirEntry>> Dos::FindAll(std::string_view pattern,
                                                 std::uint8_t attribute_mask) const {
  // Split off the last component: the directory part keeps its drive and
  // its leading separator, so that "C:\*.*" searches the root.
  std::size_t split = pattern.size();
  while (split > 0 && !IsSeparator(pattern[split - 1]) && !(split == 2 && pattern[1] == ':')) {
    --split;
  }
  const std::string_view name_pattern = pattern.substr(split);
  std::string dir_path(pattern.substr(0, split));
  if (dir_path.size() > 1 && IsSeparator(dir_path.back()) &&
      !(dir_path.size() == 3 && dir_path[1] == ':')) {
    dir_path.pop_back();
  }
  DosResult<Located> located = impl_->Locate(dir_path, /*exact_names=*/false);
  if (!located.ok()) return {{}, located.error};
  const Located& dir = located.value;
  if (!dir.exists && !dir.components.empty()) return {{}, DosError::kPathNotFound};
  if (!IsHostDirectory(dir.host_path)) return {{}, DosError::kPathNotFound};

  std::vector<DosDirEntry> entries;
  const auto add = [&](const struct stat& st, std::string name) {
    DosDirEntry entry = EntryOf(st, std::move(name));
    if (PassesMask(entry.attribute, attribute_mask)) entries.push_back(std::move(entry));
  };
  if (!dir.components.empty()) {
    struct stat st;
    if (MatchesDosPattern(".", name_pattern) && StatHost(dir.host_path, &st)) add(st, ".");
    const std::string parent =
        impl_->HostPathOf(impl_->drives[dir.drive], dir.components, dir.components.size() - 1);
    if (MatchesDosPattern("..", name_pattern) && StatHost(parent, &st)) add(st, "..");
  }
  const std::optional<std::vector<NamedEntry>> listing = ListDosNames(dir.host_path);
  if (!listing) return {std::move(entries), DosError::kNone};
  std::vector<const NamedEntry*> matching;
  matching.reserve(listing->size());
  for (const NamedEntry& named : *listing) {
    if (MatchesDosPattern(named.dos_name, name_pattern)) matching.push_back(&named);
  }
  const int stat_fd = ::open(dir.host_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

DosResult<DosFile> Dos::Open(std::string_view path, bool write) {
  DosResult<Located> located = impl_->Locate(path, false);
  if (!located.ok()) return {DosFile(), located.error};
  if (!located.value.exists) return {DosFile(), DosError::kFileNotFound};
  return Impl::OpenExisting(located.value.host_path, write);
}

DosResult<DosFile> Dos::Create(std::string_view path) { return CreateCopyOf(path, {}); }

DosResult<DosFile> Dos::CreateCopyOf(std::string_view path, std::string_view model) {
  std::string spelling;
  if (!model.empty()) {
    DosResult<Located> located = impl_->Locate(model, false);
    if (located.ok() && located.value.exists && !located.value.components.empty()) {
      spelling = std::move(located.value.components.back().host);
    }
  }
  DosResult<std::string> host = impl_->LocateForWriting(path, spelling);
  if (!host.ok()) return {DosFile(), host.error};
  DosResult<DosFile> opened =
      impl_->OpenHost(host.value, O_RDWR | O_CREAT | O_TRUNC, DosError::kPathNotFound);
  if (opened.ok()) impl_->NoteEntry(host.value, /*made=*/true);
  return opened;
}

DosError Dos::MoveFile(std::string_view source, std::string_view target) {
  DosResult<Located> from = impl_->Locate(source, false);
  if (!from.ok()) return from.error;
  if (!from.value.exists || from.value.components.empty()) return DosError::kFileNotFound;
  const std::string& from_host = from.value.host_path;
  struct stat st;
  if (::lstat(from_host.c_str(), &st) != 0) return DosError::kFileNotFound;
  // What a copy and an erase would refuse or treat otherwise is not renamed:
  // a read-only file, a link, a file of several names.
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || IsReadOnly(st) ||
      ::access(from_host.c_str(), W_OK) != 0) {
    return DosError::kAccessDenied;
  }
  DosResult<Located> to = impl_->Locate(target, false, from.value.components.back().host);
  if (!to.ok()) return to.error;
  if (const DosError error = to.value.CheckNewName(); error != DosError::kNone) return error;
  if (to.value.components.empty()) return DosError::kAccessDenied;
  if (to.value.exists) return DosError::kFileExists;
  const std::string& to_host = to.value.host_path;
  // A name made meanwhile by another program is never replaced.
  if (::renameat2(AT_FDCWD, from_host.c_str(), AT_FDCWD, to_host.c_str(), RENAME_NOREPLACE) != 0) {
    return errno == EXDEV ? DosError::kNotSameDevice
                          : ErrorFromErrno(errno, DosError::kAccessDenied);
  }
  impl_->NoteEntry(from_host, /*made=*/false);
  impl_->NoteEntry(to_host, /*made=*/true);
  // A copy is written now: so is the moved file's date and time.
  (void)::utimensat(AT_FDCWD, to_host.c_str(), nullptr, 0);
  return DosError::kNone;
}

void Dos::BeginKeepingListings() { ++impl_->keeping_listings; }

void Dos::EndKeepingListings() {
  if (impl_->keeping_listings > 0 && --impl_->keeping_listings == 0) impl_->listings.clear();
}

DosResult<DosFile> Dos::CreateNew(std::string_view path) {
  DosResult<Located> located = impl_->Locate(path, false);
  if (!located.ok()) return {DosFile(), located.error};
  if (const DosError error = located.value.CheckNewName(); error != DosError::kNone) {
    return {DosFile(), error};
  }
  if (located.value.exists || located.value.components.empty()) {
    return {DosFile(), DosError::kFileExists};
  }
  return impl_->OpenHost(located.value.host_path, O_RDWR | O_CREAT | O_EXCL,
                         DosError::kPathNotFound);
}

DosResult<DosFile> Dos::AppendText(std::string_view path) {
  DosResult<std::string> host = impl_->LocateForWriting(path);
  if (!host.ok()) return {DosFile(), host.error};
  return Impl::AppendAt(host.value);
}

DosResult<DosFile> Dos::Impl::AppendAt(const std::string& host) {
  DosResult<DosFile> opened = OpenHost(host, O_RDWR | O_CREAT, DosError::kPathNotFound);
  if (!opened.ok()) return opened;
  const int fd = opened.value.fd_;
  struct stat st;
  if (::fstat(fd, &st) != 0) return {DosFile(), DosError::kAccessDenied};
  const std::int64_t size = st.st_size;
  const std::int64_t start = std::max<std::int64_t>(0, size - kEndMarkWindow);
  char tail[kEndMarkWindow];
  const ssize_t count = ::pread(fd, tail, static_cast<std::size_t>(size - start), start);
  if (count < 0) return {DosFile(), ErrorFromErrno(errno, DosError::kAccessDenied)};
  std::int64_t write_at = size;
  for (ssize_t i = 0; i < count; ++i) {
    if (tail[i] == kCtrlZ) {
      write_at = start + i;
      break;
    }
  }
  if (write_at < size && ::ftruncate(fd, write_at) != 0) {
    return {DosFile(), WriteErrorFromErrno(errno)};
  }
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

DosResult<DosReplacement> Dos::Impl::ReplaceAt(std::string target, bool exists) {
  DosReplacement replacement;
  struct stat st;
  if (exists && StatHost(target, &st)) {
    if (S_ISDIR(st.st_mode) || IsReadOnly(st)) return {DosReplacement(), DosError::kAccessDenied};
    // A symbolic link stays a link: the file it points to is replaced.
    char real[PATH_MAX];
    if (::realpath(target.c_str(), real) != nullptr) target = real;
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
  if (::mkdir(located.value.host_path.c_str(), 0777) != 0) {
    const DosError error = ErrorFromErrno(errno, DosError::kPathNotFound);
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
  for (const Drive& drive : impl_->drives) {
    struct stat current;
    const std::string current_host = impl_->HostPathOf(drive, drive.current, drive.current.size());
    if (StatHost(current_host, &current) && current.st_dev == st.st_dev &&
        current.st_ino == st.st_ino) {
      return DosError::kCurrentDirectory;
    }
  }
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

DosResult<std::string> Dos::HostPath(std::string_view path) const {
  DosResult<ParsedPath> parsed = impl_->Parse(path);
  if (!parsed.ok()) return {std::string(), parsed.error};
  const Drive& drive = impl_->drives[parsed.value.drive];
  std::string host = drive.root;
  bool resolving = true;  // below a component that names nothing, nothing more can exist
  for (Component& component : parsed.value.components) {
    if (component.host.empty()) {
      std::optional<Component> found =
          resolving ? impl_->Resolve(host, component.dos, false) : std::nullopt;
      if (found) {
        component.host = std::move(found->host);
      } else {
        component.host = Cp437ToUtf8(component.dos);
        resolving = false;
      }
    }
    host = JoinHost(host, component.host);
  }
  return {std::move(host), DosError::kNone};
}

DosResult<std::string> Dos::HostSpelledPath(std::string_view path) const {
  DosResult<Located> located = impl_->Locate(path, false);
  if (!located.ok()) return {std::string(), located.error};
  std::string spelled = std::string(1, impl_->drives[located.value.drive].letter) + ":";
  if (located.value.components.empty()) spelled += '\\';
  for (const Component& component : located.value.components) spelled += '\\' + component.host;
  return {std::move(spelled), DosError::kNone};
}

ReplaceProblem Dos::CheckReplace(std::string_view path) {
  DosResult<DosReplacement> replacement = BeginReplace(path);
  if (!replacement.ok()) {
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

ReplaceProblem Dos::CheckReplace(const HostFilePath& path) {
  DosResult<DosReplacement> replacement = BeginReplace(path);
  if (!replacement.ok()) {
    struct stat st;
    if (StatHost(path.path, &st) && IsReadOnly(st)) return ReplaceProblem::kReadOnly;
    return ReplaceProblem::kDirectoryNotWritable;
  }
  return Impl::ReplaceProblemOf(replacement.value);
}

ReplaceProblem Dos::Impl::ReplaceProblemOf(DosReplacement& replacement) {
  const std::string target = replacement.host_target_;
  replacement.Abandon();
  // In a sticky directory only the owner of a file, of the directory, or
  // root may rename over the file.
  const std::string dir = HostDirOf(target);
  struct stat dir_st, file_st;
  const uid_t user = ::geteuid();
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

DosResult<int> Dos::RemoveLeftOverReplacements(const HostFilePath& dir) {
  return Impl::RemoveLeftOversIn(dir.path);
}

DosResult<int> Dos::Impl::RemoveLeftOversIn(const std::string& host_dir) {
  DIR* dir = ::opendir(host_dir.c_str());
  if (dir == nullptr) return {0, ErrorFromErrno(errno, DosError::kPathNotFound)};
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (IsReplacementTemp(entry->d_name)) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  int removed = 0;
  for (const std::string& name : names) {
    const std::string host = JoinHost(host_dir, name);
    const int fd = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    // A file a running writer holds is no left-over; the lock is held until
    // the file is unlinked, so that its writer cannot make it anew meanwhile.
    struct stat st;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNames(host, fd, &st) && S_ISREG(st.st_mode) &&
        ::unlink(host.c_str()) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  return {removed, DosError::kNone};
}

DosResult<HostFilePath> Dos::HostFileOf(std::string_view path) const {
  DosResult<std::string> host = HostPath(path);
  return {HostFilePath{std::move(host.value)}, host.error};
}

HostFilePath Dos::Beside(const HostFilePath& file, std::string_view suffix) {
  return HostFilePath{file.path + Cp437ToUtf8(suffix)};
}

std::optional<HostFilePath> Dos::InStateDirectory(const HostFilePath& file,
                                                  std::string_view suffix) {
  std::string dir;
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  if (state != nullptr && state[0] == '/') {
    dir = JoinHost(state, "vorrand");
  } else if (home != nullptr && home[0] == '/') {
    dir = JoinHost(home, ".local/state/vorrand");
  } else {
    return std::nullopt;
  }
  // The whole path in the name, "/" as "%", keeps the files of different
  // label files apart.
  std::string name = file.path;
  std::replace(name.begin(), name.end(), '/', '%');
  return HostFilePath{JoinHost(dir, name + Cp437ToUtf8(suffix))};
}

DosError Dos::MakeDirectoriesFor(const HostFilePath& file) {
  const std::string& host = file.path;
  for (std::size_t slash = host.find('/', 1); slash != std::string::npos;
       slash = host.find('/', slash + 1)) {
    const std::string dir = host.substr(0, slash);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      return ErrorFromErrno(errno, DosError::kPathNotFound);
    }
  }
  return DosError::kNone;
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
  clock.second = static_cast<std::uint16_t>(std::min(local.tm_sec, 59));
  clock.hundredths = static_cast<std::uint16_t>(now.tv_nsec / 10'000'000);
  return clock;
}

std::int64_t Dos::HostNowNs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 +
         static_cast<std::int64_t>(now.tv_nsec);
}

// ---------------------------------------------------------------------------
// Files named by their host paths

DosResult<DosFile> Dos::Open(const HostFilePath& path, bool write) {
  struct stat st;
  if (::lstat(path.path.c_str(), &st) != 0) {
    return {DosFile(), ErrorFromErrno(errno, DosError::kFileNotFound)};
  }
  return Impl::OpenExisting(path.path, write);
}

DosResult<DosFile> Dos::CreateNew(const HostFilePath& path) {
  return Impl::OpenHost(path.path, O_RDWR | O_CREAT | O_EXCL, DosError::kPathNotFound);
}

DosResult<DosFile> Dos::AppendText(const HostFilePath& path) {
  if (const DosError error = Impl::CheckWritable(path.path, true); error != DosError::kNone) {
    return {DosFile(), error};
  }
  return Impl::AppendAt(path.path);
}

DosResult<DosReplacement> Dos::BeginReplace(const HostFilePath& path) {
  struct stat st;
  return Impl::ReplaceAt(path.path, ::lstat(path.path.c_str(), &st) == 0);
}

DosError Dos::Erase(const HostFilePath& path) {
  struct stat st;
  if (::lstat(path.path.c_str(), &st) != 0) return ErrorFromErrno(errno, DosError::kFileNotFound);
  return Impl::EraseAt(path.path);
}

DosResult<FileFacts> Dos::Facts(const HostFilePath& path) { return Impl::FactsAt(path.path); }

DosResult<HostIdentity> Dos::Identity(const HostFilePath& path) {
  return Impl::IdentityAt(path.path);
}

bool Dos::HostExists(const HostFilePath& path) {
  struct stat st;
  return ::lstat(path.path.c_str(), &st) == 0;
}

bool Dos::HostIsDirectory(const HostFilePath& path) { return IsHostDirectory(path.path); }

std::string Dos::ShownPath(const HostFilePath& path) { return Utf8ToCp437(path.path); }

DosResult<std::string> Dos::DosDirectoryOf(const HostFilePath& dir) const {
  const std::string wanted = NormalizeHostDir(dir.path);
  // The path as written first, so that a drive given as a link holds what
  // lies below the link; then both with their links resolved.
  for (const bool resolved : {false, true}) {
    const std::string path = resolved ? RealHostPath(wanted) : wanted;
    std::optional<std::size_t> best;
    std::string_view best_rest;
    std::string best_root;
    for (std::size_t i = 0; i < impl_->drives.size(); ++i) {
      std::string root = resolved ? RealHostPath(impl_->drives[i].root) : impl_->drives[i].root;
      const std::optional<std::string_view> rest = RestBelow(root, path);
      if (rest && (!best || root.size() > best_root.size())) {
        best = i;
        best_rest = *rest;
        best_root = std::move(root);
      }
    }
    if (!best) continue;
    std::string dos_path = std::string(1, impl_->drives[*best].letter) + ":\\";
    for (const Component& component : ComponentsBelow(best_root, best_rest)) {
      dos_path += component.dos + "\\";
    }
    return {std::move(dos_path), DosError::kNone};
  }
  return {std::string(), DosError::kInvalidDrive};
}

}  // namespace vorrand
