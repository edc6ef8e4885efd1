// The save of a large label file and the memory a run takes, through the
// built program: vorrand starts in a pseudo-terminal of 80x25 on a BBS whose
// label file holds 1,000,000 (then 5,000,000) records in random order, one
// label is edited (Down, F2, a letter, Enter), and F10 then Y saves. Beside
// the floors measured in the same rounds:
//
// - the save, from the Y to the program's end, beside cp of the label file
//   and sync of the copy (the save forces its file to the disk too);
// - the peak resident memory of the whole run beside the label file's size.
//
// Several builds may be given: each round runs the floor and then each
// build in turn (another first in each round), so that all meet the same load, and the figures are
// the medians of the rounds. The machine's load is printed beside them.
//
// Usage: label_save_bench [path-to-vorrand...] [--records N...]
//        (default: ../vorrand; 1000000 5000000)

#include <sys/resource.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using namespace vorrand::bench;

constexpr int kAreaFiles = 1'000;
constexpr int kAreaLabels = 2'000;

// A program in a pseudo-terminal of 80x25, driven key by key.
class PtySession {
 public:
  PtySession(const std::string& binary, const std::vector<std::string>& env, const fs::path& cwd) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    child_ = ::forkpty(&fd_, nullptr, nullptr, &size);
    if (child_ < 0) {
      std::perror("forkpty");
      std::exit(1);
    }
    if (child_ == 0) {
      if (::chdir(cwd.c_str()) != 0) ::_exit(127);
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("LANG", "C.UTF-8", 1);
      for (const std::string& entry : env) {
        const std::size_t equals = entry.find('=');
        ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
      }
      ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~PtySession() {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Reads until at least `at_least` bytes have come in all and the program
  // then stayed quiet for `quiet_ms`, or it ended; the bytes read in all.
  std::size_t ReadUntilQuiet(int quiet_ms, std::size_t at_least = 0) {
    char buffer[65536];
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(120);
    while (Clock::now() < limit) {
      pollfd poller{fd_, POLLIN, 0};
      const int ready = ::poll(&poller, 1, quiet_ms);
      if (ready == 0 && total_ < at_least) continue;
      if (ready <= 0) break;
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) break;
      total_ += static_cast<std::size_t>(got);
    }
    return total_;
  }

  void Send(std::string_view keys) {
    if (::write(fd_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      std::perror("write");
    }
  }

  // Reads until the program has ended; its peak resident memory in bytes
  // and whether it ended with status 0.
  std::pair<long, bool> WaitForEnd() {
    char buffer[65536];
    for (;;) {
      pollfd poller{fd_, POLLIN, 0};
      if (::poll(&poller, 1, 120'000) <= 0) break;
      if (::read(fd_, buffer, sizeof buffer) <= 0) break;
    }
    int status = 0;
    rusage usage{};
    ::wait4(child_, &status, 0, &usage);
    child_ = -1;
    return {usage.ru_maxrss * 1024L, WIFEXITED(status) && WEXITSTATUS(status) == 0};
  }

 private:
  pid_t child_ = -1;
  int fd_ = -1;
  std::size_t total_ = 0;
};

struct RunFigures {
  double save_ms = 0;
  long peak_bytes = 0;
  bool ok = false;
};

// One run: start, one edit, F10 Y. `screen_bytes` is the first screen's
// size, found by the first run (0: wait for a long quiet instead).
RunFigures EditAndSave(const std::string& binary, const std::vector<std::string>& env,
                       const fs::path& cwd, std::size_t& screen_bytes) {
  PtySession session(binary, env, cwd);
  const std::size_t shown = session.ReadUntilQuiet(screen_bytes == 0 ? 5'000 : 300, screen_bytes);
  if (screen_bytes == 0) screen_bytes = shown;
  session.Send("\x1b[B");  // Down: off ".." onto a file
  session.ReadUntilQuiet(150);
  session.Send("\x1bOQ");  // F2
  session.ReadUntilQuiet(150);
  session.Send("x\r");
  session.ReadUntilQuiet(150);
  session.Send("\x1b[21~");  // F10: the save question
  session.ReadUntilQuiet(300);
  const Clock::time_point start = Clock::now();
  session.Send("Y");
  const auto [peak, ok] = session.WaitForEnd();
  return {MillisecondsSince(start), peak, ok};
}

void Bench(const std::vector<std::string>& binaries, std::size_t records) {
  TempDir temp;
  const fs::path root = temp.path() / "c";
  {
    const std::string bytes = LabelFileBytes(records, kAreaLabels, "C:\\FILES\\", kAreaFiles);
    MakeBbs(root, bytes);
  }
  MakeAreaFiles(root / "FILES", kAreaFiles);
  const fs::path label_file = root / "FBB" / "SYSTEM" / "YAPPLBL.SYS";
  const double file_bytes = static_cast<double>(fs::file_size(label_file));
  const std::vector<std::string> env = {"FBB=C:\\FBB", "VORRAND_DRIVES=C=" + root.string(),
                                        "XDG_STATE_HOME=" + (temp.path() / "state").string()};
  const fs::path copy = temp.path() / "copy.SYS";
  const int rounds = records > 2'000'000 ? 3 : 5;
  std::vector<double> cp_sync_ms;
  std::vector<std::vector<double>> save_ms(binaries.size()), peak(binaries.size());
  std::vector<std::size_t> screen_bytes(binaries.size(), 0);
  bool failed = false;
  const std::string load_before = LoadAverage();
  ::sync();
  for (int round = 0; round < rounds; ++round) {
    fs::remove(copy);
    const double cp = RunMs({"cp", label_file.string(), copy.string()});
    const double sync = RunMs({"sync", copy.string()});
    cp_sync_ms.push_back(cp + sync);
    // Each round starts with another build, so that none always follows
    // the same one.
    for (std::size_t turn = 0; turn < binaries.size(); ++turn) {
      const std::size_t b = (turn + static_cast<std::size_t>(round)) % binaries.size();
      const fs::file_time_type before = fs::last_write_time(label_file);
      const RunFigures run = EditAndSave(binaries[b], env, root, screen_bytes[b]);
      failed = failed || !run.ok || fs::last_write_time(label_file) == before;
      save_ms[b].push_back(run.save_ms);
      peak[b].push_back(static_cast<double>(run.peak_bytes));
    }
  }
  const double floor = Median(cp_sync_ms);
  std::printf("%zu labels, %.1f MB; medians of %d rounds; load %s before, %s after\n", records,
              file_bytes / 1e6, rounds, load_before.c_str(), LoadAverage().c_str());
  std::printf("    cp + sync of the file %8.2f ms\n", floor);
  for (std::size_t b = 0; b < binaries.size(); ++b) {
    const double save = Median(save_ms[b]);
    const double peak_bytes = Median(peak[b]);
    std::printf(
        "    %s\n      save (Y to the end) %8.2f ms  ratio %5.2f   peak memory %7.1f MB  "
        "ratio %5.2f  (%.0f bytes a record)\n",
        binaries[b].c_str(), save, save / floor, peak_bytes / 1e6, peak_bytes / file_bytes,
        peak_bytes / static_cast<double>(records));
  }
  if (failed) std::printf("    A RUN DID NOT SAVE OR DID NOT END WITH STATUS 0\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> binaries;
  std::vector<std::size_t> counts;
  bool in_counts = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--records") == 0) {
      in_counts = true;
    } else if (in_counts) {
      counts.push_back(std::strtoull(argv[i], nullptr, 10));
    } else {
      binaries.push_back(fs::absolute(argv[i]).string());
    }
  }
  if (binaries.empty()) binaries.push_back(VorrandBinary(1, argv, 1));
  if (counts.empty()) counts = {1'000'000, 5'000'000};
  for (const std::string& binary : binaries) {
    if (!fs::exists(binary)) {
      std::printf("%s not found\n", binary.c_str());
      return 1;
    }
  }
  std::printf("Save after one edit (start, Down, F2, a letter, Enter, F10, Y), 80x25\n");
  for (const std::size_t count : counts) Bench(binaries, count);
  return 0;
}
