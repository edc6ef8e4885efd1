// Open files (DosFile) and files written beside their targets
// (DosReplacement): reads, writes, the DOS text rules, the host's own copy.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_impl.h"
#include "dos/dos_names.h"
#include "dos/host_calls.h"

namespace vorrand {

using namespace host_calls;

namespace {

// The most one call of the kernel's copy takes, and the blocks of a copy
// that goes through this process.
constexpr std::size_t kKernelCopyBytes = std::size_t{1} << 30;
constexpr std::size_t kCopyBlockBytes = std::size_t{1} << 20;

// The errors with which the kernel refuses its copy for these two files
// (another file system on an older kernel, a file system without it): the
// bytes then go through this process.
bool KernelCopyRefused(int error) {
  return error == ENOSYS || error == EXDEV || error == EINVAL || error == EOPNOTSUPP ||
         error == EPERM || error == ETXTBSY || error == EBADF;
}

// Copies the `length` bytes of `in` at `in_at` to `out` at `out_at`, by the
// kernel's copy where it can, else in blocks; a source that ends sooner
// ends the copy there. *copied gets the bytes copied. A failed read is
// kAccessDenied; a failed write (the kernel's copy failing counts as one)
// is as WriteErrorFromErrno, a write that stores nothing kDiskFull, and
// sets *write_failed.
DosError CopyRegion(int in, off_t in_at, int out, off_t out_at, off_t length, off_t* copied,
                    bool* write_failed) {
  *copied = 0;
  bool kernel_copy = true;
  std::vector<char> buffer;
  while (*copied < length) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<off_t>(length - *copied, kKernelCopyBytes));
    if (kernel_copy) {
      loff_t from = in_at + *copied;
      loff_t to = out_at + *copied;
      const ssize_t count = ::copy_file_range(in, &from, out, &to, want, 0);
      if (count > 0) {
        *copied += count;
        continue;
      }
      if (count == 0) return DosError::kNone;
      if (errno == EINTR) continue;
      if (!KernelCopyRefused(errno)) {
        *write_failed = true;
        return WriteErrorFromErrno(errno);
      }
      kernel_copy = false;
    }
    buffer.resize(kCopyBlockBytes);
    const ssize_t got = ::pread(in, buffer.data(), std::min(want, buffer.size()), in_at + *copied);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return DosError::kAccessDenied;
    if (got == 0) return DosError::kNone;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::pwrite(out, buffer.data() + done, static_cast<std::size_t>(got - done),
                                   out_at + *copied + done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) *write_failed = true;
      if (put < 0) return WriteErrorFromErrno(errno);
      if (put == 0) return DosError::kDiskFull;
      done += put;
    }
    *copied += got;
  }
  return DosError::kNone;
}

