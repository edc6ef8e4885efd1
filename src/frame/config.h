#pragma once
// The BBS's configuration: the environment variable FBB names the BBS's
// directory, and its INIT.SRV gives the callsign, the label directory, the
// file area and the mail-import file by line position.

#include <string>

#include "platform/dos.h"
#include "platform/screen.h"

namespace vorrand {

struct BbsConfig {
  std::string fbb_dir;      // FBB as set, with one trailing backslash
  std::string callsign;     // value line 1, one trailing "." removed
  std::string label_dir;    // value line 5
  std::string file_area;    // value line 9
  std::string mail_import;  // value line 14
};

// Reads FBB and INIT.SRV into `config`, writing the warnings and errors as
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
