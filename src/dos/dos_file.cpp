// Open files (DosFile) and files written beside their targets
// (DosReplacement): reads, writes, the DOS text rules, the host's own copy.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_names.h"
#include "dos/host_calls.h"

namespace vorrand {

using namespace host_calls;

namespace {

// The most one call of the kernel's copy takes, and the blocks of a copy
// that goes through this process.
constexpr std::size_t kKernelCopyBytes = std::size_t{1} << 30;
constexpr std::size_t kCopyBlockBytes = std::size_t{1} << 20;

}  // namespace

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

}  // namespace vorrand
