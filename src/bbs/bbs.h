#pragma once
// The BBS that Vorrand serves, as one value. This folder is the one place
// that knows the two BBSes, FBB 5.15 and LinFBB: it reads the configuration
// (config.h) and hands each layer below the plain value that layer defines
// for what it needs, so that no layer below asks which BBS it is:
// - the DOS layer its drives (DriveMapping, dos.h);
// - the browser the file area, a DOS path on those drives;
// - the label file unit the label file's place, name and record codec
//   (LabelFileSpec, label_file.h; the codecs are record_codec.h);
// - posting the mail-import file, its lock and the encoder (PostTarget,
//   send.h), with the callsign the messages are sent from.
// A front end calls ReadBbs once, builds its Dos from the drives and passes
// the values on; it needs no screen to do so.

#include <optional>
#include <string>
#include <vector>

#include "bbs/config.h"
#include "dos/dos.h"
#include "labels/label_file.h"
#include "send/send.h"

namespace vorrand {

struct Bbs {
  std::string callsign;  // CP437, upper-cased, one trailing "." removed
  std::vector<DriveMapping> drives;
  // The DOS path of the file area, entered at start-up: FBB 5.15's value
  // line 9, or LinFBB's yapp directory on the drives ("C:\YAPP\").
  std::string file_area;
  LabelFileSpec label_file;
  PostTarget post_target;
};

// The BBS the environment names, whole:
// - FBB set and not empty: FBB 5.15. The drives are VORRAND_DRIVES
//   (ParseDriveMap); INIT.SRV is read over them (ReadBbsConfig). The label
//   file is YAPPLBL.SYS in the label directory, in 128-byte records; the
//   mail-import file is value line 14, its lock the same name with the
//   extension "LCK", the encoder 7PLUS.EXE in the FBB directory.
// - Else, when LinFBB's fbb.conf (FbbConfPath) exists: LinFBB. It is read
//   (ReadFbbConf); its disks and VORRAND_DRIVES give the drives
//   (LinFbbDrives), and the yapp directory on them the file area. The label
//   file is yapplbl.dat in the data directory by its host path, in LinFBB's
//   records, owned by the callsign up to its first "." (7 characters at
//   most); the mail-import file is `import` by its host path, exactly as
//   spelled, its lock the same with the extension ".lck"; the encoder is the
//   `7plus` on PATH.
// - Else as FBB 5.15, which reports the unset FBB.
// Warnings and failures are told to `report` as lines (config.h gives
// them); a malformed VORRAND_DRIVES is one line "Error! - VORRAND_DRIVES:
// ...". nullopt after a failure's lines, with *failure saying how the
// program ends.
[[nodiscard]] std::optional<Bbs> ReadBbs(BbsReport& report, BbsFailure* failure);

// The parts of ReadBbs that build the value, once the configuration is read:
// FBB 5.15's from `config` over `drives`; LinFBB's from `conf`, its drives
// and the file area found on them.
Bbs Fbb515Bbs(const BbsConfig& config, std::vector<DriveMapping> drives);
Bbs LinFbbBbs(const FbbConf& conf, std::vector<DriveMapping> drives, std::string file_area);

}  // namespace vorrand
