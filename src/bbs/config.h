#pragma once
// The configuration files of the two BBSes, read as they stand:
// - FBB 5.15: the environment variable FBB names the BBS's directory, and its
//   INIT.SRV gives the callsign, the label directory, the file area and the
//   mail-import file by line position (BbsConfig, ReadBbsConfig).
// - LinFBB: lines "key = value" of fbb.conf (FBBCONF names it, else
//   /etc/ax25/fbb/fbb.conf) give the callsign, the data directory (which
//   holds the label file yapplbl.dat), the virtual disks (fbbdos, which
//   become the drives), the file area (yapp) and the mail-import file
//   (import). Its paths are host paths, case kept (FbbConf, ReadFbbConf).
// Nothing here ends the program: warnings and failures are lines told to a
// BbsReport, and a failure comes back as a BbsFailure, so that a front end
// with a screen and one that prints plain lines read the same way. bbs.h
// makes of them the one value the layers below are handed.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "dos/file_ref.h"

namespace vorrand {

// Where reading the configuration tells its warnings and failures.
class BbsReport {
 public:
  virtual ~BbsReport() = default;
  // One line of a warning or a failure in CP437, as the program shows it
  // before its screen opens; an empty line spaces the messages.
  virtual void Line(std::string_view text) = 0;
};

// Why no BBS could be read, once the lines saying so are told.
struct BbsFailure {
  int status = 1;  // the exit status of the program
  // kNone, or the DOS error of a failed read of INIT.SRV: the program then
  // ends as with a run-time error of that code ("Runtime error N: TEXT",
  // status N), and nothing else was told.
  DosError run_time_error = DosError::kNone;
};

// FBB 5.15's configuration: five CP437 texts of at most 255 characters, the
// values from INIT.SRV upper-cased.
struct BbsConfig {
  std::string fbb_dir;      // FBB as set, with one trailing backslash
  std::string callsign;     // value line 1, one trailing "." removed
  std::string label_dir;    // value line 5 (the label file is label_dir + "YAPPLBL.SYS")
  std::string file_area;    // value line 9, the DOS path of the file area
  std::string mail_import;  // value line 14, the DOS path of the mail-import file
};

// Reads FBB and INIT.SRV into `config` (every value empty first), telling
// `report` the warnings and errors. nullopt when read; a failure, after its
// lines, when FBB is unset or empty (its error line is followed by one naming
// where fbb.conf was looked for and FBBCONF, for a LinFBB sysop) or INIT.SRV
// cannot be opened (status 1),
// or a line cannot be read (run_time_error). A version line (the first line,
// taken as it stands) without "FBB", or with "FBB" but without "5.15", gets
// its warning lines and the reading goes on. Value lines that the file lacks
// are empty.
[[nodiscard]] std::optional<BbsFailure> ReadBbsConfig(BbsReport& report, Dos& dos,
                                                      BbsConfig& config);

// The next value line of the open INIT.SRV: the next line that is not a
// comment, its first 255 characters without blanks at either end and with a-z
// upper-cased. A line beginning with "#" after that is a comment and skipped;
// an empty line is a value line. At the end of the file the value is empty.
// A failed read gives its DOS error.
[[nodiscard]] DosResult<std::string> ReadValueLine(DosFile& file);

// What Vorrand takes from LinFBB's fbb.conf.
struct FbbConf {
  HostFilePath file;     // the fbb.conf read
  std::string callsign;  // CP437, upper-cased, one trailing "." removed
  HostFilePath data;
  HostFilePath yapp;
  HostFilePath import;
  // The virtual disks A: to H:, none where fbbdos gives "*" or nothing.
  std::array<std::optional<HostFilePath>, 8> fbbdos;
};

// Where LinFBB's configuration lies: FBBCONF when it is set and not empty,
// else /etc/ax25/fbb/fbb.conf.
HostFilePath FbbConfPath();

// Reads fbb.conf `file`. Lines are "key = value", blanks and tabs around both
// ignored; lines whose first non-blank character is "#", and blank lines,
// are skipped. A line ends at a line feed (a carriage return before it is
// dropped) and is taken whole, however long. A key names a setting by its
// first 4 letters, case ignored ("CALLsign", "fbbdos", "Import"); keys of
// other settings are passed over, and for a key given twice the later line
// counts. Settings not given take LinFBB's defaults: data /var/ax25/fbb,
// fbbdos "*,*,/var/ax25/fbb/fbbdos,*,*,*,*,*", yapp
// /var/ax25/fbb/fbbdos/yapp, import /var/ax25/fbb/mail/mail.in. fbbdos
// lists up to 8 disks, A: first, separated by ","; "*" or an empty place is
// no disk.
// nullopt, after one line "Error! - ..." naming the file (and the line where
// one is at fault, its text cut after 40 characters) told to `report`
// (status 1): the file cannot be opened or read; a line without "=" or
// without a key; a path (data, yapp, import, a disk of fbbdos) that is not
// absolute; fbbdos with more than 8 disks; no callsign, or an empty one.
// The file is read by its host path through `dos`, whose drives play no part.
[[nodiscard]] std::optional<FbbConf> ReadFbbConf(BbsReport& report, Dos& dos,
                                                 const HostFilePath& file);

// The drives of LinFBB: the disks of fbbdos whose directories exist, A: to
// H: in order, then the drives of `drive_map` (VORRAND_DRIVES, nullptr or ""
// for none) replacing the drive of their letter or added after them.
// nullopt (status 1) after the line "Error! - VORRAND_DRIVES: ..." for a
// malformed `drive_map`, or the line for a file area on no drive when there
// is no drive at all.
[[nodiscard]] std::optional<std::vector<DriveMapping>> LinFbbDrives(BbsReport& report,
                                                                    const FbbConf& conf,
                                                                    const char* drive_map);

// The DOS path of LinFBB's file area (the yapp directory) on the drives of
// `dos`, with one trailing backslash ("C:\YAPP\"), cut to 255 characters.
// nullopt (status 1) after one line "Error! - ..." naming it when it lies on
// no drive.
[[nodiscard]] std::optional<std::string> LinFbbFileArea(BbsReport& report, const Dos& dos,
                                                        const FbbConf& conf);

}  // namespace vorrand
