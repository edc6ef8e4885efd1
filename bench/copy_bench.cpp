// Copies and moves through the commands' own functions, each beside its
// floor measured in the same run (the 800 ms progress notice is not waited:
// the screen here draws nothing and waits for nothing):
//
// - copy I/O: one file of 100 MB copied by CopyEntry, beside cp;
// - 100 files of 10 KB copied by the copy command (F5) into a directory of
//   20,000 entries, beside the same into an empty directory, and cp of the
//   files; and the cost per file beyond the first (the command of 100 less
//   a command of one, over 99), which should not depend on the
//   destination's size;
// - a move of the 100 MB file within one file system by MoveEntry, beside mv.
//
// Figures are the best of several runs.
//
// Usage: copy_bench

#include <sys/wait.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "browser/dir_list.h"
#include "browser/view_state.h"
#include "commands/file_commands.h"
#include "labels/label_list.h"
#include "null_screen.h"
#include "platform/dos.h"

namespace {

using namespace vorrand::bench;

constexpr std::size_t kLargeBytes = 100u << 20;
constexpr int kSmallFiles = 100;
constexpr std::size_t kSmallBytes = 10'240;
constexpr int kCrowdedEntries = 20'000;
constexpr int kRounds = 5;

// A screen that answers the destination dialog with `destination`.
class AnsweringScreen : public NullScreen {
 public:
  explicit AnsweringScreen(std::string destination) : destination_(std::move(destination)) {}
  vorrand::FormEnd RunForm(vorrand::FormSpec& spec) override {
    *spec.fields[0].text = destination_;
    return vorrand::FormEnd::kEnter;
  }

 private:
  std::string destination_;
};

// Runs a command to its end; its time in ms.
double RunMs(std::vector<std::string> args) {
  const Clock::time_point start = Clock::now();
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
  const double ms = MillisecondsSince(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", args[0].c_str());
  }
  return ms;
}

void WriteFileOf(const fs::path& path, std::size_t bytes) {
  std::string block(1 << 20, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + i / 4096);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::size_t written = 0; written < bytes; written += block.size()) {
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - written)));
  }
}

// The browser's state over the directory `dos_dir` (ending in a backslash),
// which is made current, with every entry tagged.
struct Browsed {
  vorrand::LabelList labels;
  vorrand::DirList list;
  vorrand::ViewState view;
};

void Browse(NullScreen& screen, vorrand::Dos& dos, const std::string& dos_dir, Browsed& browsed,
            bool tag_all) {
  if (dos.ChangeDir(dos_dir.substr(0, dos_dir.size() - 1)) != vorrand::DosError::kNone) {
    std::printf("cannot enter %s\n", dos_dir.c_str());
    std::exit(1);
  }
  browsed.view.current_path = dos_dir;
  vorrand::ScanDirectory(screen, dos, browsed.labels, browsed.view, browsed.list);
  browsed.view.page.fill(nullptr);
  browsed.view.page[0] = browsed.list.FirstEntry();
  browsed.view.cursor_row = 1;
  if (!tag_all) return;
  for (vorrand::DirEntry* entry = browsed.list.FirstEntry(); entry != nullptr;
       entry = entry->next) {
    if (entry->data.is_directory()) continue;
    entry->tagged = 1;
    ++browsed.view.tagged_count;
  }
}

// The entry of `name` in the browsed list.
vorrand::DirEntry* EntryNamed(Browsed& browsed, const std::string& name) {
  for (vorrand::DirEntry* entry = browsed.list.FirstEntry(); entry != nullptr;
       entry = entry->next) {
    if (entry->data.name == name) return entry;
  }
  std::printf("no entry %s\n", name.c_str());
  std::exit(1);
}

void BenchLargeCopy(const fs::path& root, vorrand::Dos& dos) {
  const fs::path source = root / "BIG" / "LARGE.DAT";
  fs::create_directories(root / "OUT");
  fs::create_directories(root / "BIG");
  WriteFileOf(source, kLargeBytes);
  NullScreen screen;
  Browsed browsed;
  Browse(screen, dos, "C:\\BIG\\", browsed, false);
  vorrand::DirEntry& entry = *EntryNamed(browsed, "LARGE.DAT");
  double best_copy = 1e18, best_cp = 1e18;
  RunMs({"cp", source.string(), (root / "OUT" / "warm.dat").string()});
  for (int round = 0; round < kRounds; ++round) {
    fs::remove(root / "OUT" / "LARGE.DAT");
    Clock::time_point start = Clock::now();
    if (!vorrand::CopyEntry(screen, dos, browsed.labels, browsed.view, entry, "C:\\OUT\\")) {
      std::printf("the copy failed\n");
    }
    best_copy = std::min(best_copy, MillisecondsSince(start));
    fs::remove(root / "OUT" / "cp.dat");
    best_cp = std::min(best_cp, RunMs({"cp", source.string(), (root / "OUT" / "cp.dat").string()}));
  }
  if (fs::file_size(root / "OUT" / "LARGE.DAT") != kLargeBytes) std::printf("short copy\n");
  std::printf("copy of one 100 MB file   CopyEntry %8.2f ms   cp %8.2f ms   ratio %5.2f\n",
              best_copy, best_cp, best_copy / best_cp);

  // The move goes from BIG to OUT and is put back by a rename between rounds.
  double best_move = 1e18, best_mv = 1e18;
  fs::remove(root / "OUT" / "LARGE.DAT");
  for (int round = 0; round < kRounds; ++round) {
    Clock::time_point start = Clock::now();
    if (!vorrand::MoveEntry(screen, dos, browsed.labels, browsed.view, entry, "C:\\OUT\\")) {
      std::printf("the move failed\n");
    }
    best_move = std::min(best_move, MillisecondsSince(start));
    fs::rename(root / "OUT" / "LARGE.DAT", source);
    best_mv = std::min(best_mv, RunMs({"mv", source.string(), (root / "OUT" / "mv.dat").string()}));
    fs::rename(root / "OUT" / "mv.dat", source);
  }
  std::printf("move of one 100 MB file   MoveEntry %8.2f ms   mv %8.2f ms   ratio %5.2f\n",
              best_move, best_mv, best_move / best_mv);
  fs::remove_all(root / "OUT");
  fs::remove_all(root / "BIG");
}

