#pragma once
// What the benchmarks share: a clock, temporary trees, realistic label files
// (paths over several drives and directories, in random order), directories
// of many files, a sample BBS, and running a program in a pseudo-terminal of
// 80x25 up to the moment its screen is complete. Each benchmark prints its
// figures beside a floor measured in the same run.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "labels/label_file.h"

namespace vorrand::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The median of `values` (the upper one of the middle two for an even count).
inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The load averages of the machine as /proc/loadavg gives them ("7.46 4.73
// 1.98"): printed beside figures taken on a shared machine.
inline std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// The CPUs this process may run on, in ascending order.
inline std::vector<int> AllowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

// Limits the calling thread (and what it starts or execs later) to `cpus`,
// as taskset does; nothing when `cpus` is empty.
inline void PinTo(const std::vector<int>& cpus) {
  if (cpus.empty()) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const int cpu : cpus) CPU_SET(cpu, &set);
  if (::sched_setaffinity(0, sizeof set, &set) != 0) std::perror("sched_setaffinity");
}

// Runs a command to its end; its time in ms.
inline double RunMs(std::vector<std::string> args) {
  const Clock::time_point start = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  const double ms = MillisecondsSince(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", args[0].c_str());
  }
  return ms;
}

// A new temporary directory, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vorrand-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// An 8.3 name of `number`, as a file area holds them: "A0001234.DAT".
inline std::string AreaFileName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "A%07d.DAT", number % 10'000'000);
  return name;
}

