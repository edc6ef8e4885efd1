// Copies through the copy command beside cp, measured in turns, medians of
// the rounds, with the machine's load printed beside them:
//
// - 1,000 files of 10 KB copied by the copy command (F5), all tagged, into
//   an empty directory, beside cp of the same files there;
// - 100 files of 10 KB copied into a directory of 100,000 entries, beside
//   cp of the same files there;
// - one sparse file of 4 GiB (64 MiB of data in 64 pieces, the rest holes)
//   copied by CopyEntry, beside cp, which keeps the holes; with the bytes
//   each copy takes on the disk.
//
// The two copy commands draw on the real terminal screen (ncurses in a
// pseudo-terminal of 80x25 whose output this process reads), over the
// browser's screen; only the 800 ms that each per-file notice is held are
// not waited (the notice is shown and taken down as usual). The same
// commands on a screen that draws nothing are printed beside them, and the
// bytes the screen wrote for each file. The sparse copy draws nothing.
//
// Usage: copy_floor_bench [small] [crowd] [sparse]
// With names, only those rows run (the 1,000 files, the 100 files into
// 100,000 entries, the sparse file); without, all three.

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "browser/browser.h"
#include "browser/dir_list.h"
#include "browser/view_state.h"
#include "commands/file_commands.h"
#include "dos/dos.h"
#include "labels/label_list.h"
#include "null_screen.h"
#include "screen/screen.h"

namespace {

using namespace vorrand::bench;

constexpr int kSmallFiles = 1'000;
constexpr int kCrowdFiles = 100;
constexpr int kCrowdEntries = 100'000;
constexpr std::size_t kSmallBytes = 10'240;
constexpr int kRounds = 7;
constexpr std::int64_t kSparseBytes = std::int64_t{4} << 30;
constexpr int kSparsePieces = 64;
constexpr std::size_t kSparsePieceBytes = 1 << 20;
constexpr int kSparseRounds = 3;

// The terminal screen with the hold of timed notices left out: a Delay shows
// what is drawn and returns at once. The destination dialog answers
// `destination` without reading keys. Everything else is the real screen's.
class UnpacedScreen : public vorrand::Screen {
 public:
  UnpacedScreen(vorrand::Screen& real, std::string destination)
      : real_(real), destination_(std::move(destination)) {}
  void WriteLine(std::string_view line) override { real_.WriteLine(line); }
  void EndFullScreen() override { real_.EndFullScreen(); }
  void Put(int column, int row, std::string_view text, vorrand::Colour colour) override {
    real_.Put(column, row, text, colour);
  }
  void Fill(int column, int row, int count, unsigned char ch, vorrand::Colour colour) override {
    real_.Fill(column, row, count, ch, colour);
  }
  void Recolour(int column, int row, int count, vorrand::Colour colour) override {
    real_.Recolour(column, row, count, colour);
  }
  void Clear(vorrand::Colour colour) override { real_.Clear(colour); }
  vorrand::Cell At(int column, int row) const override { return real_.At(column, row); }
  bool OpenWindow(int left, int top, int right, int bottom) override {
    return real_.OpenWindow(left, top, right, bottom);
  }
  void CloseWindow() override { real_.CloseWindow(); }
  void SaveScreen(int slot) override { real_.SaveScreen(slot); }
  void RestoreScreen(int slot) override { real_.RestoreScreen(slot); }
  void SetCursor(int column, int row) override { real_.SetCursor(column, row); }
  int CursorColumn() const override { return real_.CursorColumn(); }
  int CursorRow() const override { return real_.CursorRow(); }
  void SetCursorShape(vorrand::CursorShape shape) override { real_.SetCursorShape(shape); }
  vorrand::CursorShape GetCursorShape() const override { return real_.GetCursorShape(); }
  void Refresh() override { real_.Refresh(); }
  vorrand::Key ReadKey() override { return real_.ReadKey(); }
  std::optional<vorrand::Key> ReadKeyWithin(int ms) override { return real_.ReadKeyWithin(ms); }
  void PlayTones(std::span<const vorrand::Tone>) override { real_.Refresh(); }
  void Delay(int) override { real_.Refresh(); }
  bool IsMonochrome() const override { return real_.IsMonochrome(); }
  vorrand::FormEnd RunForm(vorrand::FormSpec& spec) override {
    *spec.fields[0].text = destination_;
    return vorrand::FormEnd::kEnter;
  }
  void SuspendForChild() override { real_.SuspendForChild(); }
  void ResumeAfterChild() override { real_.ResumeAfterChild(); }