// The rest of `in` (from its position) copied to `out` at its position by
// its data regions alone, when `in` is a regular file with holes (fewer
// blocks on the disk than its size takes) and the copy lands at or past
// the end of `out`, where what is not written reads as zeros: the holes
// stay holes, as cp keeps them, and no zero that was not read is written.
// Both positions end past the copy. Errors as CopyRegion's, *write_failed
// as there; nullopt, with nothing written, where this does not apply or
// the file system cannot tell data from holes.
std::optional<DosError> CopyDataRegions(int in, int out, bool* write_failed) {
  struct stat in_st, out_st;
  if (::fstat(in, &in_st) != 0 || !S_ISREG(in_st.st_mode)) return std::nullopt;
  if (static_cast<off_t>(in_st.st_blocks) * 512 >= in_st.st_size) return std::nullopt;
  if (::fstat(out, &out_st) != 0 || !S_ISREG(out_st.st_mode)) return std::nullopt;
  const off_t start = ::lseek(in, 0, SEEK_CUR);
  const off_t out_start = ::lseek(out, 0, SEEK_CUR);
  if (start < 0 || out_start < out_st.st_size) return std::nullopt;
  off_t end = std::max(start, static_cast<off_t>(in_st.st_size));
  for (off_t at = start; at < end;) {
    const off_t data = ::lseek(in, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // holes to the end
    if (data < 0) {
      if (at == start) return std::nullopt;
      return DosError::kAccessDenied;
    }
    if (data >= end) break;
    off_t hole = ::lseek(in, data, SEEK_HOLE);
    if (hole < 0 || hole > end) hole = end;
    off_t copied = 0;
    const DosError error =
        CopyRegion(in, data, out, out_start + (data - start), hole - data, &copied, write_failed);
    if (error != DosError::kNone) return error;
    if (copied < hole - data) {  // the source ended sooner
      end = data + copied;
      break;
    }
    at = hole;
  }
  const off_t out_end = out_start + (end - start);
  if (out_end > out_st.st_size && ::ftruncate(out, out_end) != 0) {
    *write_failed = true;
    return WriteErrorFromErrno(errno);
  }
  if (::lseek(in, end, SEEK_SET) < 0 || ::lseek(out, out_end, SEEK_SET) < 0) {
    return DosError::kAccessDenied;
  }
  return DosError::kNone;
}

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
  bool write_failed = false;
  if (const std::optional<DosError> sparse = CopyDataRegions(source.fd_, fd_, &write_failed)) {
    if (write_failed && write_error_ == DosError::kNone) write_error_ = *sparse;
    return *sparse;
  }
  // The kernel copies without the data passing through this process; where
  // it cannot (another file system on an older kernel, a file system without
  // it), blocks are read and written. It may also report nothing copied for
  // files whose size it does not know: then the blocks go on.
  bool kernel_copy = true;
  bool kernel_copied = false;
  while (kernel_copy) {
    const ssize_t count = ::copy_file_range(source.fd_, nullptr, fd_, nullptr, kKernelCopyBytes, 0);
    if (count > 0) {
      kernel_copied = true;
      continue;
    }
    // Nothing more after bytes copied: the end of the source.
    if (count == 0 && kernel_copied) return DosError::kNone;
    if (count == 0) break;
    if (errno == EINTR) continue;
    if (KernelCopyRefused(errno)) {
      kernel_copy = false;
      break;
    }
    error = WriteErrorFromErrno(errno);
    if (write_error_ == DosError::kNone) write_error_ = error;
    return error;
  }
  // Not zeroed: only what is read into it is ever written.
  const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kCopyBlockBytes);
  while (true) {
    const DosResult<std::size_t> got = source.Read(std::span<char>(buffer.get(), kCopyBlockBytes));
    if (!got.ok()) return DosError::kAccessDenied;
    if (got.value == 0) return DosError::kNone;
    error = Write(std::string_view(buffer.get(), got.value));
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
// The two files of a copy

// Each path is located once: the source's host name, as located, is the
// model of the target's spelling, and the target's identity comes from the
// stat that checks it may be written, so that it is compared with the
// source's just before it would be emptied.
DosResult<Dos::CopyFiles> Dos::OpenCopy(std::string_view source, std::string_view target) {
  CopyFiles files;
  DosResult<Located> from = impl_->Locate(source, false);
  if (!from.ok()) return {std::move(files), from.error};
  if (!from.value.exists) return {std::move(files), DosError::kFileNotFound};
  DosResult<DosFile> opened = Impl::OpenExisting(from.value.host_path, /*write=*/true);
  if (!opened.ok()) return {std::move(files), opened.error};
  files.source = std::move(opened.value);
  const DosResult<HostIdentity> source_id = files.source.Identity();
  if (!source_id.ok()) return {std::move(files), source_id.error};

  Impl::NameModel model;
  if (!from.value.components.empty()) {
    Component& name = from.value.components.back();
    model = {std::move(name.host), std::move(name.dos)};
  }
  DosResult<Located> to = impl_->Locate(target, false, model);
  if (!to.ok()) return {std::move(files), to.error};
  if (const DosError error = to.value.CheckNewName(); error != DosError::kNone) {
    return {std::move(files), error};
  }
  if (to.value.components.empty()) return {std::move(files), DosError::kAccessDenied};
  const std::string& host = to.value.host_path;
  if (to.value.exists) {
    struct stat st;
    // A name that no longer stats is left to the open to report.
    if (StatHost(host, &st)) {
      if (IdentityOf(st) == source_id.value) {
        files.same_file = true;
        return {std::move(files), DosError::kAccessDenied};
      }
      if (!S_ISREG(st.st_mode) || IsReadOnly(st))
        return {std::move(files), DosError::kAccessDenied};
    }
  }
  opened = Impl::OpenHost(host, O_RDWR | O_CREAT | O_TRUNC, DosError::kPathNotFound);
  if (!opened.ok()) return {std::move(files), opened.error};
  impl_->NoteEntry(host, /*made=*/true);
  files.target = std::move(opened.value);
  return {std::move(files), DosError::kNone};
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