// Makes `count` one-byte files AreaFileName(0..count-1) in `directory`.
inline void MakeAreaFiles(const fs::path& directory, int count) {
  fs::create_directories(directory);
  for (int i = 0; i < count; ++i) {
    const int fd =
        ::open((directory / AreaFileName(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
      if (::write(fd, "x", 1) != 1) std::perror("write");
      ::close(fd);
    }
  }
}

// A random label path as a BBS spread over several drives holds them:
// drive C, D or E, one of 200 directories two levels deep, an 8.3 name.
inline std::string RandomLabelPath(std::mt19937_64& random) {
  static const char* const kTops[] = {"FILES", "YAPP", "UPLOAD", "ARCHIVE", "HAM"};
  const char drive = static_cast<char>('C' + random() % 3);
  char path[80];
  std::snprintf(path, sizeof path, "%c:\\%s\\DIR%02u\\F%07u.%s", drive, kTops[random() % 5],
                static_cast<unsigned>(random() % 40), static_cast<unsigned>(random() % 10'000'000),
                random() % 2 == 0 ? "ZIP" : "TXT");
  return path;
}

// A label file of `count` records in random order: `area_labels` of them for
// files AreaFileName(i) of `area_path` (a DOS directory path ending in a
// backslash, files 0 .. area_files-1), the rest RandomLabelPath, about one in
// fifty of those given twice.
inline std::string LabelFileBytes(std::size_t count, std::size_t area_labels = 0,
                                  const std::string& area_path = "", int area_files = 1) {
  std::mt19937_64 random(count * 7919 + area_labels);
  std::vector<std::string> paths;
  paths.reserve(count);
  for (std::size_t i = 0; i < area_labels && paths.size() < count; ++i) {
    paths.push_back(area_path + AreaFileName(static_cast<int>(random() % area_files)));
  }
  while (paths.size() < count) {
    paths.push_back(RandomLabelPath(random));
    if (random() % 50 == 0 && paths.size() < count) paths.push_back(paths.back());
  }
  std::shuffle(paths.begin(), paths.end(), random);
  std::string bytes;
  bytes.reserve(count * kLabelRecordSize);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    LabelRecord record;
    SetFieldText(record.path, paths[i]);
    SetFieldText(record.label, "Label of record " + std::to_string(i));
    record.stamp = static_cast<TimeStamp>(random());
    const auto encoded = EncodeRecord(record);
    bytes.append(encoded.data(), encoded.size());
  }
  return bytes;
}

// The floor of a directory scan: every entry listed with readdir and given
// to stat. The count of entries.
inline std::size_t ListAndStat(const fs::path& directory) {
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return 0;
  std::size_t count = 0;
  while (const dirent* entry = ::readdir(listing)) {
    struct stat facts;
    if (::fstatat(dirfd(listing), entry->d_name, &facts, 0) == 0) ++count;
  }
  ::closedir(listing);
  return count;
}

// The floor of a directory scan on `threads` threads: the entries listed
// with readdir, then given to stat in `threads` equal shares side by side
// (the threads are started and joined within the time). The count of
// entries.
inline std::size_t ListAndStatOnThreads(const fs::path& directory, unsigned threads) {
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return 0;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
  const int dir_fd = dirfd(listing);
  std::vector<std::size_t> counts(std::max(1u, threads), 0);
  const auto stat_share = [&](unsigned share) {
    const std::size_t per = (names.size() + counts.size() - 1) / counts.size();
    const std::size_t end = std::min(names.size(), (share + 1) * per);
    for (std::size_t i = share * per; i < end; ++i) {
      struct stat facts;
      if (::fstatat(dir_fd, names[i].c_str(), &facts, 0) == 0) ++counts[share];
    }
  };
  std::vector<std::thread> helpers;
  for (unsigned share = 1; share < counts.size(); ++share) helpers.emplace_back(stat_share, share);
  stat_share(0);
  for (std::thread& helper : helpers) helper.join();
  ::closedir(listing);
  std::size_t count = 0;
  for (const std::size_t share_count : counts) count += share_count;
  return count;
}

// The floor of the label sort: the `count` records at `records` put in
// ascending order of their 80 path bytes, equal paths by position, into a
// new buffer. The order comes from std::sort of keys holding the first 32
// path bytes inline as four numbers that order as the bytes do (the rest of
// the path is compared in the records only when those are equal); then each
// record is copied to its place.
inline std::string FloorSort(const char* records, std::size_t count) {
  struct Key {
    std::uint64_t words[4];
    std::uint32_t index;
  };
  std::vector<Key> keys(count);
  for (std::size_t i = 0; i < count; ++i) {
    for (int w = 0; w < 4; ++w) {
      std::uint64_t word;
      std::memcpy(&word, records + i * kLabelRecordSize + 8 * w, 8);
      keys[i].words[w] = __builtin_bswap64(word);
    }
    keys[i].index = static_cast<std::uint32_t>(i);
  }
  std::sort(keys.begin(), keys.end(), [records](const Key& a, const Key& b) {
    for (int w = 0; w < 4; ++w) {
      if (a.words[w] != b.words[w]) return a.words[w] < b.words[w];
    }
    const int less = std::memcmp(records + a.index * kLabelRecordSize + 32,
                                 records + b.index * kLabelRecordSize + 32, kPathFieldSize - 32);
    return less != 0 ? less < 0 : a.index < b.index;
  });
  std::string sorted(count * kLabelRecordSize, '\0');
  for (std::size_t i = 0; i < count; ++i) {
    std::memcpy(sorted.data() + i * kLabelRecordSize, records + keys[i].index * kLabelRecordSize,
                kLabelRecordSize);
  }
  return sorted;
}

// Reads the whole file `path` with one open and as few reads as it takes:
// the floor of loading it.
inline std::string ReadWholeFile(const fs::path& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat facts;
  if (fd < 0 || ::fstat(fd, &facts) != 0) return bytes;
  bytes.resize(static_cast<std::size_t>(facts.st_size));
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  bytes.resize(filled);
  return bytes;
}

// INIT.SRV of a sample BBS: label directory C:\FBB\SYSTEM\, file area
// `file_area`, mail-import file C:\FBB\MAIL\MAIL.IN.
inline std::string InitSrv(const std::string& file_area) {
  std::string init = "FBB5.15 sample\r\n# comment\r\n";
  for (int line = 1; line <= 29; ++line) {
    std::string value = std::to_string(line);
    if (line == 1) value = "F6XYZ.FRPA.FRA.EU";
    if (line == 5) value = "C:\\FBB\\SYSTEM\\";
    if (line == 9) value = file_area;
    if (line == 14) value = "C:\\FBB\\MAIL\\MAIL.IN";
    init += value + "\r\n";
  }
  return init;
}

// Makes the BBS of a drive C at `root`: INIT.SRV for the file area
// C:\FILES\ and the label file `label_bytes`.
inline void MakeBbs(const fs::path& root, const std::string& label_bytes) {
  WriteBytes(root / "FBB" / "INIT.SRV", InitSrv("C:\\FILES\\"));
  WriteBytes(root / "FBB" / "SYSTEM" / "YAPPLBL.SYS", label_bytes);
  fs::create_directories(root / "FBB" / "MAIL");
  fs::create_directories(root / "FILES");
}

// A program run in a pseudo-terminal of 80x25.
struct ScreenRun {
  double first_screen_ms = 0;  // from the start to the last byte before a quiet spell
  std::size_t bytes = 0;       // written up to then
};

// Starts `argv` in a pseudo-terminal with `env` added to the environment
// and `cwd` as its directory, reads what it writes until it has written at
// least `screen_bytes` and then been quiet for `quiet_ms` (or has ended),
// then sends `quit_keys` and ends it. A first run with a long `quiet_ms`
// finds the bytes of a program's first screen; later runs wait for that many.
// With `cpus` the program may run only on those CPUs (PinTo).
inline ScreenRun RunToFirstScreen(const std::vector<std::string>& argv,
                                  const std::vector<std::string>& env, const fs::path& cwd,
                                  const std::string& quit_keys, int quiet_ms,
                                  std::size_t screen_bytes = 0, const std::vector<int>& cpus = {}) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int fd = -1;
  const Clock::time_point start = Clock::now();
  const pid_t child = ::forkpty(&fd, nullptr, nullptr, &size);
  if (child < 0) {
    std::perror("forkpty");
    std::exit(1);
  }
  if (child == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    PinTo(cpus);
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    for (const std::string& entry : env) {
      const std::size_t equals = entry.find('=');
      ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ScreenRun run;
  char buffer[65536];
  const Clock::time_point limit = start + std::chrono::seconds(60);
  while (Clock::now() < limit) {
    pollfd poller{fd, POLLIN, 0};
    const int ready = ::poll(&poller, 1, quiet_ms);
    if (ready == 0 && run.bytes < screen_bytes) continue;
    if (ready <= 0) break;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    run.bytes += static_cast<std::size_t>(got);
    run.first_screen_ms = MillisecondsSince(start);
  }
  if (!quit_keys.empty() && ::write(fd, quit_keys.data(), quit_keys.size()) < 0) {
    std::perror("write");
  }
  // Drain what the quit sequence writes, then make sure the child is gone.
  for (int i = 0; i < 50; ++i) {
    pollfd poller{fd, POLLIN, 0};
    if (::poll(&poller, 1, 100) <= 0) break;
    if (::read(fd, buffer, sizeof buffer) <= 0) break;
  }
  int status = 0;
  if (::waitpid(child, &status, WNOHANG) == 0) {
    ::kill(child, SIGTERM);
    ::waitpid(child, &status, 0);
  }
  ::close(fd);
  return run;
}

// The built vorrand: argument `index` when given, else ../vorrand beside
// this program.
inline std::string VorrandBinary(int argc, char** argv, int index) {
  if (argc > index) return fs::absolute(argv[index]).string();
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return (self.parent_path().parent_path() / "vorrand").string();
}

}  // namespace vorrand::bench