 private:
  vorrand::Screen& real_;
  std::string destination_;
};

std::string SmallName(int i) { return "S" + std::to_string(i) + ".DAT"; }

void WriteFileOf(const fs::path& path, std::size_t bytes) {
  std::string block(bytes, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + i / 4096);
  WriteBytes(path, block);
}

// The browser's state over C:\SMALL\ with its first `files` files tagged
// and labelled, drawn on `screen` as the browser shows it.
struct Browsed {
  vorrand::LabelList labels;
  vorrand::DirList list;
  vorrand::ViewState view;
};

void Browse(vorrand::Screen& screen, vorrand::Dos& dos, int files, Browsed& browsed) {
  if (dos.ChangeDir("C:\\SMALL") != vorrand::DosError::kNone) {
    std::printf("cannot enter C:\\SMALL\n");
    std::exit(1);
  }
  std::vector<std::string> paths;
  for (int i = 0; i < files; ++i) paths.push_back("C:\\SMALL\\" + SmallName(i));
  std::sort(paths.begin(), paths.end());
  for (const std::string& path : paths) {
    vorrand::LabelRecord record;
    vorrand::SetFieldText(record.path, path);
    vorrand::SetFieldText(record.label, "A small file of the benchmark");
    browsed.labels.AppendLoaded(record);
  }
  browsed.labels.LabelCursorFirst();
  browsed.view.current_path = "C:\\SMALL\\";
  vorrand::ScanDirectory(screen, dos, browsed.labels, browsed.view, browsed.list);
  vorrand::DrawFixedScreen(screen);
  vorrand::DrawPage(screen, browsed.view, browsed.list.FirstEntry());
  browsed.view.cursor_row = 1;
  vorrand::CursorBarOn(screen, browsed.view);
  int tagged = 0;
  for (vorrand::DirEntry* entry = browsed.list.FirstEntry(); entry != nullptr;
       entry = entry->next) {
    if (!std::binary_search(paths.begin(), paths.end(), "C:\\SMALL\\" + entry->data.name)) {
      continue;
    }
    entry->tagged = 1;
    ++tagged;
  }
  browsed.view.tagged_count = static_cast<std::int16_t>(tagged);
  screen.Refresh();
}

// What one measurement of a copy row gives.
struct CopyRow {
  double command_ms = 0;  // the copy command on the terminal screen
  double null_ms = 0;     // the same on a screen that draws nothing
  double cp_ms = 0;
  double bytes_per_file = 0;  // written to the terminal
};

// The copy command copying the first `files` small files of C:\SMALL
// (tagged and labelled) into `dos_dir` on `screen`, and cp of the same
// files, in turns, `kRounds` times; the destination is emptied of them
// before each, and what is left to write goes to the disk first.
// `terminal_bytes`, when given, tells how many bytes the terminal has had
// so far: *bytes_per_file gets the median of what each command wrote.
void MeasureCopies(vorrand::Screen& screen, vorrand::Dos& dos, const fs::path& root,
                   const std::string& dos_dir, int files, std::vector<double>& command_ms,
                   std::vector<double>& cp_ms, const std::function<std::size_t()>& terminal_bytes,
                   double* bytes_per_file) {
  const fs::path target = root / dos_dir.substr(3, dos_dir.size() - 4);
  std::vector<std::string> cp_args = {"cp"};
  for (int i = 0; i < files; ++i) cp_args.push_back((root / "SMALL" / SmallName(i)).string());
  cp_args.push_back(target.string());
  const auto empty_target = [&] {
    for (int i = 0; i < files; ++i) fs::remove(target / SmallName(i));
    ::sync();
  };
  std::vector<double> bytes;
  for (int round = 0; round < kRounds; ++round) {
    // Each round starts from the browser as it stands before the command.
    Browsed browsed;
    Browse(screen, dos, files, browsed);
    empty_target();
    const std::size_t bytes_before = terminal_bytes ? terminal_bytes() : 0;
    const Clock::time_point start = Clock::now();
    vorrand::CopyCommand(screen, dos, browsed.labels, browsed.view, browsed.list);
    screen.Refresh();
    command_ms.push_back(MillisecondsSince(start));
    if (terminal_bytes) {
      bytes.push_back(static_cast<double>(terminal_bytes() - bytes_before) / files);
    }
    if (!fs::exists(target / SmallName(files - 1))) std::printf("the copy failed\n");
    empty_target();
    cp_ms.push_back(RunMs(cp_args));
  }
  if (bytes_per_file != nullptr) *bytes_per_file = Median(bytes);
}

// Runs the copy rows on the terminal screen in a pseudo-terminal: a child
// process opens the screen there and measures; this process reads what the
// screen writes and receives the figures through a pipe.
void TerminalRows(const fs::path& root, const std::vector<std::pair<std::string, int>>& rows,
                  std::vector<CopyRow>& figures) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return;
  // The count of terminal bytes goes the other way, on request.
  int count_fds[2];
  int request_fds[2];
  if (::pipe(count_fds) != 0 || ::pipe(request_fds) != 0) return;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int fd = -1;
  const pid_t child = ::forkpty(&fd, nullptr, nullptr, &size);
  if (child == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    std::string problem;
    std::unique_ptr<vorrand::Screen> real = vorrand::OpenTerminalScreen(&problem);
    if (!real) ::_exit(2);
    vorrand::Dos dos({vorrand::DriveMapping{'C', root.string()}});
    const auto terminal_bytes = [&]() -> std::size_t {
      // Everything drawn is on its way; the reader counts what has arrived.
      char ask = 'c';
      std::size_t count = 0;
      if (::write(request_fds[1], &ask, 1) != 1) return 0;
      if (::read(count_fds[0], &count, sizeof count) != sizeof count) return 0;
      return count;
    };
    for (const auto& [dos_dir, files] : rows) {
      UnpacedScreen screen(*real, dos_dir);
      std::vector<double> command_ms, cp_ms;
      double bytes_per_file = 0;
      MeasureCopies(screen, dos, root, dos_dir, files, command_ms, cp_ms, terminal_bytes,
                    &bytes_per_file);
      const double result[3] = {Median(command_ms), Median(cp_ms), bytes_per_file};
      if (::write(pipe_fds[1], result, sizeof result) != sizeof result) ::_exit(3);
    }
    real->EndFullScreen();
    real.reset();
    ::_exit(0);
  }
  // The child's ends of the pipes are closed here, so that a child that
  // ends early ends the reads below.
  ::close(pipe_fds[1]);
  ::close(request_fds[1]);
  pipe_fds[1] = request_fds[1] = -1;
  // Reads the terminal, answers the count requests and takes the figures.
  // Once the child has written its last figures it closes the terminal and
  // ends, perhaps before those figures are read: reading the terminal then
  // fails (EIO), and the figures are still read from the pipe.
  std::size_t terminal = 0;
  std::size_t next_row = 0;
  bool terminal_open = true;
  bool requests_open = true;
  char buffer[65536];
  while (next_row < rows.size()) {
    pollfd pollers[3] = {{terminal_open ? fd : -1, POLLIN, 0},
                         {requests_open ? request_fds[0] : -1, POLLIN, 0},
                         {pipe_fds[0], POLLIN, 0}};
    const int ready = ::poll(pollers, 3, 600'000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    if (pollers[0].revents != 0) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        terminal_open = false;
        continue;
      }
      terminal += static_cast<std::size_t>(got);
      continue;  // the terminal first, so that a count sees all that came
    }
    if (pollers[1].revents != 0) {
      char ask;
      if (::read(request_fds[0], &ask, 1) != 1) {
        requests_open = false;  // the child has ended
        continue;
      }
      // What the screen wrote before asking may still be on its way.
      while (terminal_open) {
        pollfd terminal_poller{fd, POLLIN, 0};
        if (::poll(&terminal_poller, 1, 20) <= 0) break;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        terminal += static_cast<std::size_t>(got);
      }
      if (::write(count_fds[1], &terminal, sizeof terminal) != sizeof terminal) break;
    }
    if (pollers[2].revents != 0) {
      double result[3];
      if (::read(pipe_fds[0], result, sizeof result) != sizeof result) break;
      figures[next_row].command_ms = result[0];
      figures[next_row].cp_ms = result[1];
      figures[next_row].bytes_per_file = result[2];
      ++next_row;
    }
  }
  for (int i = 0; terminal_open && i < 50; ++i) {
    pollfd poller{fd, POLLIN, 0};
    if (::poll(&poller, 1, 100) <= 0 || ::read(fd, buffer, sizeof buffer) <= 0) break;
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (next_row < rows.size()) std::printf("the terminal run failed (status %d)\n", status);
  ::close(fd);
  for (const int pipe_fd : {pipe_fds[0], count_fds[0], count_fds[1], request_fds[0]}) {
    ::close(pipe_fd);
  }
}

