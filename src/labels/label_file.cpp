#include "labels/label_file.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "dos/cp437.h"
#include "dos/program_end.h"
#include "dos/side_by_side.h"
#include "labels/label_list.h"
#include "labels/label_merge.h"
#include "labels/record_codec.h"
#include "util/boxes.h"
#include "util/text.h"

namespace vorrand {

namespace {

std::string CannotOpenText(std::string_view name) {
  return "Could not open " + std::string(name) + " - Press any key to exit";
}
std::string CannotWriteText(std::string_view name) {
  return "Could not write " + std::string(name) + " - Press any key to exit";
}
std::string MergedNoticeText(std::string_view name) {
  return std::string(name) + " was changed by another program - changes merged";
}

constexpr std::uint64_t kHashPrime = 0x100000001b3u;

// Times a save builds the file anew on what another program wrote meanwhile
// before it gives up.
constexpr int kSaveRounds = 8;

// The label file as saving and merging reach it: its place, and the codec of
// the list that is saved.
struct SaveTarget {
  Dos& dos;
  const FileRef& file;
  RecordCodec& codec;

  std::size_t record_size() const { return codec.record_size(); }

  // The records of one block of whole records, free ones left out.
  template <typename Take>
  void DecodeBlock(std::span<const char> block, Take take) const {
    const std::size_t size = record_size();
    for (std::size_t at = 0; at + size <= block.size(); at += size) {
      LabelRecord record;
      if (codec.Decode(block.subspan(at, size), record)) take(std::move(record));
    }
  }
  // Encodes `record` into `out`, which has room for record_size() bytes.
  void Encode(const LabelRecord& record, char* out) const {
    codec.Encode(record, std::span<char>(out, record_size()));
  }
};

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
std::optional<FileNow> ReadWholeFile(const SaveTarget& file, const FileFacts& facts) {
  DosResult<DosFile> opened = file.file.Open(file.dos, /*write=*/false);
  if (!opened.ok()) return std::nullopt;
  FileNow now;
  FileHash hash;
  std::vector<char> buffer(kBlockRecords * file.record_size());
  while (true) {
    const DosResult<std::size_t> got = ReadBlock(opened.value, buffer);
    if (!got.ok()) return std::nullopt;
    if (got.value == 0) break;
    const std::span<const char> block(buffer.data(), got.value);
    hash.Add(block);
    // A partial last record is no record.
    file.DecodeBlock(block, [&](LabelRecord record) { now.records.push_back(std::move(record)); });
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
std::optional<FileNow> ChangedSince(const SaveTarget& file, FileSeen& seen) {
  const DosResult<FileFacts> facts = file.file.Facts(file.dos);
  if (!facts.ok() || facts.value == seen.facts) return std::nullopt;
  std::optional<FileNow> now = ReadWholeFile(file, facts.value);
  if (!now) return std::nullopt;
  if (now->seen.hash == seen.hash) {
    seen.facts = facts.value;
    return std::nullopt;
  }
  return now;
}

// Blocks of encoded records on their way to the new file: one being filled
// while the one before is written.
struct RecordBlock {
  std::unique_ptr<char[]> bytes;
  std::size_t filled = 0;
  bool last = false;  // no record follows this block's
  bool full = false;  // filled, and not yet written
};

// Writes the records that `next` gives (nullptr at the end) to the new file
// of `replacement` and forces them to the disk; *hash gets the hash of the
// bytes written. The error of a write that failed (the new file is then
// removed). A second thread, where one can be had, encodes and hashes each
// block while this one writes the block before; `next` is called on that
// thread alone, in order.
template <typename NextRecord>
DosError WriteRecords(const SaveTarget& file, DosReplacement& replacement, NextRecord next,
                      std::uint64_t* hash) {
  const std::size_t record_size = file.record_size();
  const std::size_t block_size = kBlockRecords * record_size;
  FileHash written;
  // Fills `block` with the records that come next, each encoded straight
  // into its place (the block is not zeroed: only what the records fill is
  // written), and adds them to the hash.
  const auto fill = [&](RecordBlock& block) {
    block.filled = 0;
    while (block.filled < block_size) {
      const LabelRecord* record = next();
      if (record == nullptr) {
        block.last = true;
        break;
      }
      file.Encode(*record, block.bytes.get() + block.filled);
      block.filled += record_size;
    }
    if (block.filled > 0) written.Add(std::string_view(block.bytes.get(), block.filled));
  };
  const auto write = [&](const RecordBlock& block) {
    if (block.filled == 0) return DosError::kNone;
    return replacement.file().Write(std::string_view(block.bytes.get(), block.filled));
  };
  std::array<RecordBlock, 2> blocks;
  for (RecordBlock& block : blocks)
    block.bytes = std::make_unique_for_overwrite<char[]>(block_size);

  std::mutex lock;
  std::condition_variable changed;
  bool stop = false;  // a write failed: the encoding ends
  std::optional<std::thread> encoder = StartThreadTakingNoSignal([&] {
    for (std::size_t b = 0;; b ^= 1) {
      {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [&] { return stop || !blocks[b].full; });
        if (stop) return;
      }
      fill(blocks[b]);
      {
        const std::lock_guard<std::mutex> held(lock);
        blocks[b].full = true;
      }
      changed.notify_all();
      if (blocks[b].last) return;
    }
  });
  DosError error = DosError::kNone;
  if (encoder) {
    for (std::size_t b = 0;; b ^= 1) {
      {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [&] { return blocks[b].full; });
      }
      error = write(blocks[b]);
      const bool last = blocks[b].last;
      {
        const std::lock_guard<std::mutex> held(lock);
        blocks[b].full = false;
        if (error != DosError::kNone) stop = true;
      }
      changed.notify_all();
      if (last || error != DosError::kNone) break;
    }
    encoder->join();
  } else {
    // No thread: each block is encoded and then written here.
    for (RecordBlock& block = blocks[0]; error == DosError::kNone && !block.last;) {
      fill(block);
      error = write(block);
    }
  }
  if (error != DosError::kNone) {
    replacement.Abandon();
    return error;
  }
  // Sync removes the new file itself when it fails.
  if (const DosError sync_error = replacement.Sync(); sync_error != DosError::kNone) {
    return sync_error;
  }
  *hash = written.value();
  return DosError::kNone;
}

// Records what the label file holds after this run wrote it.
void RememberWritten(const SaveTarget& file, std::uint64_t hash, LabelList& labels) {
  LoadedFileFacts& loaded = labels.loaded();
  loaded.existed = true;
  loaded.hash = hash;
  const DosResult<FileFacts> facts = file.file.Facts(file.dos);
  loaded.facts = facts.ok() ? facts.value : FileFacts{};
}

SaveResult Failed(Screen& screen, const LabelFileSpec& spec, SaveResult result, DosError error,
                  DosError* failure) {
  ErrorBox(screen, result == SaveResult::kCannotCreate ? CannotOpenText(spec.name)
                                                       : CannotWriteText(spec.name));
  if (failure != nullptr) *failure = error;
  return result;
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
  // Four independent lanes let the multiplications overlap. They are held
  // in locals: lanes in the object would be stored and loaded again at each
  // step, as the block's bytes could alias them.
  std::uint64_t lane0 = lanes_[0], lane1 = lanes_[1], lane2 = lanes_[2], lane3 = lanes_[3];
  const auto word_at = [&block](std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, block.data() + at, 8);
    return word;
  };
  std::size_t at = 0;
  for (; at + 32 <= block.size(); at += 32) {
    lane0 = (lane0 ^ word_at(at)) * kHashPrime;
    lane1 = (lane1 ^ word_at(at + 8)) * kHashPrime;
    lane2 = (lane2 ^ word_at(at + 16)) * kHashPrime;
    lane3 = (lane3 ^ word_at(at + 24)) * kHashPrime;
  }
  for (; at < block.size(); ++at) {
    lane0 = (lane0 ^ static_cast<unsigned char>(block[at])) * kHashPrime;
  }
  lanes_ = {lane0, lane1, lane2, lane3};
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

void LoadLabelFile(Screen& screen, Dos& dos, const LabelFileSpec& spec, LabelList& labels) {
  DosResult<DosFile> opened = spec.file.Open(dos, /*write=*/true);
  if (!opened.ok() && opened.error == DosError::kFileNotFound && spec.codec->MissingFileIsEmpty() &&
      spec.file.CheckReplace(dos) == ReplaceProblem::kNone) {
    // Not made yet: no labels, and the first save makes the file.
    labels.FreeLabelList();
    labels.ClearJournal();
    labels.SetFile(*spec.codec, spec.name);
    labels.loaded() = LoadedFileFacts{};
    return;
  }
  if (!opened.ok()) {
    ErrorBox(screen, CannotOpenText(spec.name));
    // The line end goes below the start-up text, where the program ends.
    screen.EndFullScreen();
    screen.WriteLine("");
    EndProgram(1);
  }
  const DosResult<FileFacts> facts = spec.file.Facts(dos);
  labels.FreeLabelList();
  labels.ClearJournal();
  labels.SetFile(*spec.codec, spec.name);
  std::uint64_t hash = 0;
  labels.codec().LoadRecords(screen, opened.value, spec.file.Shown(), labels, &hash);

  LoadedFileFacts& loaded = labels.loaded();
  loaded.existed = true;
  loaded.facts = facts.ok() ? facts.value : FileFacts{};
  loaded.hash = hash;
}

SaveResult SaveLabelFile(Screen& screen, Dos& dos, const LabelFileSpec& spec, LabelList& labels,
                         DosError* failure, const SaveStageObserver& at_stage) {
  RecordCodec& codec = labels.codec();
  const SaveTarget file{dos, spec.file, codec};
  const auto stage = [&at_stage](SaveStage reached, int round) {
    if (at_stage) at_stage(reached, round);
  };
  if (failure != nullptr) *failure = DosError::kNone;
  codec.SpellPaths(dos, labels);
  FileSeen seen{labels.loaded().facts, labels.loaded().hash};
  // Set once the file is found changed: this run's changes replayed on it.
  // A file that did not exist at loading and does now was made meanwhile
  // (LinFBB's first label): its facts differ from none, and it is merged.
  std::optional<std::vector<LabelRecord>> merged;
  if (std::optional<FileNow> now = ChangedSince(file, seen)) {
    merged = MergeJournal(std::move(now->records), labels.journal(), codec);
    codec.SpellPaths(dos, *merged);
    seen = now->seen;
  }

  std::uint64_t hash = 0;
  for (int round = 0;; ++round) {
    DosResult<DosReplacement> replacement = spec.file.BeginReplace(dos);
    if (!replacement.ok()) {
      labels.LabelCursorLast();
      return Failed(screen, spec, SaveResult::kCannotCreate, replacement.error, failure);
    }
    stage(SaveStage::kWriting, round);
    DosError error;
    if (merged) {
      std::size_t index = 0;
      error = WriteRecords(
          file, replacement.value,
          [&]() -> const LabelRecord* {
            return index < merged->size() ? &(*merged)[index++] : nullptr;
          },
          &hash);
    } else {
      labels.LabelCursorFirst();
      LabelNode* node = labels.cursor();
      error = WriteRecords(
          file, replacement.value,
          [&]() -> const LabelRecord* {
            if (node == nullptr) return nullptr;
            const LabelRecord* record = &node->record;
            node = node->next;
            return record;
          },
          &hash);
    }
    labels.LabelCursorLast();
    if (error != DosError::kNone)
      return Failed(screen, spec, SaveResult::kWriteFailed, error, failure);

    // The other program may have written the file while this one was being
    // written: look once more just before the rename, and build the file
    // again on what it holds now rather than replace records unseen.
    stage(SaveStage::kBeforeReplacing, round);
    if (std::optional<FileNow> now = ChangedSince(file, seen)) {
      replacement.value.Abandon();
      stage(SaveStage::kDone, round);
      if (round + 1 == kSaveRounds) {
        return Failed(screen, spec, SaveResult::kWriteFailed, DosError::kAccessDenied, failure);
      }
      merged = MergeJournal(std::move(now->records), labels.journal(), codec);
      codec.SpellPaths(dos, *merged);
      seen = now->seen;
      continue;
    }
    error = replacement.value.Commit();
    stage(SaveStage::kDone, round);
    if (error != DosError::kNone)
      return Failed(screen, spec, SaveResult::kWriteFailed, error, failure);
    break;
  }

  labels.ClearJournal();
  if (merged) {
    // The list becomes the file written, so that a later save starts from it.
    labels.ReplaceAllRecords(*merged);
    RememberWritten(file, hash, labels);
    TimedNotice(screen, MergedNoticeText(spec.name), kNoticeMs);
    return SaveResult::kMerged;
  }
  RememberWritten(file, hash, labels);
  return SaveResult::kSaved;
}

}  // namespace vorrand
