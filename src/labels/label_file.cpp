#include "labels/label_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "labels/label_list.h"
#include "labels/label_merge.h"
#include "platform/program_end.h"
#include "util/boxes.h"

namespace vorrand {

namespace {

constexpr char kCannotOpen[] = "Could not open YAPPLBL.SYS - Press any key to exit";
constexpr char kCannotWrite[] = "Could not write YAPPLBL.SYS - Press any key to exit";
constexpr char kMergedNotice[] = "YAPPLBL.SYS was changed by another program - changes merged";

// Records per read and write call: large blocks keep a label file of a
// million records quick to load and save.
constexpr std::size_t kBlockRecords = 8192;
constexpr std::size_t kBlockSize = kBlockRecords * kLabelRecordSize;

constexpr std::uint64_t kHashPrime = 0x100000001b3u;

std::string LabelFilePath(std::string_view label_dir) {
  std::string path(label_dir);
  path += kLabelFileName;
  return path;
}

// Fills `buffer` from `file` as far as the file goes; the count read.
DosResult<std::size_t> ReadBlock(DosFile& file, std::span<char> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const DosResult<std::size_t> got = file.Read(buffer.subspan(filled));
    if (!got.ok()) return {filled, got.error};
    if (got.value == 0) break;
    filled += got.value;
  }
  return {filled, DosError::kNone};
}

// The label file as it is now: its whole records and the hash of its bytes.
struct FileNow {
  std::vector<LabelRecord> records;
  std::uint64_t hash = 0;
};

// nullopt when the file cannot be read.
std::optional<FileNow> ReadWholeFile(Dos& dos, const std::string& path) {
  DosResult<DosFile> opened = dos.Open(path, /*write=*/false);
  if (!opened.ok()) return std::nullopt;
  FileNow now;
  FileHash hash;
  std::vector<char> buffer(kBlockSize);
  while (true) {
    const DosResult<std::size_t> got = ReadBlock(opened.value, buffer);
    if (!got.ok()) return std::nullopt;
    if (got.value == 0) break;
    const std::span<const char> block(buffer.data(), got.value);
    hash.Add(block);
    // A partial last record is no record.
    for (std::size_t at = 0; at + kLabelRecordSize <= block.size(); at += kLabelRecordSize) {
      now.records.push_back(DecodeRecord(
          std::span<const char, kLabelRecordSize>(block.data() + at, kLabelRecordSize)));
    }
    if (got.value < buffer.size()) break;
  }
  (void)opened.value.Close();  // only read: nothing can be lost at the close
  now.hash = hash.value();
  return now;
}

enum class WriteOutcome : std::uint8_t { kWritten, kCannotCreate, kWriteFailed };

// Writes the records that `next` gives (nullptr at the end) as a new file
// renamed over `path`; *hash gets the hash of the bytes written.
template <typename NextRecord>
WriteOutcome WriteRecords(Dos& dos, const std::string& path, NextRecord next, std::uint64_t* hash) {
  DosResult<DosReplacement> replacement = dos.BeginReplace(path);
  if (!replacement.ok()) return WriteOutcome::kCannotCreate;
  std::string buffer;  // grows up to one block
  FileHash written;
  auto flush = [&]() -> bool {
    written.Add(buffer);
    const DosError error = replacement.value.file().Write(buffer);
    buffer.clear();
    return error == DosError::kNone;
  };
  while (const LabelRecord* record = next()) {
    const std::array<char, kLabelRecordSize> bytes = EncodeRecord(*record);
    buffer.append(bytes.data(), bytes.size());
    if (buffer.size() >= kBlockSize && !flush()) {
      replacement.value.Abandon();
      return WriteOutcome::kWriteFailed;
    }
  }
  if (!buffer.empty() && !flush()) {
    replacement.value.Abandon();
    return WriteOutcome::kWriteFailed;
  }
  // Commit removes the new file itself when it fails.
  if (replacement.value.Commit() != DosError::kNone) return WriteOutcome::kWriteFailed;
  *hash = written.value();
  return WriteOutcome::kWritten;
}

// Records what the label file holds after this run wrote it.
void RememberWritten(Dos& dos, const std::string& path, std::uint64_t hash, LabelList& labels) {
  LoadedFileFacts& loaded = labels.loaded();
  loaded.existed = true;
  loaded.hash = hash;
  const DosResult<FileFacts> facts = dos.Facts(path);
  loaded.facts = facts.ok() ? facts.value : FileFacts{};
}

SaveResult Reported(Screen& screen, WriteOutcome outcome) {
  switch (outcome) {
    case WriteOutcome::kCannotCreate:
      ErrorBox(screen, kCannotOpen);
      return SaveResult::kCannotCreate;
    case WriteOutcome::kWriteFailed:
      ErrorBox(screen, kCannotWrite);
      return SaveResult::kWriteFailed;
    case WriteOutcome::kWritten:
      break;
  }
  return SaveResult::kSaved;
}

// The records on disk when the label file is no longer the one loaded (and
// not gone); nullopt when it is unchanged, gone or unreadable.
std::optional<FileNow> ChangedSinceLoading(Dos& dos, const std::string& path,
                                           const LoadedFileFacts& loaded) {
  if (!loaded.existed) return std::nullopt;
  const DosResult<FileFacts> facts = dos.Facts(path);
  if (!facts.ok() || facts.value == loaded.facts) return std::nullopt;
  // A new time alone is no change: compare the bytes.
  std::optional<FileNow> now = ReadWholeFile(dos, path);
  if (!now || now->hash == loaded.hash) return std::nullopt;
  return now;
}

}  // namespace

