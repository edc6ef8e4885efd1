// Times loading, sorting and saving label files of 1,000, 100,000 and
// 1,000,000 records in random order, their paths spread over three drives and
// 200 directories, through the program's own functions, each beside its
// floor measured in the same run: the load beside reading the file whole
// into memory (both in this process, and each in a new process as at
// start-up, where neither finds memory used before), the sort beside FloorSort (bench_support.h),
// the save beside copying the file with cp and forcing it to the disk with sync (as the save forces
// its file); and prints the memory the run took.
//
//   label_file_bench [records...]     (default: 1000 100000 1000000)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "dos/dos.h"
#include "labels/label_file.h"
#include "labels/label_list.h"
#include "labels/record_codec.h"
#include "null_screen.h"
#include "screen/screen.h"

namespace {

// YAPPLBL.SYS in C:\FBB\, as FBB 5.15's configuration names it.
vorrand::LabelFileSpec LabelFile() {
  return {vorrand::FileRef::OnDrives("C:\\FBB\\YAPPLBL.SYS"), vorrand::kLabelFileName,
          std::make_shared<vorrand::Fbb515Codec>()};
}

using vorrand::bench::ReadWholeFile;
using vorrand::bench::RunMs;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs `measure` in a new process and gives back the seconds it returns:
// what it takes as at start-up, in memory the process has not used before.
template <typename Measure>
double InNewProcess(Measure measure) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return 0;
  const pid_t child = fork();
  if (child == 0) {
    const double seconds = measure();
    _exit(write(pipe_fds[1], &seconds, sizeof seconds) == sizeof seconds ? 0 : 1);
  }
  double seconds = 0;
  if (read(pipe_fds[0], &seconds, sizeof seconds) != sizeof seconds) seconds = 0;
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  int status = 0;
  waitpid(child, &status, 0);
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Peak resident memory of this process so far, in bytes.
long PeakBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss * 1024L;
}

