#include "labels/label_file.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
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

// Times a save builds the file anew on what another program wrote meanwhile
// before it gives up.
constexpr int kSaveRounds = 8;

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

// The label file as this run last saw it: what a save expects to replace.
struct FileSeen {
  FileFacts facts;
  std::uint64_t hash = 0;
};

// The label file as it is now: its whole records, its facts taken before
// they were read and the hash of its bytes.
struct FileNow {
  std::vector<LabelRecord> records;
  FileSeen seen;
};

// nullopt when the file cannot be read.
std::optional<FileNow> ReadWholeFile(Dos& dos, const std::string& path, const FileFacts& facts) {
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
  now.seen = FileSeen{facts, hash.value()};
  return now;
}

// The label file when it is no longer the one `seen` describes (and not
// gone); nullopt when it is the same, gone or unreadable. A new time with the
// same bytes is no change: `seen` then takes the new facts, so that the next
// look needs no read.
std::optional<FileNow> ChangedSince(Dos& dos, const std::string& path, FileSeen& seen) {
  const DosResult<FileFacts> facts = dos.Facts(path);
  if (!facts.ok() || facts.value == seen.facts) return std::nullopt;
  std::optional<FileNow> now = ReadWholeFile(dos, path, facts.value);
  if (!now) return std::nullopt;
  if (now->seen.hash == seen.hash) {
    seen.facts = facts.value;
    return std::nullopt;
  }
  return now;
}

// Writes the records that `next` gives (nullptr at the end) to the new file
// of `replacement` and forces them to the disk; *hash gets the hash of the
// bytes written. The error of a write that failed (the new file is then
// removed).
template <typename NextRecord>
DosError WriteRecords(DosReplacement& replacement, NextRecord next, std::uint64_t* hash) {
  std::string buffer;  // grows up to one block
  FileHash written;
  auto flush = [&]() -> DosError {
    written.Add(buffer);
    const DosError error = replacement.file().Write(buffer);
    buffer.clear();
    return error;
  };
  while (const LabelRecord* record = next()) {
    const std::array<char, kLabelRecordSize> bytes = EncodeRecord(*record);
    buffer.append(bytes.data(), bytes.size());
    if (buffer.size() >= kBlockSize) {
      if (const DosError error = flush(); error != DosError::kNone) {
        replacement.Abandon();
        return error;
      }
    }
  }
  if (!buffer.empty()) {
    if (const DosError error = flush(); error != DosError::kNone) {
      replacement.Abandon();
      return error;
    }
  }
  // Sync removes the new file itself when it fails.
  if (const DosError error = replacement.Sync(); error != DosError::kNone) return error;
  *hash = written.value();
  return DosError::kNone;
}

// Records what the label file holds after this run wrote it.
void RememberWritten(Dos& dos, const std::string& path, std::uint64_t hash, LabelList& labels) {
  LoadedFileFacts& loaded = labels.loaded();
  loaded.existed = true;
  loaded.hash = hash;
  const DosResult<FileFacts> facts = dos.Facts(path);
  loaded.facts = facts.ok() ? facts.value : FileFacts{};
}

SaveResult Failed(Screen& screen, SaveResult result, DosError error, DosError* failure) {
  ErrorBox(screen, result == SaveResult::kCannotCreate ? kCannotOpen : kCannotWrite);
  if (failure != nullptr) *failure = error;
  return result;
}

SaveHook g_save_hook;

void Hook(SaveStage stage, int round) {
  if (g_save_hook) g_save_hook(stage, round);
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

void SetSaveHook(SaveHook hook) { g_save_hook = std::move(hook); }

SaveResult SaveLabelFile(Screen& screen, Dos& dos, std::string_view label_dir, LabelList& labels,
                         DosError* failure) {
  const std::string path = LabelFilePath(label_dir);
  if (failure != nullptr) *failure = DosError::kNone;
  FileSeen seen{labels.loaded().facts, labels.loaded().hash};
  // Set once the file is found changed: this run's changes replayed on it.
  std::optional<std::vector<LabelRecord>> merged;
  if (labels.loaded().existed) {
    if (std::optional<FileNow> now = ChangedSince(dos, path, seen)) {
      merged = MergeJournal(std::move(now->records), labels.journal());
      seen = now->seen;
    }
  }

  std::uint64_t hash = 0;
  for (int round = 0;; ++round) {
    DosResult<DosReplacement> replacement = dos.BeginReplace(path);
    if (!replacement.ok()) {
      labels.LabelCursorLast();
      return Failed(screen, SaveResult::kCannotCreate, replacement.error, failure);
    }
    Hook(SaveStage::kWriting, round);
    DosError error;
    if (merged) {
      std::size_t index = 0;
      error = WriteRecords(
          replacement.value,
          [&]() -> const LabelRecord* {
            return index < merged->size() ? &(*merged)[index++] : nullptr;
          },
          &hash);
    } else {
      labels.LabelCursorFirst();
      LabelNode* node = labels.cursor();
      error = WriteRecords(
          replacement.value,
          [&]() -> const LabelRecord* {
            if (node == nullptr) return nullptr;
            const LabelRecord* record = &node->record;
            node = node->next;
            return record;
          },
          &hash);
    }
    labels.LabelCursorLast();
    if (error != DosError::kNone) return Failed(screen, SaveResult::kWriteFailed, error, failure);

    // The other program may have written the file while this one was being
    // written: look once more just before the rename, and build the file
    // again on what it holds now rather than replace records unseen.
    Hook(SaveStage::kBeforeReplacing, round);
    if (std::optional<FileNow> now = ChangedSince(dos, path, seen)) {
      replacement.value.Abandon();
      Hook(SaveStage::kDone, round);
      if (round + 1 == kSaveRounds) {
        return Failed(screen, SaveResult::kWriteFailed, DosError::kAccessDenied, failure);
      }
      merged = MergeJournal(std::move(now->records), labels.journal());
      seen = now->seen;
      continue;
    }
    error = replacement.value.Commit();
    Hook(SaveStage::kDone, round);
    if (error != DosError::kNone) return Failed(screen, SaveResult::kWriteFailed, error, failure);
    break;
  }

  labels.ClearJournal();
  if (merged) {
    // The list becomes the file written, so that a later save starts from it.
    labels.ReplaceAllRecords(*merged);
    RememberWritten(dos, path, hash, labels);
    TimedNotice(screen, kMergedNotice, kNoticeMs);
    return SaveResult::kMerged;
  }
  RememberWritten(dos, path, hash, labels);
  return SaveResult::kSaved;
}

}  // namespace vorrand
