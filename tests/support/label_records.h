#pragma once
// Builders of label-file bytes and records for tests, written apart from the
// program's own encoder so that a fault there cannot hide in the fixtures.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "labels/label_file.h"
#include "labels/label_list.h"

namespace vorrand::test {

// The 128 bytes of a record: path and label zero-padded (cut to 79 and 39
// characters), the stamp least significant byte first, the 4 reserved bytes.
std::string RecordBytes(std::string_view path, std::string_view label, std::int32_t stamp = 0,
                        std::array<char, 4> reserved = {});

// The same record as a LabelRecord.
LabelRecord MakeRecord(std::string_view path, std::string_view label, std::int32_t stamp = 0,
                       std::array<char, 4> reserved = {});

// The Path texts of the list from its first node to its last; the cursor
// does not move.
std::vector<std::string> PathsOf(const LabelList& labels);
// The list's records from the first node to the last.
std::vector<LabelRecord> RecordsOf(const LabelList& labels);
// The bytes of `records` as a label file holds them.
std::string FileBytes(const std::vector<LabelRecord>& records);
// "Path=Label" for each whole 128-byte record of a label file's bytes,
// leaving out the stamps and reserved bytes.
std::vector<std::string> LabelTexts(std::string_view file);
// A 128-byte record without its stamp (bytes 120-123), which a new or
// edited label takes from the clock; and each whole record of a label
// file's bytes so.
std::string WithoutStamp(std::string_view record);
std::vector<std::string> WithoutStamps(std::string_view file);

// FBB 5.15's label file: YAPPLBL.SYS in `label_dir` (which ends with a
// backslash) on the drives, in 128-byte records.
LabelFileSpec YapplblSysIn(std::string_view label_dir);
// LinFBB's label file: yapplbl.dat at `host_file`, its records made owned by
// `owner`.
LabelFileSpec YapplblDatAt(const std::string& host_file, std::string_view owner);

}  // namespace vorrand::test
