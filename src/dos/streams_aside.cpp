#include "dos/streams_aside.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vorrand {

namespace {

constexpr off_t kKeptBytes = 64 * 1024;

// An unnamed file in the temporary directory, gone with its last descriptor.
int UnnamedFile() {
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir != '/') dir = "/tmp";
  const int fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = std::string(dir) + "/vorrand-child-XXXXXX";
  const int made = mkostemp(name.data(), O_CLOEXEC);
  if (made >= 0) unlink(name.c_str());
  return made;
}

}  // namespace

StreamsAside::StreamsAside() {
  std::fflush(nullptr);
  const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  capture_ = UnnamedFile();
  if (null_fd < 0 || capture_ < 0) {
    if (null_fd >= 0) close(null_fd);
    if (capture_ >= 0) close(capture_);
    capture_ = -1;
    return;
  }
  for (int fd = 0; fd < 3; ++fd) saved_[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  dup2(null_fd, STDIN_FILENO);
  dup2(capture_, STDOUT_FILENO);
  dup2(capture_, STDERR_FILENO);
  close(null_fd);
}

StreamsAside::~StreamsAside() { (void)Restore(); }

std::string StreamsAside::Restore() {
  if (capture_ < 0) return "";
  std::fflush(nullptr);
  for (int fd = 0; fd < 3; ++fd) {
    // A stream that was closed before is closed again.
    if (saved_[fd] >= 0) {
      dup2(saved_[fd], fd);
      close(saved_[fd]);
      saved_[fd] = -1;
    } else {
      close(fd);
    }
  }
  std::string said;
  struct stat facts {};
  if (fstat(capture_, &facts) == 0) {
    const off_t from = facts.st_size > kKeptBytes ? facts.st_size - kKeptBytes : 0;
    said.resize(static_cast<std::size_t>(facts.st_size - from));
    const ssize_t got = pread(capture_, said.data(), said.size(), from);
    said.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  close(capture_);
  capture_ = -1;
  return said;
}

}  // namespace vorrand
