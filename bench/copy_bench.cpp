// Copies and moves through the commands' own functions, each beside its
// floor measured in the same run (the 800 ms progress notice is not waited:
// the screen here draws nothing and waits for nothing):
//
// - copy I/O: one file of 100 MB copied by CopyEntry, beside cp;
// - 100 files of 10 KB copied by the copy command (F5) into directories of
//   0, 1,000, 20,000 and 100,000 entries, and the cost per file with the
//   destination listed (the command lists it once), which should not depend
//   on the destination's size, beside cp's cost per file there;
// - a move of the 100 MB file within one file system by MoveEntry, beside mv,
//   and beside the same move of a file of 10 KB.
//
// Figures are the best of several runs.
//
// Usage: copy_bench

#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "browser/dir_list.h"
#include "browser/view_state.h"
#include "commands/file_commands.h"
#include "dos/dos.h"
#include "labels/label_list.h"
#include "null_screen.h"

namespace {

using namespace vorrand::bench;

constexpr std::size_t kLargeBytes = 100u << 20;
constexpr int kSmallFiles = 100;
constexpr std::size_t kSmallBytes = 10'240;
constexpr int kCrowdedEntries = 20'000;
constexpr int kDestinationEntries[] = {0, 1'000, kCrowdedEntries, 100'000};
constexpr int kRounds = 5;

std::string SmallName(int i) { return "S" + std::to_string(i) + ".DAT"; }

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

  // The same move of a file of 10 KB: within one file system the time of a
  // move does not depend on the file's size.
  const fs::path small = root / "BIG" / "SMALL.DAT";
  WriteFileOf(small, kSmallBytes);
  Browsed small_browsed;
  Browse(screen, dos, "C:\\BIG\\", small_browsed, false);
  vorrand::DirEntry& small_entry = *EntryNamed(small_browsed, "SMALL.DAT");
  double best_small_move = 1e18;
  for (int round = 0; round < kRounds; ++round) {
    Clock::time_point start = Clock::now();
    if (!vorrand::MoveEntry(screen, dos, small_browsed.labels, small_browsed.view, small_entry,
                            "C:\\OUT\\")) {
      std::printf("the move failed\n");
    }
    best_small_move = std::min(best_small_move, MillisecondsSince(start));
    fs::rename(root / "OUT" / "SMALL.DAT", small);
  }
  std::printf(
      "move of one 10 KB file    MoveEntry %8.2f ms   the 100 MB move / this   ratio %5.2f\n",
      best_small_move, best_move / best_small_move);
  fs::remove_all(root / "OUT");
  fs::remove_all(root / "BIG");
}

// The best time of the copy command copying the first `files` small files
// into `dos_dir`, emptied of them between rounds. With `listing_kept` the
// rounds run while `dos` keeps its listings (as within one command) and the
// files are erased through `dos`, so that the destination is listed once,
// in a first round that is not counted: the rounds then show the cost of
// the files alone.
double CopyCommandMs(vorrand::Dos& dos, const fs::path& target, const std::string& dos_dir,
                     int files, bool listing_kept = false) {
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
  std::optional<vorrand::DosListingScope> listings;
  if (listing_kept) listings.emplace(dos);
  double best = 1e18;
  for (int round = listing_kept ? -1 : 0; round < kRounds; ++round) {
    for (int i = 0; i < kSmallFiles; ++i) {
      if (listing_kept) {
        (void)dos.Erase(dos_dir + SmallName(i));
      } else {
        fs::remove(target / SmallName(i));
      }
    }
    const Clock::time_point start = Clock::now();
    vorrand::CopyCommand(screen, dos, browsed.labels, browsed.view, browsed.list);
    if (round >= 0) best = std::min(best, MillisecondsSince(start));
  }
  if (!fs::exists(target / SmallName(files - 1))) std::printf("the copy failed\n");
  return best;
}

// The best time of cp copying the first `files` small files into `target`,
// emptied of them between rounds, so that each round makes new files as the
// copy command does.
double CpMs(const fs::path& root, const fs::path& target, int files) {
  std::vector<std::string> args = {"cp"};
  for (int i = 0; i < files; ++i) args.push_back((root / "SMALL" / SmallName(i)).string());
  args.push_back(target.string());
  double best = 1e18;
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kSmallFiles; ++i) fs::remove(target / SmallName(i));
    best = std::min(best, RunMs(args));
  }
  return best;
}

// The copy command and cp, each copying 100 files into destinations of 0
// to 100,000 entries. The command as the user gives it lists the
// destination once; its cost per file is taken with that listing in hand
// (the command of 100 over 100, the listing kept from an earlier round), and
// should not grow with the destination beyond what the file system itself
// charges there, which cp's cost per file shows (cp of 100 files less cp
// of one, over 99).
void BenchManyCopies(const fs::path& root, vorrand::Dos& dos) {
  fs::create_directories(root / "SMALL");
  for (int i = 0; i < kSmallFiles; ++i) WriteFileOf(root / "SMALL" / SmallName(i), kSmallBytes);
  struct Row {
    int entries;
    double command_ms, kept_ms, cp_ms, cp_one_ms;
    double PerFile() const { return kept_ms / kSmallFiles; }
    double CpPerFile() const { return (cp_ms - cp_one_ms) / (kSmallFiles - 1); }
  };
  std::vector<Row> rows;
  for (const int entries : kDestinationEntries) {
    const std::string name = "DEST" + std::to_string(entries);
    const fs::path target = root / name;
    const std::string dos_dir = "C:\\" + name + "\\";
    MakeAreaFiles(target, entries);
    // What the files made so far (and the large copies before) left to
    // write goes to the disk first, so that no round pays for it.
    ::sync();
    Row row{entries, 0, 0, 0, 0};
    row.command_ms = CopyCommandMs(dos, target, dos_dir, kSmallFiles);
    row.kept_ms = CopyCommandMs(dos, target, dos_dir, kSmallFiles, /*listing_kept=*/true);
    row.cp_ms = CpMs(root, target, kSmallFiles);
    row.cp_one_ms = CpMs(root, target, 1);
    rows.push_back(row);
    fs::remove_all(target);
  }
  const Row& empty = rows.front();
  for (const Row& row : rows) {
    if (row.entries == kCrowdedEntries) {
      std::printf(
          "copy of %d files of 10 KB  into %d entries %8.2f ms   into an empty directory %8.2f ms"
          "   ratio %5.2f\n",
          kSmallFiles, row.entries, row.command_ms, empty.command_ms,
          row.command_ms / empty.command_ms);
    }
  }
  std::printf(
      "  destination      command   per file  /empty  |   cp per file  /empty  |"
      " per file, ratio to cp's\n");
  for (const Row& row : rows) {
    std::printf("  %7d entries %9.2f ms %7.3f ms %6.2f  | %10.3f ms %6.2f  | %6.2f\n", row.entries,
                row.command_ms, row.PerFile(), row.PerFile() / empty.PerFile(), row.CpPerFile(),
                row.CpPerFile() / empty.CpPerFile(), row.PerFile() / row.CpPerFile());
  }
}

}  // namespace

int main() {
  TempDir temp;
  vorrand::Dos dos({vorrand::DriveMapping{'C', temp.path().string()}});
  // The small copies first: the writing of the large ones would still be
  // going on under them.
  BenchManyCopies(temp.path(), dos);
  ::sync();
  BenchLargeCopy(temp.path(), dos);
  return 0;
}
