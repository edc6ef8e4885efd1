#pragma once
// The BBS's configuration, from one of two BBSes:
// - FBB 5.15, when the environment variable FBB is set and not empty: FBB
//   names the BBS's directory, and its INIT.SRV gives the callsign, the label
//   directory, the file area and the mail-import file by line position.
// - LinFBB, when FBB is unset or empty and LinFBB's fbb.conf exists (FBBCONF
//   names it, else /etc/ax25/fbb/fbb.conf): lines "key = value" give the
//   callsign, the data directory (which holds the label file yapplbl.dat), the
//   virtual disks (fbbdos, which become the drives), the file area (yapp) and
//   the mail-import file (import). Its paths are host paths, case kept.
// With neither, start-up ends with the message for an unset FBB.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "screen/screen.h"

namespace vorrand {

enum class BbsMode : std::uint8_t { kFbb515, kLinFbb };

// What the rest of the program knows of the BBS. The DOS paths (FBB 5.15's
// values, the file area) are CP437 texts of at most 255 characters; LinFBB's
// files are host paths and need lie on no drive.
struct BbsConfig {
  BbsMode mode = BbsMode::kFbb515;
  // FBB 5.15: FBB as set, with one trailing backslash. LinFBB: empty.
  std::string fbb_dir;
  // FBB 5.15: value line 1; LinFBB: `callsign`, upper-cased. One trailing "."
  // removed.
  std::string callsign;
  // FBB 5.15: value line 5 (the label file is label_dir + "YAPPLBL.SYS").
  // LinFBB: empty; label_file names the label file.
  std::string label_dir;
  // The DOS path of the file area, entered at start-up. FBB 5.15: value line
  // 9. LinFBB: the `yapp` directory on the drives ("C:\YAPP\"), with one
  // trailing backslash.
  std::string file_area;
  // FBB 5.15: value line 14, the DOS path of the mail-import file. LinFBB:
  // empty; import_file names the mail-import file.
  std::string mail_import;
  // LinFBB only (empty for FBB 5.15):
  HostFilePath conf_file;    // the fbb.conf read
  HostFilePath label_file;   // `data` + "/yapplbl.dat"
  HostFilePath import_file;  // `import` exactly as written
};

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
// On failure one plain line "Error! - ..." naming the file (and the line
// where one is at fault, its text cut after 40 characters) is written and
// the program ends with status 1: the file cannot be opened or read; a line
// without "=" or without a key; a path (data, yapp, import, a disk of
// fbbdos) that is not absolute; fbbdos with more than 8 disks; no callsign,
// or an empty one.
FbbConf ReadFbbConf(Screen& screen, const HostFilePath& file);

// The drives in LinFBB mode: the disks of fbbdos whose directories exist,
// A: to H: in order, then the drives of `drive_map` (VORRAND_DRIVES, nullptr
// or "" for none) replacing the drive of their letter or added after them.
// A malformed `drive_map` gets the line "Error! - VORRAND_DRIVES: ...", no
// drive at all the line for a file area on no drive; both end the program
// with status 1.
std::vector<DriveMapping> LinFbbDrives(Screen& screen, const FbbConf& conf, const char* drive_map);

// Fills `config` in LinFBB mode from `conf`, placing the file area on the
// drives of `dos`. When the yapp directory lies on no drive: one plain line
// "Error! - ..." naming it, status 1.
void SetLinFbbConfig(Screen& screen, const Dos& dos, const FbbConf& conf, BbsConfig& config);

// FBB 5.15 mode: reads FBB and INIT.SRV into `config`, writing the warnings and errors as
// plain lines on `screen`. Ends the program with status 1 when FBB is unset or
// empty or INIT.SRV cannot be opened, and with the DOS error code when a line
// cannot be read. A version line (the first line, taken as it stands) without
// "FBB", or with "FBB" but without "5.15", gets its warning lines and start-up
// goes on. Value lines that the file lacks are empty.
void ReadBbsConfig(Screen& screen, Dos& dos, BbsConfig& config);

// The next value line of the open INIT.SRV: the next line that is not a
// comment, its first 255 characters without blanks at either end and with a-z
// upper-cased. A line beginning with "#" after that is a comment and skipped;
// an empty line is a value line. At the end of the file the value is empty.
std::string ReadValueLine(DosFile& file);

}  // namespace vorrand
