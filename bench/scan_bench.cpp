// Prints what a directory scan costs beside the floor of the host, and how
// many bytes one key of the browser writes to the terminal.
//
// Scan: directories of 1,000, 20,000 and 100,000 files, each scanned with a
// label list of 100,000 records (records for every second file of the
// directory, the rest for other directories around it), against a plain
// listing with a stat of every entry of the same directory ("of it search"
// is the DOS layer's directory search alone, the rest is sorting, linking
// and the list). "to the page" is the same scan as the browser makes it,
// until its first page is complete and may be drawn; "page+rest" is that
// scan to its end.
//
// Terminal: the built vorrand (argument 1, else ../vorrand beside this
// program) runs on a sample BBS of 60 files in a pseudo-terminal of 80x25;
// the bytes it writes for one Down that scrolls the page from row 19, and for
// one Up that only moves the bar, are counted.
//
// Usage: scan_bench [path-to-vorrand]

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "browser/dir_list.h"
#include "browser/view_state.h"
#include "dos/dos.h"
#include "labels/label_list.h"
#include "null_screen.h"
#include "screen/screen.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using vorrand::bench::ListAndStat;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string FileName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "A%07d.DAT", number % 10'000'000);
  return name;
}

void Touch(const fs::path& path) { std::ofstream(path, std::ios::binary).put('x'); }

