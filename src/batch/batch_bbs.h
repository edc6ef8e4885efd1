#pragma once
// What every batch command starts from: the BBS as the interactive start-up
// finds it (the same variables, files and messages), and the files and
// directories the command line names, each placed on the drives.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "batch/line_screen.h"
#include "bbs/bbs.h"
#include "dos/dos.h"

namespace vorrand {

struct BatchBbs {
  // The working directory the command started in: a relative host path of
  // the command line is relative to it, wherever the DOS layer went since.
  std::string start_dir;
  Bbs bbs;
  std::unique_ptr<Dos> dos;
};

// Reads the BBS as the start-up does (ReadBbs). A configuration error says
// the start-up's lines on `screen` and ends the program with the start-up's
// status.
BatchBbs OpenBatchBbs(LineScreen& screen);

// A file or directory of the command line on the drives: its directory's
// DOS path (with one trailing backslash) and its DOS name there.
struct DosPlace {
  std::string dir;
  std::string name;
  bool exists = false;     // the name names an entry of the directory
  bool directory = false;  // ... which is a directory
  std::string Path() const { return dir + name; }
};

// Places `argument`, a host path (absolute or relative to `start_dir`) or a DOS path
// ("C:\FILES\KEPS.ZIP": a drive letter and a colon first), on the drives of `dos`; the directory
// that holds it becomes current. A name the directory's listing shows gets its DOS name as listed;
// one that names nothing gets the DOS name of its spelling. nullopt, and the
// reason in *problem, when no drive reaches its directory.
std::optional<DosPlace> PlaceOnDrives(Dos& dos, const std::string& start_dir,
                                      std::string_view argument, std::string* problem);

// Places a directory of the command line as PlaceOnDrives does and gives its
// DOS path with one trailing backslash; it becomes current.
std::optional<std::string> PlaceDirectory(Dos& dos, const std::string& start_dir,
                                          std::string_view argument, std::string* problem);

}  // namespace vorrand
