// The first screen over a file area of 20,000 files with the program held to
// 1, 2 and 4 CPUs (as taskset holds it), beside the floor on as many: the
// area listed with readdir and given to stat on as many threads as CPUs, in
// a process held to the same CPUs. The built vorrand runs in a pseudo-
// terminal of 80x25 on a BBS without labels, from its start to its complete
// first screen. Several builds may be given: each round runs the floor and
// then each build in turn (another first in each round), so that all meet the same load, and the
// figures are the medians of the rounds. The machine's load is printed beside them.
//
// Also printed, for each CPU count: the floor program, which starts in the
// same pseudo-terminal on the same CPUs, lists and stats the area on as many
// threads, sorts the names and writes as many bytes as vorrand's first
// screen took.
//
// Usage: first_screen_bench [path-to-vorrand...]   (default: ../vorrand)

#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using namespace vorrand::bench;

constexpr int kAreaFiles = 20'000;
constexpr int kRounds = 9;
constexpr int kFirstQuietMs = 3'000;
constexpr int kQuietMs = 150;
constexpr unsigned kCpuCounts[] = {1, 2, 4};

// The floor program: argv is --floor THREADS AREA-DIRECTORY PAGE-BYTES.
int RunFloor(char** argv) {
  const unsigned threads = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  DIR* listing = ::opendir(argv[3]);
  if (listing == nullptr) return 1;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
  const int dir_fd = dirfd(listing);
  const auto stat_share = [&](unsigned share) {
    const std::size_t per = (names.size() + threads - 1) / threads;
    const std::size_t end = std::min(names.size(), (share + 1) * per);
    for (std::size_t i = share * per; i < end; ++i) {
      struct stat facts;
      if (::fstatat(dir_fd, names[i].c_str(), &facts, 0) != 0) names[i].clear();
    }
  };
  std::vector<std::thread> helpers;
  for (unsigned share = 1; share < threads; ++share) helpers.emplace_back(stat_share, share);
  stat_share(0);
  for (std::thread& helper : helpers) helper.join();
  ::closedir(listing);
  std::sort(names.begin(), names.end());
  std::string page;
  const std::size_t page_bytes = std::strtoull(argv[4], nullptr, 10);
  for (std::size_t i = 0; page.size() < page_bytes; ++i) {
    page += i < names.size() ? names[i] : std::string("-");
    page += ' ';
  }
  page.resize(page_bytes);
  return ::write(1, page.data(), page.size()) == static_cast<ssize_t>(page.size()) ? 0 : 1;
}

// readdir + stat of `area` on `threads` threads in a child process held to
// `cpus`: its time in ms.
double PinnedFloorMs(const fs::path& area, unsigned threads, const std::vector<int>& cpus) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return 0;
  const pid_t child = ::fork();
  if (child == 0) {
    PinTo(cpus);
    const Clock::time_point start = Clock::now();
    const std::size_t count = ListAndStatOnThreads(area, threads);
    const double ms = count > 0 ? MillisecondsSince(start) : 0.0;
    ::_exit(::write(pipe_fds[1], &ms, sizeof ms) == sizeof ms ? 0 : 1);
  }
  double ms = 0;
  if (::read(pipe_fds[0], &ms, sizeof ms) != sizeof ms) ms = 0;
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--floor") == 0) return RunFloor(argv);
  std::vector<std::string> binaries;
  for (int i = 1; i < argc; ++i) binaries.push_back(fs::absolute(argv[i]).string());
  if (binaries.empty()) binaries.push_back(VorrandBinary(argc, argv, 1));
  for (const std::string& binary : binaries) {
    if (!fs::exists(binary)) {
      std::printf("%s not found\n", binary.c_str());
      return 1;
    }
  }
  const std::vector<int> allowed = AllowedCpus();
  TempDir temp;
  const fs::path root = temp.path() / "c";
  MakeBbs(root, std::string());
  const fs::path area = root / "FILES";
  MakeAreaFiles(area, kAreaFiles);
  const std::vector<std::string> env = {"FBB=C:\\FBB", "VORRAND_DRIVES=C=" + root.string(),
                                        "XDG_STATE_HOME=" + (temp.path() / "state").string()};
  std::error_code error;
  const std::string self = fs::read_symlink("/proc/self/exe", error).string();

  std::printf("First screen, file area of %d files, no labels, 80x25; medians of %d rounds\n",
              kAreaFiles, kRounds);
  std::printf("load before: %s\n", LoadAverage().c_str());
  for (const unsigned cpu_count : kCpuCounts) {
    if (allowed.size() < cpu_count) {
      std::printf("%u CPUs: only %zu allowed, not measured\n", cpu_count, allowed.size());
      continue;
    }
    // The last CPUs of those allowed.
    const std::vector<int> cpus(allowed.end() - cpu_count, allowed.end());
    std::vector<std::size_t> screen_bytes(binaries.size(), 0);
    std::vector<std::vector<double>> vorrand_ms(binaries.size());
    std::vector<double> floor_ms, floor_program_ms;
    // Round 0 warms the caches and finds each build's screen bytes.
    for (int round = 0; round <= kRounds; ++round) {
      const double floor = PinnedFloorMs(area, cpu_count, cpus);
      const ScreenRun floor_program =
          RunToFirstScreen({self, "--floor", std::to_string(cpu_count), area.string(),
                            std::to_string(screen_bytes[0] == 0 ? 4000 : screen_bytes[0])},
                           {}, temp.path(), "", kQuietMs, screen_bytes[0], cpus);
      // Each round starts with another build, so that none always follows
      // the same one.
      for (std::size_t turn = 0; turn < binaries.size(); ++turn) {
        const std::size_t b = (turn + static_cast<std::size_t>(round)) % binaries.size();
        const ScreenRun run =
            RunToFirstScreen({binaries[b]}, env, root, "\x1b[21~",
                             round == 0 ? kFirstQuietMs : kQuietMs, screen_bytes[b], cpus);
        if (round == 0) {
          screen_bytes[b] = run.bytes;
        } else {
          vorrand_ms[b].push_back(run.first_screen_ms);
        }
      }
      if (round == 0) continue;
      floor_ms.push_back(floor);
      floor_program_ms.push_back(floor_program.first_screen_ms);
    }
    const double floor = Median(floor_ms);
    const double floor_program = Median(floor_program_ms);
    std::printf("%u CPU%s (%d", cpu_count, cpu_count == 1 ? " " : "s", cpus.front());
    for (std::size_t i = 1; i < cpus.size(); ++i) std::printf(",%d", cpus[i]);
    std::printf("): readdir+stat on %u thread%s %7.2f ms   floor program %7.2f ms\n", cpu_count,
                cpu_count == 1 ? "" : "s", floor, floor_program);
    for (std::size_t b = 0; b < binaries.size(); ++b) {
      const double ms = Median(vorrand_ms[b]);
      std::printf("    %-50s %7.2f ms  ratio %5.2f  (to the floor program %5.2f, %zu bytes)\n",
                  binaries[b].c_str(), ms, ms / floor, ms / floor_program, screen_bytes[b]);
    }
    std::fflush(stdout);
  }
  std::printf("load after: %s\n", LoadAverage().c_str());
  return 0;
}