void BenchScans(const fs::path& root) {
  std::printf("Directory scan with 100,000 label records (best of several runs)\n");
  std::printf("%10s %10s %12s %12s %10s %10s %8s %8s\n", "entries", "scan ms", "of it search",
              "to the page", "page+rest", "floor ms", "ratio", "linked");
  for (const int entries : {1'000, 20'000, 100'000}) {
    const std::string dir_name = "AREA" + std::to_string(entries / 1000) + "K";
    const fs::path directory = root / dir_name;
    fs::create_directories(directory);
    for (int i = 0; i < entries; ++i) Touch(directory / FileName(i));

    // 100,000 records: every second file of the directory, and the rest for
    // directories that sort before and after it.
    const std::string area_path = "C:\\" + dir_name + "\\";
    std::vector<std::string> paths;
    for (int i = 0; i < entries; i += 2) paths.push_back(area_path + FileName(i));
    const int others = 100'000 - static_cast<int>(paths.size());
    for (int i = 0; i < others; ++i) {
      paths.push_back((i % 2 == 0 ? "C:\\AAA\\" : "C:\\ZZZ\\") + FileName(i));
    }
    std::sort(paths.begin(), paths.end());
    vorrand::LabelList labels;
    for (const std::string& path : paths) {
      vorrand::LabelRecord record;
      vorrand::SetFieldText(record.path, path);
      vorrand::SetFieldText(record.label, "A label of a benchmark file");
      labels.AppendLoaded(record);
    }
    labels.LabelCursorFirst();

    vorrand::Dos dos(std::vector<vorrand::DriveMapping>{{'C', root.string()}});
    if (dos.ChangeDir(area_path.substr(0, area_path.size() - 1)) != vorrand::DosError::kNone) {
      std::printf("cannot enter %s\n", area_path.c_str());
      return;
    }
    vorrand::bench::NullScreen screen;
    vorrand::ViewState view;
    view.current_path = area_path;
    vorrand::DirList list;

    const int runs = entries >= 100'000 ? 3 : 7;
    double best_scan = 1e18;
    double best_floor = 1e18;
    double best_search = 1e18;
    double best_page = 1e18;
    double best_paged_scan = 1e18;
    std::size_t listed = 0;
    for (int run = 0; run < runs; ++run) {
      Clock::time_point start = Clock::now();
      listed = ListAndStat(directory);
      best_floor = std::min(best_floor, MillisecondsSince(start));
      start = Clock::now();
      const auto found = dos.FindAll("*.*", vorrand::kAttrAll);
      best_search = std::min(best_search, MillisecondsSince(start));
      if (!found.ok()) std::printf("  the search failed\n");
      start = Clock::now();
      vorrand::ScanDirectory(screen, dos, labels, view, list);
      best_scan = std::min(best_scan, MillisecondsSince(start));
      start = Clock::now();
      vorrand::ScanDirectory(screen, dos, labels, view, list,
                             [&] { best_page = std::min(best_page, MillisecondsSince(start)); });
      best_paged_scan = std::min(best_paged_scan, MillisecondsSince(start));
    }
    int linked = 0;
    std::size_t scanned = 0;
    for (vorrand::DirEntry* entry = list.FirstEntry(); entry != nullptr; entry = entry->next) {
      ++scanned;
      linked += entry->label != nullptr ? 1 : 0;
    }
    std::printf("%10zu %10.2f %12.2f %12.2f %10.2f %10.2f %8.2f %8d\n", scanned, best_scan,
                best_search, best_page, best_paged_scan, best_floor, best_scan / best_floor,
                linked);
    if (listed != scanned) std::printf("  (the floor listed %zu entries)\n", listed);
    list.FreeDirectoryList();
    fs::remove_all(directory);
  }
}

// ---- Bytes written to the terminal ---------------------------------------

void WriteText(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

void MakeSampleBbs(const fs::path& root) {
  std::string init = "FBB5.15 sample\r\n# comment\r\n";
  for (int line = 1; line <= 29; ++line) {
    std::string value = std::to_string(line);
    if (line == 1) value = "F6XYZ.FRPA.FRA.EU";
    if (line == 5) value = "C:\\FBB\\SYSTEM\\";
    if (line == 9) value = "C:\\FILES\\";
    if (line == 14) value = "C:\\FBB\\MAIL\\MAIL.IN";
    init += value + "\r\n";
  }
  WriteText(root / "FBB" / "INIT.SRV", init);
  vorrand::LabelRecord record;
  vorrand::SetFieldText(record.path, "C:\\FILES\\A0000001.DAT");
  vorrand::SetFieldText(record.label, "The one labelled file");
  const auto bytes = vorrand::EncodeRecord(record);
  WriteText(root / "FBB" / "SYSTEM" / "YAPPLBL.SYS", std::string(bytes.begin(), bytes.end()));
  fs::create_directories(root / "FBB" / "MAIL");
  fs::create_directories(root / "FILES");
  for (int i = 0; i < 60; ++i) Touch(root / "FILES" / FileName(i));
}

// Reads what the child writes until it has been quiet for `quiet_ms`.
std::size_t Drain(int fd, int quiet_ms) {
  std::size_t total = 0;
  char buffer[65536];
  const Clock::time_point limit = Clock::now() + std::chrono::seconds(15);
  while (Clock::now() < limit) {
    pollfd poller{fd, POLLIN, 0};
    if (poll(&poller, 1, quiet_ms) <= 0) break;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    total += static_cast<std::size_t>(got);
  }
  return total;
}

void Send(int fd, std::string_view bytes) {
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::perror("write");
  }
}

void BenchKeyBytes(const fs::path& root, const std::string& binary) {
  std::printf("\nBytes written to the terminal for one key (80x25, xterm-256color)\n");
  if (!fs::exists(binary)) {
    std::printf("  %s not found: not measured\n", binary.c_str());
    return;
  }
  const fs::path bbs = root / "BBS";
  MakeSampleBbs(bbs);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int fd = -1;
  const pid_t child = forkpty(&fd, nullptr, nullptr, &size);
  if (child < 0) {
    std::perror("forkpty");
    return;
  }
  if (child == 0) {
    if (chdir(bbs.c_str()) != 0) _exit(127);
    setenv("FBB", "C:\\FBB", 1);
    setenv("VORRAND_DRIVES", ("C=" + bbs.string()).c_str(), 1);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::size_t start = Drain(fd, 500);
  std::string downs;
  for (int i = 0; i < 18; ++i) downs += "\x1b[B";
  Send(fd, downs);  // the bar to row 19
  Drain(fd, 300);
  Send(fd, "\x1b[B");
  const std::size_t scroll = Drain(fd, 300);
  Send(fd, "\x1b[A");
  const std::size_t move = Drain(fd, 300);
  Send(fd, "\x1b[21~");  // F10
  Drain(fd, 300);
  int status = 0;
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGTERM);
    waitpid(child, &status, 0);
  }
  close(fd);
  std::printf("  start-up screen           %6zu bytes\n", start);
  std::printf("  Down on row 19 (scroll)   %6zu bytes (target at most 2048)\n", scroll);
  std::printf("  Up inside the page (bar)  %6zu bytes\n", move);
}

}  // namespace

int main(int argc, char** argv) {
  std::string binary;
  if (argc > 1) {
    binary = argv[1];
  } else {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    binary = (self.parent_path().parent_path() / "vorrand").string();
  }
  std::string pattern = (fs::temp_directory_path() / "vorrand-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path root = pattern;
  BenchScans(root);
  BenchKeyBytes(root, binary);
  std::error_code error;
  fs::remove_all(root, error);
  return 0;
}