// Allocated bytes of `path` on the disk.
std::int64_t DiskBytes(const fs::path& path) {
  struct stat facts;
  if (::stat(path.c_str(), &facts) != 0) return -1;
  return static_cast<std::int64_t>(facts.st_blocks) * 512;
}

void SparseRow(const fs::path& root, vorrand::Dos& dos) {
  fs::create_directories(root / "SPARSE");
  fs::create_directories(root / "OUT");
  const fs::path source = root / "SPARSE" / "HOLES.DAT";
  {
    const int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::string piece(kSparsePieceBytes, '\0');
    for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<char>(1 + i % 251);
    for (int p = 0; p < kSparsePieces; ++p) {
      const off_t at = static_cast<off_t>(kSparseBytes / kSparsePieces * p + 12'345 * p);
      if (::pwrite(fd, piece.data(), piece.size(), at) != static_cast<ssize_t>(piece.size())) {
        std::perror("pwrite");
      }
    }
    if (::ftruncate(fd, kSparseBytes) != 0) std::perror("ftruncate");
    ::close(fd);
  }
  AnsweringScreen screen("C:\\OUT\\");
  vorrand::LabelList labels;
  vorrand::DirList list;
  vorrand::ViewState view;
  if (dos.ChangeDir("C:\\SPARSE") != vorrand::DosError::kNone) return;
  view.current_path = "C:\\SPARSE\\";
  vorrand::ScanDirectory(screen, dos, labels, view, list);
  vorrand::DirEntry* entry = list.FirstEntry();
  while (entry != nullptr && entry->data.name != "HOLES.DAT") entry = entry->next;
  if (entry == nullptr) return;
  const fs::path copy = root / "OUT" / "HOLES.DAT";
  const fs::path cp_copy = root / "OUT" / "cp.dat";
  std::vector<double> copy_ms, cp_ms;
  std::int64_t copy_disk = 0, cp_disk = 0;
  bool same = true;
  for (int round = 0; round < kSparseRounds; ++round) {
    fs::remove(copy);
    fs::remove(cp_copy);
    ::sync();
    const Clock::time_point start = Clock::now();
    if (!vorrand::CopyEntry(screen, dos, labels, view, *entry, "C:\\OUT\\")) {
      std::printf("the sparse copy failed\n");
    }
    copy_ms.push_back(MillisecondsSince(start));
    copy_disk = DiskBytes(copy);
    same = same && fs::file_size(copy) == static_cast<std::uintmax_t>(kSparseBytes);
    fs::remove(copy);
    ::sync();
    cp_ms.push_back(RunMs({"cp", source.string(), cp_copy.string()}));
    cp_disk = DiskBytes(cp_copy);
  }
  if (same) {
    // The copy's bytes against the source's, read in pieces.
    (void)CopyEntry(screen, dos, labels, view, *entry, "C:\\OUT\\");
    std::ifstream a(source, std::ios::binary), b(copy, std::ios::binary);
    std::vector<char> x(1 << 20), y(1 << 20);
    while (same && a.read(x.data(), x.size()) && b.read(y.data(), y.size())) same = x == y;
  }
  const double copy_median = Median(copy_ms), cp_median = Median(cp_ms);
  std::printf(
      "copy of a sparse file of 4 GiB (%d MiB data)  CopyEntry %9.2f ms  cp %8.2f ms  ratio "
      "%6.2f\n      on the disk: source %.1f MiB, the copy %.1f MiB, cp's %.1f MiB%s\n",
      kSparsePieces * static_cast<int>(kSparsePieceBytes >> 20), copy_median, cp_median,
      copy_median / cp_median, DiskBytes(source) / 1048576.0, copy_disk / 1048576.0,
      cp_disk / 1048576.0, same ? "" : "; THE COPY DIFFERS");
  fs::remove_all(root / "OUT");
  fs::remove_all(root / "SPARSE");
}

}  // namespace

