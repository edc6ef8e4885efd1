#pragma once
// A small LinFBB installation in a temporary tree (see bbs_tree.h for what
// it shares with the FBB 5.15 one), laid out as Debian's fbb package lays it
// out below the tree's root:
//   etc/ax25/fbb/fbb.conf        the configuration (FBBCONF names it)
//   var/ax25/fbb/                the data directory, with yapplbl.dat
//   var/ax25/fbb/fbbdos/         virtual disk C:
//   var/ax25/fbb/fbbdos/yapp/    the file area, C:\YAPP\ to LinFBB's users
//   var/ax25/fbb/mail/           the directory of the import file mail.in
// Also builders of LinFBB label-file records, written apart from the
// program's own encoder.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/bbs_tree.h"
#include "support/pty_terminal.h"
#include "support/temp_tree.h"

namespace vorrand::test {

// The bytes of one yapplbl.dat record of `record_size` bytes (168 with
// 8-byte C longs, 160 with 4-byte ones): nomfic[80] and label[40]
// zero-padded (cut to 79 and 39 characters), owner[8] zero-padded (cut to
// 7), index and date_creation as little-endian longs of (record_size - 152) /
// 2 bytes each, then free[24].
std::string LinFbbRecordBytes(std::size_t record_size, std::string_view path,
                              std::string_view label, std::string_view owner = "F6XYZ",
                              std::int64_t index = 0, std::int64_t date_creation = 0,
                              std::array<char, 24> free = {});

// One LinFBB record decoded by the same layout, for checking what was saved.
struct LinFbbRecordFields {
  std::string path, label, owner;
  std::int64_t index = 0;
  std::int64_t date_creation = 0;
  std::string free;  // all 24 bytes
};
// The records of yapplbl.dat bytes (a partial last record is dropped).
std::vector<LinFbbRecordFields> LinFbbRecordsOf(std::string_view bytes, std::size_t record_size);

class LinFbbFixture : public BbsTree {
 public:
  // Makes the directories and writes fbb.conf (callsign F6XYZ.FRPA.FRA.EU,
  // data, fbbdos, yapp and import naming the tree's directories, then
  // `extra_conf` lines) and yapplbl.dat with `label_file` (empty by default).
  explicit LinFbbFixture(std::string_view label_file = "", std::string_view extra_conf = "");

  // Host paths of the tree's parts (LabelFilePath: yapplbl.dat).
  std::string ConfPath() const;
  std::string DataDir() const;
  std::string DiskC() const;
  std::string YappDir() const;
  std::string ImportPath() const;
  // fbb.conf as the constructor writes it, `extra_conf` at its end.
  std::string ConfText(std::string_view extra_conf = "") const;
  void WriteConf(std::string_view text) const;

  // Writes / reads a file of the yapp area by its path below it ("keps.zip").
  void WriteYappFile(std::string_view relative, std::string_view bytes) const;
  std::string ReadYappFile(std::string_view relative) const;

 protected:
  // FBB removed, FBBCONF naming the tree's fbb.conf, VORRAND_DRIVES removed.
  std::vector<std::string> BbsEnv() const override;
};

}  // namespace vorrand::test