std::string_view FieldView(std::span<const char> field) {
  const void* zero = std::memchr(field.data(), 0, field.size());
  const std::size_t length =
      zero == nullptr ? field.size()
                      : static_cast<std::size_t>(static_cast<const char*>(zero) - field.data());
  return std::string_view(field.data(), length);
}

std::string FieldText(std::span<const char> field) { return std::string(FieldView(field)); }

void SetFieldText(std::span<char> field, std::string_view text) {
  std::fill(field.begin(), field.end(), '\0');
  if (field.empty()) return;
  const std::size_t length = std::min(text.size(), field.size() - 1);
  std::copy_n(text.data(), length, field.data());
}

std::array<char, kLabelRecordSize> EncodeRecord(const LabelRecord& record) {
  std::array<char, kLabelRecordSize> bytes{};
  std::copy(record.path.begin(), record.path.end(), bytes.begin());
  std::copy(record.label.begin(), record.label.end(), bytes.begin() + 80);
  const auto stamp = static_cast<std::uint32_t>(record.stamp);
  for (int i = 0; i < 4; ++i) bytes[120 + i] = static_cast<char>((stamp >> (8 * i)) & 0xFFu);
  std::copy(record.reserved.begin(), record.reserved.end(), bytes.begin() + 124);
  return bytes;
}

LabelRecord DecodeRecord(std::span<const char, kLabelRecordSize> bytes) {
  LabelRecord record;
  std::copy_n(bytes.begin(), 80, record.path.begin());
  std::copy_n(bytes.begin() + 80, 40, record.label.begin());
  std::uint32_t stamp = 0;
  for (int i = 0; i < 4; ++i) {
    stamp |= std::uint32_t{static_cast<unsigned char>(bytes[120 + i])} << (8 * i);
  }
  record.stamp = static_cast<TimeStamp>(stamp);
  std::copy_n(bytes.begin() + 124, 4, record.reserved.begin());
  return record;
}

void FileHash::Add(std::span<const char> block) {
  length_ += block.size();
  // Four independent lanes let the multiplications overlap.
  std::size_t at = 0;
  for (; at + 32 <= block.size(); at += 32) {
    for (std::size_t lane = 0; lane < 4; ++lane) {
      std::uint64_t word;
      std::memcpy(&word, block.data() + at + 8 * lane, 8);
      lanes_[lane] = (lanes_[lane] ^ word) * kHashPrime;
    }
  }
  for (; at < block.size(); ++at) {
    lanes_[0] = (lanes_[0] ^ static_cast<unsigned char>(block[at])) * kHashPrime;
  }
}

