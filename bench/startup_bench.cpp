// Start-up as a whole: the built vorrand runs in a pseudo-terminal of 80x25
// on a BBS over three drives whose file area holds 20,000 files, and the time
// from its start to its complete first screen is set beside floors measured
// in the same run:
//
// - no labels: beside readdir + stat of the file area (in this process), and
//   beside the floor program below with an empty label file;
// - 100,000 and 1,000,000 labels in random order over the three drives (5,000
//   of them for files of the area): beside the floor program, which starts
//   in the same pseudo-terminal, reads the label file in one read, sorts its
//   records (FloorSort in bench_support.h), lists and stats the
//   file area, sorts its names and writes as many bytes as vorrand's first
//   screen took.
//
// Figures are the best of several runs, taken in turns.
//
// Usage: startup_bench [path-to-vorrand] [label counts...]

#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using namespace vorrand::bench;

constexpr int kAreaFiles = 20'000;
constexpr int kAreaLabels = 5'000;
// The first run waits this long for more output; later ones wait for as
// many bytes as it wrote, then this long.
constexpr int kFirstQuietMs = 5'000;
constexpr int kQuietMs = 200;

// The floor program: argv is --floor LABEL-FILE AREA-DIRECTORY PAGE-BYTES.
int RunFloor(char** argv) {
  const std::string bytes = ReadWholeFile(argv[2]);
  const std::string sorted = FloorSort(bytes.data(), bytes.size() / vorrand::kLabelRecordSize);
  if (sorted.size() != bytes.size()) return 1;

  DIR* listing = ::opendir(argv[3]);
  if (listing == nullptr) return 1;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    struct stat entry_facts;
    if (::fstatat(dirfd(listing), entry->d_name, &entry_facts, 0) == 0) {
      names.emplace_back(entry->d_name);
    }
  }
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

struct Setup {
  fs::path root;
  fs::path label_file;
  fs::path area;
  std::vector<std::string> env;
};

Setup MakeSetup(const fs::path& root, std::size_t labels) {
  Setup setup;
  setup.root = root;
  for (const char* drive : {"c", "d", "e"}) fs::create_directories(root / drive);
  MakeBbs(root / "c", labels == 0 ? std::string()
                                  : LabelFileBytes(labels, kAreaLabels, "C:\\FILES\\", kAreaFiles));
  setup.area = root / "c" / "FILES";
  MakeAreaFiles(setup.area, kAreaFiles);
  setup.label_file = root / "c" / "FBB" / "SYSTEM" / "YAPPLBL.SYS";
  setup.env = {"FBB=C:\\FBB", "VORRAND_DRIVES=C=" + (root / "c").string() +
                                  ";D=" + (root / "d").string() + ";E=" + (root / "e").string()};
  return setup;
}

void Bench(const std::string& binary, std::size_t labels) {
  TempDir temp;
  const Setup setup = MakeSetup(temp.path(), labels);
  std::error_code error;
  const std::string self = fs::read_symlink("/proc/self/exe", error).string();
  const int runs = labels >= 1'000'000 ? 4 : 8;
  double best_vorrand = 1e18, best_floor = 1e18, best_scan = 1e18;
  std::size_t screen_bytes = 0;
  // The first round warms the page cache and is not counted.
  for (int run = 0; run <= runs; ++run) {
    const ScreenRun vorrand = RunToFirstScreen({binary}, setup.env, setup.root / "c", "\x1b[21~",
                                               run == 0 ? kFirstQuietMs : kQuietMs, screen_bytes);
    if (run == 0) screen_bytes = vorrand.bytes;
    const ScreenRun floor = RunToFirstScreen({self, "--floor", setup.label_file.string(),
                                              setup.area.string(), std::to_string(screen_bytes)},
                                             {}, setup.root, "", kQuietMs, screen_bytes);
    const Clock::time_point start = Clock::now();
    ListAndStat(setup.area);
    const double scan = MillisecondsSince(start);
    if (std::getenv("BENCH_VERBOSE") != nullptr)
      std::printf("  run %d: %.2f ms (%zu bytes), floor %.2f ms\n", run, vorrand.first_screen_ms,
                  vorrand.bytes, floor.first_screen_ms);
    if (run == 0) continue;
    best_vorrand = std::min(best_vorrand, vorrand.first_screen_ms);
    best_floor = std::min(best_floor, floor.first_screen_ms);
    best_scan = std::min(best_scan, scan);
  }
  if (labels == 0) {
    std::printf(
        "%9s labels  vorrand %8.2f ms  readdir+stat %8.2f ms  ratio %5.2f"
        "  (floor program %8.2f ms, ratio %5.2f)\n",
        "no", best_vorrand, best_scan, best_vorrand / best_scan, best_floor,
        best_vorrand / best_floor);
  } else {
    std::printf(
        "%9zu labels  vorrand %8.2f ms  floor %8.2f ms  ratio %5.2f"
        "  (readdir+stat alone %.2f ms)\n",
        labels, best_vorrand, best_floor, best_vorrand / best_floor, best_scan);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--floor") == 0) return RunFloor(argv);
  const std::string binary = VorrandBinary(argc, argv, 1);
  if (!fs::exists(binary)) {
    std::printf("%s not found\n", binary.c_str());
    return 1;
  }
  std::vector<std::size_t> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(std::strtoull(argv[i], nullptr, 10));
  if (counts.empty()) counts = {0, 100'000, 1'000'000};
  std::printf("Start-up to the complete first screen, file area of %d files, 80x25\n", kAreaFiles);
  for (const std::size_t count : counts) Bench(binary, count);
  return 0;
}
