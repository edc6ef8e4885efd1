/*
 * Lays out 128-byte label-file records as raw bytes or as LabelRecord values, and reduces lists
 * and file bytes to short texts a test can compare. RecordBytes and FileBytes place the stamp at
 * byte 120 and the reserved bytes at 124, and WithoutStamp and LabelTexts cut at matching offsets,
 * so a change of layout touches them together. Lists are read through RecordsOf, on which PathsOf
 * builds. The last two functions pair a label file's place with the codec for its format.
 */
#include "support/label_records.h"

#include <algorithm>
#include <memory>

#include "labels/record_codec.h"

namespace vorrand::test {

std::string RecordBytes(std::string_view path, std::string_view label, std::int32_t stamp,
                        std::array<char, 4> reserved) {
  std::string bytes(128, '\0');
  // Each replace puts in as many bytes as it takes out, so the string stays at 128. Stopping at 79
  // keeps byte 79 zero even after a cut.
  bytes.replace(0, std::min<std::size_t>(path.size(), 79), path.substr(0, 79));
  bytes.replace(80, std::min<std::size_t>(label.size(), 39), label.substr(0, 39));
  const auto value = static_cast<std::uint32_t>(stamp);
  // The unsigned copy keeps the shifts free of sign bits: 0x01020304 is stored as 04 03 02 01, and
  // -1 as four FF bytes.
  for (int i = 0; i < 4; ++i) bytes[120 + i] = static_cast<char>(value >> (8 * i) & 0xFF);
  std::copy(reserved.begin(), reserved.end(), bytes.begin() + 124);
  return bytes;
}

LabelRecord MakeRecord(std::string_view path, std::string_view label, std::int32_t stamp,
                       std::array<char, 4> reserved) {
  LabelRecord record;
  std::copy_n(path.data(), std::min<std::size_t>(path.size(), 79), record.path.data());
  std::copy_n(label.data(), std::min<std::size_t>(label.size(), 39), record.label.data());
  record.stamp = stamp;
  record.reserved = reserved;
  return record;
}

std::vector<std::string> PathsOf(const LabelList& labels) {
  std::vector<std::string> paths;
  for (const LabelRecord& record : RecordsOf(labels)) paths.push_back(FieldText(record.path));
  return paths;
}

std::vector<LabelRecord> RecordsOf(const LabelList& labels) {
  // The cursor may stand anywhere in the list, so the walk first goes back to the head. A null
  // cursor gives no records.
  const LabelNode* node = labels.cursor();
  while (node != nullptr && node->previous != nullptr) node = node->previous;
  std::vector<LabelRecord> records;
  for (; node != nullptr; node = node->next) records.push_back(node->record);
  return records;
}

std::string FileBytes(const std::vector<LabelRecord>& records) {
  std::string bytes;
  for (const LabelRecord& record : records) {
    // Whole fields are copied, including what stands after the terminating zero.
    bytes.append(record.path.data(), 80);
    bytes.append(record.label.data(), 40);
    const auto value = static_cast<std::uint32_t>(record.stamp);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
    bytes.append(record.reserved.data(), 4);
  }
  return bytes;
}

std::string WithoutStamp(std::string_view record) {
  return std::string(record.substr(0, 120)) + std::string(record.substr(124, 4));
}

std::vector<std::string> WithoutStamps(std::string_view file) {
  std::vector<std::string> records;
  // 300 bytes give two records, at 0 and 128; a third would end at 384.
  for (std::size_t at = 0; at + 128 <= file.size(); at += 128) {
    records.push_back(WithoutStamp(file.substr(at, 128)));
  }
  return records;
}

std::vector<std::string> LabelTexts(std::string_view file) {
  std::vector<std::string> shown;
  for (std::size_t at = 0; at + 128 <= file.size(); at += 128) {
    const std::string_view path = file.substr(at, 80);
    const std::string_view label = file.substr(at + 80, 40);
    // Without a zero byte find gives npos, and substr then takes the whole field.
    shown.push_back(std::string(path.substr(0, path.find('\0'))) + "=" +
                    std::string(label.substr(0, label.find('\0'))));
  }
  return shown;
}

LabelFileSpec YapplblSysIn(std::string_view label_dir) {
  return LabelFileSpec{FileRef::OnDrives(std::string(label_dir) + kLabelFileName), kLabelFileName,
                       std::make_shared<Fbb515Codec>()};
}

LabelFileSpec YapplblDatAt(const std::string& host_file, std::string_view owner) {
  return LabelFileSpec{FileRef::OnHost(HostFilePath{host_file}), kLinFbbLabelFileName,
                       std::make_shared<LinFbbCodec>(owner)};
}

}  // namespace vorrand::test