// The best time of the copy command copying the first `files` small files
// into `dos_dir`, emptied of them between rounds.
double CopyCommandMs(vorrand::Dos& dos, const fs::path& target, const std::string& dos_dir,
                     int files) {
  AnsweringScreen screen(dos_dir);
  Browsed browsed;
  Browse(screen, dos, "C:\\SMALL\\", browsed, false);
  int tagged = 0;
  for (vorrand::DirEntry* entry = browsed.list.FirstEntry(); entry != nullptr && tagged < files;
       entry = entry->next) {
    if (entry->data.is_directory()) continue;
    entry->tagged = 1;
    ++tagged;
  }
  browsed.view.tagged_count = static_cast<std::int16_t>(tagged);
  double best = 1e18;
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kSmallFiles; ++i) fs::remove(target / ("S" + std::to_string(i) + ".DAT"));
    const Clock::time_point start = Clock::now();
    vorrand::CopyCommand(screen, dos, browsed.labels, browsed.view, browsed.list);
    best = std::min(best, MillisecondsSince(start));
  }
  return best;
}

void BenchManyCopies(const fs::path& root, vorrand::Dos& dos) {
  fs::create_directories(root / "SMALL");
  std::vector<std::string> cp_args = {"cp"};
  for (int i = 0; i < kSmallFiles; ++i) {
    const fs::path file = root / "SMALL" / ("S" + std::to_string(i) + ".DAT");
    WriteFileOf(file, kSmallBytes);
    cp_args.push_back(file.string());
  }
  fs::create_directories(root / "EMPTY");
  MakeAreaFiles(root / "CROWDED", kCrowdedEntries);
  const double empty_ms = CopyCommandMs(dos, root / "EMPTY", "C:\\EMPTY\\", kSmallFiles);
  const double crowded_ms = CopyCommandMs(dos, root / "CROWDED", "C:\\CROWDED\\", kSmallFiles);
  if (!fs::exists(root / "CROWDED" / "S99.DAT")) std::printf("the copy failed\n");
  // A command of one file: what the command costs once, the listing of the
  // destination included; the rest of the 100 is the cost per file.
  const double empty_one_ms = CopyCommandMs(dos, root / "EMPTY", "C:\\EMPTY\\", 1);
  const double crowded_one_ms = CopyCommandMs(dos, root / "CROWDED", "C:\\CROWDED\\", 1);
  const double empty_per_file = (empty_ms - empty_one_ms) / (kSmallFiles - 1);
  const double crowded_per_file = (crowded_ms - crowded_one_ms) / (kSmallFiles - 1);
  // cp into an empty directory and into the crowded one: what the file
  // system itself charges for a large directory.
  fs::create_directories(root / "CP");
  std::vector<std::string> cp_crowded_args = cp_args;
  cp_args.push_back((root / "CP").string());
  cp_crowded_args.push_back((root / "CROWDED").string());
  double cp_ms = 1e18, cp_crowded_ms = 1e18;
  for (int round = 0; round < kRounds; ++round) {
    cp_ms = std::min(cp_ms, RunMs(cp_args));
    for (int i = 0; i < kSmallFiles; ++i) {
      fs::remove(root / "CROWDED" / ("S" + std::to_string(i) + ".DAT"));
    }
    cp_crowded_ms = std::min(cp_crowded_ms, RunMs(cp_crowded_args));
  }
  std::printf(
      "copy of %d files of 10 KB  into 20,000 entries %8.2f ms   into an empty directory %8.2f ms"
      "   ratio %5.2f\n"
      "  cp of the files            into 20,000 entries %8.2f ms   into an empty directory %8.2f ms"
      "   ratio %5.2f\n"
      "  per file after the first   into 20,000 entries %8.3f ms   into an empty directory %8.3f ms"
      "   ratio %5.2f\n",
      kSmallFiles, crowded_ms, empty_ms, crowded_ms / empty_ms, cp_crowded_ms, cp_ms,
      cp_crowded_ms / cp_ms, crowded_per_file, empty_per_file, crowded_per_file / empty_per_file);
}

}  // namespace

int main() {
  TempDir temp;
  vorrand::Dos dos({vorrand::DriveMapping{'C', temp.path().string()}});
  BenchLargeCopy(temp.path(), dos);
  BenchManyCopies(temp.path(), dos);
  return 0;
}
