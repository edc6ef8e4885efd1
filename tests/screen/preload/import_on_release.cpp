// Loaded into Vorrand with LD_PRELOAD: a BBS that honours the import lock and
// imports the very moment the lock is released. Each time the program
// removes a lock named mail.lck, this, before the removal returns, takes the
// lock itself, appends what mail.in beside it holds to the file named by
// VORRAND_TEST_IMPORTED (what the BBS imported), unlinks mail.in and removes
// its lock again, as LinFBB's daemon does at the end of an import.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using UnlinkFunction = int (*)(const char*);

UnlinkFunction RealUnlink() {
  static const auto real = reinterpret_cast<UnlinkFunction>(dlsym(RTLD_NEXT, "unlink"));
  return real;
}

bool AppendAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written <= 0) return false;
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

void ImportBeside(const std::string& lock) {
  const char* imported = std::getenv("VORRAND_TEST_IMPORTED");
  if (imported == nullptr) return;
  const int held = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (held < 0) return;  // someone else holds it: the BBS waits
  const std::string mail_in = lock.substr(0, lock.size() - std::strlen("mail.lck")) + "mail.in";
  const int in = ::open(mail_in.c_str(), O_RDONLY | O_CLOEXEC);
  if (in >= 0) {
    const int out = ::open(imported, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    char buffer[4096];
    for (ssize_t got; (got = ::read(in, buffer, sizeof buffer)) > 0;) {
      if (out >= 0) AppendAll(out, buffer, static_cast<std::size_t>(got));
    }
    if (out >= 0) ::close(out);
    ::close(in);
    RealUnlink()(mail_in.c_str());
  }
  ::close(held);
  RealUnlink()(lock.c_str());
}

}  // namespace

extern "C" int unlink(const char* path) {
  const int result = RealUnlink()(path);
  const int saved = errno;
  const std::size_t length = std::strlen(path);
  constexpr char kLock[] = "/mail.lck";
  if (result == 0 && length >= sizeof kLock - 1 &&
      std::strcmp(path + length - (sizeof kLock - 1), kLock) == 0) {
    ImportBeside(path);
  }
  errno = saved;
  return result;
}
