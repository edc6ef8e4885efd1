/*
 * Sets up a LinFBB tree for a test and encodes and decodes yapplbl.dat records. The path constants
 * are relative to the tree's root, and the configuration text, the environment and the file
 * helpers use them through the tree, so they agree on one place. The record builder and reader
 * derive the width of the C longs from the record size, so one layout serves both sizes.
 */
#include "support/linfbb_fixture.h"

#include <algorithm>

namespace vorrand::test {

namespace {

constexpr char kConf[] = "etc/ax25/fbb/fbb.conf";
constexpr char kData[] = "var/ax25/fbb";
constexpr char kDiskC[] = "var/ax25/fbb/fbbdos";
constexpr char kYapp[] = "var/ax25/fbb/fbbdos/yapp";
constexpr char kMail[] = "var/ax25/fbb/mail";
constexpr char kLabelFile[] = "var/ax25/fbb/yapplbl.dat";

// Stores the low `width` bytes of `value`, least significant first. The string must already reach
// at + width, since indexing does not lengthen it.
void PutLong(std::string& bytes, std::size_t at, std::size_t width, std::int64_t value) {
  const auto bits = static_cast<std::uint64_t>(value);
  for (std::size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(bits >> (8 * i) & 0xFF);
}

std::int64_t GetLong(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < width; ++i) {
    // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and set all
    // the bits above it.
    bits |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  }
  // Four bytes need their sign restored: FF FF FF FF is gathered as 4294967295 and must come back
  // as -1. Eight bytes already fill the type.
  if (width == 4) return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
  return static_cast<std::int64_t>(bits);
}

std::string TextOf(std::string_view field) {
  return std::string(field.substr(0, field.find('\0')));
}

}  // namespace

std::string LinFbbRecordBytes(std::size_t record_size, std::string_view path,
                              std::string_view label, std::string_view owner, std::int64_t index,
                              std::int64_t date_creation, std::array<char, 24> free) {
  // 152 is the part that does not vary: 80 + 40 + 8 bytes of text and 24 free. So 168 gives 8 and
  // 160 gives 4.
  const std::size_t width = (record_size - 152) / 2;
  std::string bytes(record_size, '\0');
  bytes.replace(0, std::min<std::size_t>(path.size(), 79), path.substr(0, 79));
  bytes.replace(80, std::min<std::size_t>(label.size(), 39), label.substr(0, 39));
  bytes.replace(120, std::min<std::size_t>(owner.size(), 7), owner.substr(0, 7));
  PutLong(bytes, 128, width, index);
  PutLong(bytes, 128 + width, width, date_creation);
  // The free bytes start at 144 in a 168-byte record and at 136 in a 160-byte one, and so end
  // exactly with the record.
  std::copy(free.begin(), free.end(), bytes.begin() + 128 + 2 * width);
  return bytes;
}

std::vector<LinFbbRecordFields> LinFbbRecordsOf(std::string_view bytes, std::size_t record_size) {
  const std::size_t width = (record_size - 152) / 2;
  std::vector<LinFbbRecordFields> records;
  for (std::size_t at = 0; at + record_size <= bytes.size(); at += record_size) {
    const std::string_view record = bytes.substr(at, record_size);
    records.push_back({TextOf(record.substr(0, 80)), TextOf(record.substr(80, 40)),
                       TextOf(record.substr(120, 8)), GetLong(record, 128, width),
                       GetLong(record, 128 + width, width),
                       std::string(record.substr(128 + 2 * width, 24))});
  }
  return records;
}

// The base class, and the tree in it, is complete before this body runs, so ConfText can already
// ask for host paths.
LinFbbFixture::LinFbbFixture(std::string_view label_file, std::string_view extra_conf)
    : BbsTree(kLabelFile) {
  tree().MakeDir(kYapp);
  tree().MakeDir(kMail);
  WriteConf(ConfText(extra_conf));
  WriteLabelFile(label_file);
}

std::string LinFbbFixture::ConfPath() const { return tree().Path(kConf); }
std::string LinFbbFixture::DataDir() const { return tree().Path(kData); }
std::string LinFbbFixture::DiskC() const { return tree().Path(kDiskC); }
std::string LinFbbFixture::YappDir() const { return tree().Path(kYapp); }
std::string LinFbbFixture::ImportPath() const { return tree().Path(kMail) + "/mail.in"; }

std::string LinFbbFixture::ConfText(std::string_view extra_conf) const {
  // Only the third of the eight fbbdos places is filled, the one for disk C:. The import line ends
  // with a newline, so `extra_conf` starts on a line of its own.
  return "#\n# FBB Set-up file\n#\nversion = FBB7.0.11\n\n# Callsign of BBS\ncallsign = "
         "F6XYZ.FRPA.FRA.EU\n\nssid = 1\nsysop = F6XYZ\n\n"
         "data = " +
         DataDir() + "\nconfig = " + tree().Path("etc/ax25/fbb") + "\nfbbdos = *,*," + DiskC() +
         ",*,*,*,*,*\nyapp = " + YappDir() + "\nimport = " + ImportPath() + "\n" +
         std::string(extra_conf);
}

void LinFbbFixture::WriteConf(std::string_view text) const { tree().Write(kConf, text); }

void LinFbbFixture::WriteYappFile(std::string_view relative, std::string_view bytes) const {
  tree().Write(std::string(kYapp) + "/" + std::string(relative), bytes);
}

std::string LinFbbFixture::ReadYappFile(std::string_view relative) const {
  return tree().Read(std::string(kYapp) + "/" + std::string(relative));
}

std::vector<std::string> LinFbbFixture::BbsEnv() const {
  // The two entries with nothing after the equals sign remove those variables, so values set in
  // the shell that runs the tests do not reach the program.
  return {"FBB=", "FBBCONF=" + ConfPath(), "VORRAND_DRIVES="};
}

}  // namespace vorrand::test
