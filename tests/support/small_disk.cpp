/*
 * Mounts a size-limited tmpfs over a directory and detaches it in the destructor.
 */
#include "support/small_disk.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorrand::test {

SmallDisk::~SmallDisk() {
  // dir_ is set only after a successful mount, so a failed or unused disk unmounts nothing.
  if (!dir_.empty()) ::umount2(dir_.c_str(), MNT_DETACH);
}

bool SmallDisk::Mount(const std::string& host_dir, int size_kb) {
  if (::geteuid() != 0) {
    problem_ = "mounting a small file system needs root";
    return false;
  }
  const std::string options = "size=" + std::to_string(size_kb) + "k";
  if (::mount("tmpfs", host_dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    problem_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
    return false;
  }
  dir_ = host_dir;
  return true;
}

}  // namespace vorrand::test
