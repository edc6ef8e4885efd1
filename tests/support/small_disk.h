#pragma once
// A tmpfs of a few kilobytes mounted on a directory for one test, so that
// writes into it run out of room. Mounting needs root; a test skips where it
// cannot mount.

#include <string>

namespace vorrand::test {

class SmallDisk {
 public:
  SmallDisk() = default;
  // Unmounts, lazily, so that a file still open does not keep the disk.
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // Mounts a tmpfs of `size_kb` kilobytes on the existing directory
  // `host_dir`. True when mounted; else problem() says why.
  bool Mount(const std::string& host_dir, int size_kb);
  const std::string& problem() const { return problem_; }

 private:
  std::string dir_;
  std::string problem_;
};

}  // namespace vorrand::test