int main(int argc, char** argv) {
  bool small = argc == 1, crowd = argc == 1, sparse = argc == 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view row = argv[i];
    if (row == "small") {
      small = true;
    } else if (row == "crowd") {
      crowd = true;
    } else if (row == "sparse") {
      sparse = true;
    } else {
      std::printf("usage: copy_floor_bench [small] [crowd] [sparse]\n");
      return 2;
    }
  }
  TempDir temp;
  const fs::path root = temp.path();
  fs::create_directories(root / "SMALL");
  for (int i = 0; i < kSmallFiles; ++i) WriteFileOf(root / "SMALL" / SmallName(i), kSmallBytes);
  fs::create_directories(root / "EMPTY");
  if (crowd) MakeAreaFiles(root / "CROWD", kCrowdEntries);
  ::sync();
  std::vector<std::pair<std::string, int>> rows;
  std::vector<const char*> titles;
  if (small) {
    rows.emplace_back("C:\\EMPTY\\", kSmallFiles);
    titles.push_back("copy of 1,000 files of 10 KB into an empty directory");
  }
  if (crowd) {
    rows.emplace_back("C:\\CROWD\\", kCrowdFiles);
    titles.push_back("copy of 100 files of 10 KB into 100,000 entries");
  }
  std::printf("Copies beside cp; medians of %d rounds taken in turns\n", kRounds);
  std::printf("load before: %s\n", LoadAverage().c_str());
  std::vector<CopyRow> figures(rows.size());
  if (!rows.empty()) TerminalRows(root, rows, figures);
  {
    vorrand::Dos dos({vorrand::DriveMapping{'C', root.string()}});
    for (std::size_t r = 0; r < rows.size(); ++r) {
      AnsweringScreen screen(rows[r].first);
      std::vector<double> command_ms, cp_ms;
      MeasureCopies(screen, dos, root, rows[r].first, rows[r].second, command_ms, cp_ms, {},
                    nullptr);
      figures[r].null_ms = Median(command_ms);
    }
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const CopyRow& row = figures[r];
    std::printf(
        "%s\n      command %8.2f ms  cp %8.2f ms  ratio %5.2f   (drawing nothing %8.2f ms, "
        "ratio %5.2f; %.0f terminal bytes a file)\n",
        titles[r], row.command_ms, row.cp_ms, row.command_ms / row.cp_ms, row.null_ms,
        row.null_ms / row.cp_ms, row.bytes_per_file);
  }
  std::fflush(stdout);
  if (sparse) {
    vorrand::Dos dos({vorrand::DriveMapping{'C', root.string()}});
    SparseRow(root, dos);
  }
  std::printf("load after: %s\n", LoadAverage().c_str());
  return 0;
}