// One size, run in a child process of its own so that its peak memory is
// its own.
int RunOne(std::size_t count) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "vorrand-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::string root = pattern;
  fs::create_directories(root + "/FBB");
  const std::string host_file = root + "/FBB/YAPPLBL.SYS";
  // Made in a child of its own, so that its memory is not this one's peak.
  if (const pid_t maker = fork(); maker == 0) {
    vorrand::bench::WriteBytes(host_file, vorrand::bench::LabelFileBytes(count));
    _exit(0);
  } else {
    int status = 0;
    waitpid(maker, &status, 0);
  }
  const long file_bytes = static_cast<long>(fs::file_size(host_file));

  // The load as at start-up: each in a new process, beside reading the file
  // whole in a new process; the medians of seven, taken in turns.
  std::vector<double> new_loads, new_reads;
  for (int round = 0; round < 7; ++round) {
    new_loads.push_back(InNewProcess([&] {
      vorrand::Dos dos({vorrand::DriveMapping{'C', root}});
      vorrand::bench::NullScreen screen;
      vorrand::LabelList labels;
      const auto start = std::chrono::steady_clock::now();
      vorrand::LoadLabelFile(screen, dos, LabelFile(), labels);
      return Seconds(start);
    }));
    new_reads.push_back(InNewProcess([&] {
      const auto start = std::chrono::steady_clock::now();
      const std::string bytes = ReadWholeFile(host_file);
      return bytes.size() == static_cast<std::size_t>(file_bytes) ? Seconds(start) : 0.0;
    }));
  }
  const double new_load_seconds = Median(new_loads);
  const double new_read_seconds = Median(new_reads);

  // Warm the page cache for both runs alike, then take cp's time, and the
  // time to force the copy to the disk as the save does with its new file.
  RunMs({"cp", host_file, root + "/warm.SYS"});
  const double cp_seconds = RunMs({"cp", host_file, root + "/copy.SYS"}) / 1000;
  const double sync_seconds = RunMs({"sync", root + "/copy.SYS"}) / 1000;
  fs::remove(root + "/warm.SYS");
  fs::remove(root + "/copy.SYS");
  const long baseline = PeakBytes();

  vorrand::Dos dos({vorrand::DriveMapping{'C', root}});
  vorrand::bench::NullScreen screen;
  vorrand::LabelList labels;
  // Best of three loads and sorts; the last sorted list is saved.
  // The first load takes fresh memory, as at start-up; the later ones reuse
  // what the one before released.
  double load_seconds = 1e18, sort_seconds = 1e18;
  for (int round = 0; round < 3; ++round) {
    auto round_start = std::chrono::steady_clock::now();
    vorrand::LoadLabelFile(screen, dos, LabelFile(), labels);
    load_seconds = std::min(load_seconds, Seconds(round_start));
    round_start = std::chrono::steady_clock::now();
    vorrand::SortLabelList(screen, labels);
    sort_seconds = std::min(sort_seconds, Seconds(round_start));
  }
  auto start = std::chrono::steady_clock::now();
  const vorrand::SaveResult saved = vorrand::SaveLabelFile(screen, dos, LabelFile(), labels);
  const double save_seconds = Seconds(start);
  const double total = load_seconds + sort_seconds + save_seconds;
  const long peak = PeakBytes();
  const long growth = peak - baseline;
  const long limit = 2 * file_bytes + 64 * static_cast<long>(count);
  const double cp_sync_seconds = cp_seconds + sync_seconds;
  // The floors of the load and the sort, best of three, after the memory
  // figure.
  double read_seconds = 1e18, floor_sort_seconds = 1e18;
  for (int round = 0; round < 3; ++round) {
    auto floor_start = std::chrono::steady_clock::now();
    const std::string bytes = ReadWholeFile(host_file);
    read_seconds = std::min(read_seconds, Seconds(floor_start));
    floor_start = std::chrono::steady_clock::now();
    const std::string sorted = vorrand::bench::FloorSort(bytes.data(), count);
    floor_sort_seconds = std::min(floor_sort_seconds, Seconds(floor_start));
    if (sorted.size() != bytes.size() || bytes.size() != static_cast<std::size_t>(file_bytes)) {
      return 1;
    }
  }

  std::printf(
      "%9zu records %7.1f MB: load %7.4f s, sort %7.4f s, save %7.4f s, total %7.4f s\n"
      "      load %7.4f s / read %7.4f s    ratio %5.2f (in this process, best of three)\n"
      "      load %7.4f s / read %7.4f s    ratio %5.2f (each in a new process, as at start-up;"
      " medians of seven)\n"
      "      sort %7.4f s / floor %7.4f s   ratio %5.2f\n"
      "      save %7.4f s / cp + sync %7.4f s ratio %5.2f (cp alone %7.4f s)\n"
      "      memory %9.0f KB above the start (limit %.0f KB)%s\n",
      count, file_bytes / 1e6, load_seconds, sort_seconds, save_seconds, total, load_seconds,
      read_seconds, load_seconds / read_seconds, new_load_seconds, new_read_seconds,
      new_load_seconds / new_read_seconds, sort_seconds, floor_sort_seconds,
      sort_seconds / floor_sort_seconds, save_seconds, cp_sync_seconds,
      save_seconds / cp_sync_seconds, cp_seconds, growth / 1e3, limit / 1e3,
      saved == vorrand::SaveResult::kSaved ? "" : "; SAVE FAILED");
  std::fflush(stdout);
  labels.FreeLabelList();
  std::error_code error;
  fs::remove_all(root, error);
  return saved == vorrand::SaveResult::kSaved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::strtoull(argv[i], nullptr, 10));
  if (counts.empty()) counts = {1'000, 100'000, 1'000'000};
  int failures = 0;
  for (const std::size_t count : counts) {
    const pid_t child = fork();
    if (child == 0) _exit(RunOne(count));
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
  }
  return failures == 0 ? 0 : 1;
}
