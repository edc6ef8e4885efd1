#pragma once
// The label file YAPPLBL.SYS: a headerless run of 128-byte records, each the
// full DOS path of a file, its label and a time stamp. This unit reads and
// writes whole files; the list in memory is label_list.h.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/screen.h"
#include "util/calendar.h"

namespace vorrand {

inline constexpr std::size_t kLabelRecordSize = 128;
inline constexpr std::size_t kPathFieldSize = 80;
inline constexpr std::size_t kLabelFieldSize = 40;
inline constexpr char kLabelFileName[] = "YAPPLBL.SYS";

// One record, byte for byte as in the file once encoded.
struct LabelRecord {
  std::array<char, 80> path{};     // zero-terminated, zero-padded
  std::array<char, 40> label{};    // zero-terminated, zero-padded
  TimeStamp stamp = 0;             // least significant byte first on disk
  std::array<char, 4> reserved{};  // the BBS's: kept as read, zero when new
};

// The bytes of `field` up to its first zero byte.
std::string FieldText(std::span<const char> field);

// The same bytes as a view into the field.
std::string_view FieldView(std::span<const char> field);

// Zero-fills `field`, then copies `text` to its start, cut to one byte less
// than the field so that a zero byte always ends it.
void SetFieldText(std::span<char> field, std::string_view text);

// The 128 bytes of a record as stored, and back.
std::array<char, kLabelRecordSize> EncodeRecord(const LabelRecord& record);
LabelRecord DecodeRecord(std::span<const char, kLabelRecordSize> bytes);

// A 64-bit hash of a file's bytes (FNV-1a over 8-byte words in four
// interleaved lanes), fed block by block in file order. Every block but the
// last must be a multiple of 32 bytes long.
class FileHash {
 public:
  void Add(std::span<const char> block);
  std::uint64_t value() const;

 private:
  std::array<std::uint64_t, 4> lanes_{0xcbf29ce484222325u, 0x84222325cbf29ce4u, 0x9ce484222325cbf2u,
                                      0x2325cbf29ce48422u};
  std::uint64_t length_ = 0;
};

// The FileHash of `bytes` taken as one block.
std::uint64_t FileHashOf(std::span<const char> bytes);

}  // namespace vorrand
