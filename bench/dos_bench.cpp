// Directory search over a large directory: the DOS layer's FindAll beside a
// plain readdir and stat of the same directory, and the cost of naming a new
// file there (the listing that a missed spelling costs) beside a bare readdir.
// Prints its figures, the best of a few rounds.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "dos/dos.h"

namespace {

using vorrand::bench::ListAndStat;

constexpr int kEntries = 20'000;
constexpr int kRounds = 5;

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

std::size_t ReaddirOnly(const std::string& dir) {
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return 0;
  std::size_t count = 0;
  while (::readdir(listing) != nullptr) ++count;
  ::closedir(listing);
  return count;
}

}  // namespace

int main() {
  std::string root = (std::filesystem::temp_directory_path() / "vorrand-bench-XXXXXX").string();
  if (::mkdtemp(root.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = root + "/area";
  ::mkdir(dir.c_str(), 0755);
  for (int i = 0; i < kEntries; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/file%05d.dat", i);
    const int fd = ::open((dir + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }

  vorrand::Dos dos({{'C', root}});
  double find_best = 1e9, plain_best = 1e9, names_best = 1e9, miss_best = 1e9;
  std::size_t found = 0, listed = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    const auto entries = dos.FindAll("C:\\AREA\\*.*", vorrand::kAttrAll);
    find_best = std::min(find_best, MillisecondsSince(start));
    found = entries.value.size();

    start = std::chrono::steady_clock::now();
    listed = ListAndStat(dir);
    plain_best = std::min(plain_best, MillisecondsSince(start));

    start = std::chrono::steady_clock::now();
    if (ReaddirOnly(dir) != listed) return 1;
    names_best = std::min(names_best, MillisecondsSince(start));

    start = std::chrono::steady_clock::now();
    const auto facts = dos.Facts("C:\\AREA\\Nothing.Here");
    miss_best = std::min(miss_best, MillisecondsSince(start));
    if (facts.ok()) return 1;
  }
  std::printf("entries                      %d\n", kEntries);
  std::printf("FindAll *.*                  %8.2f ms (%zu entries)\n", find_best, found);
  std::printf("readdir + stat               %8.2f ms (%zu entries)\n", plain_best, listed);
  std::printf("readdir alone                %8.2f ms\n", names_best);
  std::printf("resolving a missing name     %8.2f ms\n", miss_best);

  std::error_code error;
  std::filesystem::remove_all(root, error);
  return 0;
}
