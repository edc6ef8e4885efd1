#pragma once
// An in-memory screen on which the BBS lets go of its mail-import lock while
// the program waits for it: the lock file is removed during a given timed key
// wait, the poll of the lock wait.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "support/memory_screen.h"

namespace vorrand::test {

class ReleasingScreen : public MemoryScreen {
 public:
  // Removes the host file `lock` during the `wait`th ReadKeyWithin.
  ReleasingScreen(std::string lock, int wait) : lock_(std::move(lock)), wait_(wait) {}

  std::optional<Key> ReadKeyWithin(int ms) override {
    const std::optional<Key> key = MemoryScreen::ReadKeyWithin(ms);
    if (++waits_ == wait_) std::filesystem::remove(lock_);
    return key;
  }

 private:
  std::string lock_;
  int wait_;
  int waits_ = 0;
};

}  // namespace vorrand::test