std::uint64_t FileHash::value() const {
  std::uint64_t hash = length_;
  for (const std::uint64_t lane : lanes_) hash = (hash ^ lane) * kHashPrime;
  return hash;
}

std::uint64_t FileHashOf(std::span<const char> bytes) {
  FileHash hash;
  hash.Add(bytes);
  return hash.value();
}

void LoadLabelFile(Screen& screen, Dos& dos, std::string_view label_dir, LabelList& labels) {
  const std::string path = LabelFilePath(label_dir);
  DosResult<DosFile> opened = dos.Open(path, /*write=*/true);
  if (!opened.ok()) {
    ErrorBox(screen, kCannotOpen);
    // The line end goes below the start-up text, where the program ends.
    screen.EndFullScreen();
    screen.WriteLine("");
    EndProgram(1);
  }
  DosFile& file = opened.value;
  // A length that is not a whole number of records ends the run before a
  // single record is taken.
  const DosResult<std::int64_t> size = file.Size();
  if (!size.ok()) EndWithRunTimeError(size.error);
  if (size.value % static_cast<std::int64_t>(kLabelRecordSize) != 0) {
    EndWithRunTimeError(DosError::kReadPastEnd);
  }
  const DosResult<FileFacts> facts = dos.Facts(path);

  labels.FreeLabelList();
  labels.ClearJournal();
  FileHash hash;
  // A small file needs no large buffer; at least one record's room lets the
  // loop see the end of an empty file.
  std::vector<char> buffer(
      static_cast<std::size_t>(std::clamp<std::int64_t>(size.value, kLabelRecordSize, kBlockSize)));
  while (true) {
    const DosResult<std::size_t> got = ReadBlock(file, buffer);
    if (!got.ok()) EndWithRunTimeError(got.error);
    if (got.value % kLabelRecordSize != 0) EndWithRunTimeError(DosError::kReadPastEnd);
    const std::span<const char> block(buffer.data(), got.value);
    hash.Add(block);
    for (std::size_t at = 0; at < block.size(); at += kLabelRecordSize) {
      labels.AppendLoaded(DecodeRecord(
          std::span<const char, kLabelRecordSize>(block.data() + at, kLabelRecordSize)));
    }
    if (got.value < buffer.size()) break;
  }
  if (const DosError error = file.Close(); error != DosError::kNone) EndWithRunTimeError(error);
  labels.LabelCursorFirst();

  LoadedFileFacts& loaded = labels.loaded();
  loaded.existed = true;
  loaded.facts = facts.ok() ? facts.value : FileFacts{};
  loaded.hash = hash.value();
}

SaveResult SaveLabelFile(Screen& screen, Dos& dos, std::string_view label_dir, LabelList& labels) {
  const std::string path = LabelFilePath(label_dir);
  std::uint64_t hash = 0;

  if (std::optional<FileNow> now = ChangedSinceLoading(dos, path, labels.loaded())) {
    const std::vector<LabelRecord> merged = MergeJournal(std::move(now->records), labels.journal());
    std::size_t index = 0;
    const WriteOutcome outcome = WriteRecords(
        dos, path,
        [&]() -> const LabelRecord* { return index < merged.size() ? &merged[index++] : nullptr; },
        &hash);
    labels.LabelCursorLast();
    if (outcome != WriteOutcome::kWritten) return Reported(screen, outcome);
    // The list becomes the file written, so that a later save starts from it.
    labels.ReplaceAllRecords(merged);
    labels.ClearJournal();
    RememberWritten(dos, path, hash, labels);
    TimedNotice(screen, kMergedNotice, kNoticeMs);
    return SaveResult::kMerged;
  }

  labels.LabelCursorFirst();
  LabelNode* node = labels.cursor();
  const WriteOutcome outcome = WriteRecords(
      dos, path,
      [&]() -> const LabelRecord* {
        if (node == nullptr) return nullptr;
        const LabelRecord* record = &node->record;
        node = node->next;
        return record;
      },
      &hash);
  labels.LabelCursorLast();
  if (outcome != WriteOutcome::kWritten) return Reported(screen, outcome);
  labels.ClearJournal();
  RememberWritten(dos, path, hash, labels);
  return SaveResult::kSaved;
}

}  // namespace vorrand
