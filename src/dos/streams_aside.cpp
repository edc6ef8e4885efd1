/*
 * Points descriptors 0 to 2 at /dev/null, keeping duplicates to restore them from.
 */
#include "dos/streams_aside.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace vorrand {

StreamsAside::StreamsAside() {
  // Text still buffered must reach the real streams before their descriptors change.
  std::fflush(nullptr);
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) return;
  for (int fd = 0; fd < 3; ++fd) {
    // Numbered 3 or above, the copy is out of this loop's reach.
    saved_[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    dup2(null_fd, fd);
  }
  close(null_fd);
  aside_ = true;
}

StreamsAside::~StreamsAside() {
  if (!aside_) return;
  for (int fd = 0; fd < 3; ++fd) {
    // A stream that was closed before is closed again.
    if (saved_[fd] >= 0) {
      dup2(saved_[fd], fd);
      close(saved_[fd]);
    } else {
      close(fd);
    }
  }
}

}  // namespace vorrand
