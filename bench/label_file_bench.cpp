// Times loading, sorting and saving label files of 1,000, 100,000 and
// 1,000,000 records in random order through the program's own functions,
// beside copying the same file with cp (and with cp and sync, since the save
// forces its file to the disk), and prints the memory the run took.
//
//   label_file_bench [records...]     (default: 1000 100000 1000000)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "labels/label_file.h"
#include "labels/label_list.h"
#include "null_screen.h"
#include "platform/dos.h"
#include "platform/screen.h"

namespace {


double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A label file of `count` records of a file area in random order.
void WriteLabelFile(const std::string& host_path, std::size_t count) {
  std::mt19937_64 random(count);
  std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
  std::string buffer;
  for (std::size_t i = 0; i < count; ++i) {
    vorrand::LabelRecord record;
    const std::string path = "C:\\FBB\\FILES\\DIR" + std::to_string(random() % 500) + "\\F" +
                             std::to_string(random() % 100'000'000) + ".ZIP";
    vorrand::SetFieldText(record.path, path);
    vorrand::SetFieldText(record.label, "Label of record " + std::to_string(i));
    record.stamp = static_cast<vorrand::TimeStamp>(random());
    const auto bytes = vorrand::EncodeRecord(record);
    buffer.append(bytes.data(), bytes.size());
    if (buffer.size() >= (1u << 20)) {
      out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      buffer.clear();
    }
  }
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
}

// Runs a command to its end; its time in seconds.
double Run(std::vector<std::string> args) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const double seconds = Seconds(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    std::fprintf(stderr, "%s failed\n", args[0].c_str());
  return seconds;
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
  WriteLabelFile(host_file, count);
  const long file_bytes = static_cast<long>(fs::file_size(host_file));

  // Warm the page cache for both runs alike, then take cp's time, and the
  // time to force the copy to the disk as the save does with its new file.
  Run({"cp", host_file, root + "/warm.SYS"});
  const double cp_seconds = Run({"cp", host_file, root + "/copy.SYS"});
  const double sync_seconds = Run({"sync", root + "/copy.SYS"});
  fs::remove(root + "/warm.SYS");
  fs::remove(root + "/copy.SYS");
  const long baseline = PeakBytes();

  vorrand::Dos dos({vorrand::DriveMapping{'C', root}});
  vorrand::bench::NullScreen screen;
  vorrand::LabelList labels;
  auto start = std::chrono::steady_clock::now();
  vorrand::LoadLabelFile(screen, dos, "C:\\FBB\\", labels);
  const double load_seconds = Seconds(start);
  start = std::chrono::steady_clock::now();
  vorrand::SortLabelList(screen, labels);
  const double sort_seconds = Seconds(start);
  start = std::chrono::steady_clock::now();
  const vorrand::SaveResult saved = vorrand::SaveLabelFile(screen, dos, "C:\\FBB\\", labels);
  const double save_seconds = Seconds(start);
  const double total = load_seconds + sort_seconds + save_seconds;
  const long peak = PeakBytes();
  const long growth = peak - baseline;
  const long limit = 2 * file_bytes + 64 * static_cast<long>(count);
  const double cp_sync_seconds = cp_seconds + sync_seconds;

  std::printf(
      "%9zu records %7.1f MB: load %7.4f s, sort %7.4f s, save %7.4f s, total %7.4f s\n"
      "                           cp %7.4f s (ratio %5.2f), cp + sync %7.4f s (ratio %5.2f)\n"
      "                           memory %9.0f KB above the start (limit %.0f KB)%s\n",
      count, file_bytes / 1e6, load_seconds, sort_seconds, save_seconds, total, cp_seconds,
      total / cp_seconds, cp_sync_seconds, total / cp_sync_seconds, growth / 1e3, limit / 1e3,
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
