#include "labels/label_file.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "dos/cp437.h"
#include "dos/program_end.h"
#include "labels/label_list.h"
#include "labels/label_merge.h"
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

// The LinFBB fields of every record of the run, numbered from 1 in the
// records. Entries are only added (a deque keeps them in place as it grows):
// one for each record of yapplbl.dat read and one for each change.
std::deque<LinFbbFields>& LinFbbStore() {
  static std::deque<LinFbbFields> store;
  return store;
}

// yapplbl.dat's fields behind nomfic[80] and label[40].
constexpr std::size_t kOwnerOffset = 120;
constexpr std::size_t kOwnerSize = 8;
constexpr std::size_t kLongsOffset = 128;
constexpr std::size_t kFreeSize = 24;

// Records per read and write call: large blocks keep a label file of a
// million records quick to load and save.
constexpr std::size_t kBlockRecords = 8192;
constexpr std::size_t kBlockSize = kBlockRecords * kLabelRecordSize;

constexpr std::uint64_t kHashPrime = 0x100000001b3u;

// Times a save builds the file anew on what another program wrote meanwhile
// before it gives up.
constexpr int kSaveRounds = 8;

// The label file as loading, saving and merging reach it: by DOS path or by
// host path, in its layout.
struct LabelFileAt {
  Dos& dos;
  const LabelFileSpec& spec;
  LabelLayout layout;

  DosResult<DosFile> Open(bool write) const {
    return spec.linfbb ? Dos::Open(spec.host_path, write) : dos.Open(spec.dos_path, write);
  }
  DosResult<FileFacts> Facts() const {
    return spec.linfbb ? Dos::Facts(spec.host_path) : dos.Facts(spec.dos_path);
  }
  DosResult<DosReplacement> BeginReplace() const {
    return spec.linfbb ? Dos::BeginReplace(spec.host_path) : dos.BeginReplace(spec.dos_path);
  }
  std::size_t record_size() const { return RecordSizeOf(layout); }
  bool linfbb() const { return layout != LabelLayout::kFbb515; }

  // The records of one block of whole records, free ones of yapplbl.dat left
  // out.
  template <typename Take>
  void DecodeBlock(std::span<const char> block, Take take) const {
    const std::size_t size = record_size();
    for (std::size_t at = 0; at + size <= block.size(); at += size) {
      const std::span<const char> bytes = block.subspan(at, size);
      if (!linfbb()) {
        take(DecodeRecord(std::span<const char, kLabelRecordSize>(bytes.data(), kLabelRecordSize)));
      } else if (!IsFreeRecord(bytes)) {
        take(DecodeLinFbbRecord(layout, bytes));
      }
    }
  }
  void AppendEncoded(const LabelRecord& record, std::string& buffer) const {
    const std::size_t at = buffer.size();
    buffer.resize(at + record_size());
    if (linfbb()) {
      EncodeLinFbbRecord(layout, record, std::span<char>(buffer.data() + at, record_size()));
    } else {
      const std::array<char, kLabelRecordSize> bytes = EncodeRecord(record);
      std::copy(bytes.begin(), bytes.end(), buffer.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
};

// A C long of `width` bytes (4 or 8) in the host's order, and back.
void PutLong(std::span<char> out, std::size_t width, std::int64_t value) {
  if (width == 4) {
    const auto narrow = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    std::memcpy(out.data(), &narrow, 4);
  } else {
    std::memcpy(out.data(), &value, 8);
  }
}
std::int64_t GetLong(std::span<const char> bytes, std::size_t width) {
  if (width == 4) {
    std::int32_t narrow;
    std::memcpy(&narrow, bytes.data(), 4);
    return narrow;
  }
  std::int64_t value;
  std::memcpy(&value, bytes.data(), 8);
  return value;
}

std::size_t LongWidthOf(LabelLayout layout) { return layout == LabelLayout::kLinFbb160 ? 4 : 8; }

// Whether `record` of yapplbl.dat is free or holds a drive path and a label
// each ended inside its field.
bool LinFbbRecordFits(std::span<const char> record) {
  if (IsFreeRecord(record)) return true;
  const auto letter = static_cast<unsigned char>(record[0]);
  const bool drive = ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) &&
                     record[1] == ':';
  return drive && std::memchr(record.data(), 0, kPathFieldSize) != nullptr &&
         std::memchr(record.data() + kPathFieldSize, 0, kLabelFieldSize) != nullptr;
}

struct LayoutFit {
  bool fits = false;
  bool in_use = false;  // some record is not free
};

LayoutFit FitOf(std::span<const char> bytes, std::size_t size) {
  LayoutFit fit;
  if (bytes.size() % size != 0) return LayoutFit{};
  for (std::size_t at = 0; at < bytes.size(); at += size) {
    const std::span<const char> record = bytes.subspan(at, size);
    if (!LinFbbRecordFits(record)) return LayoutFit{};
    if (!fit.in_use && !IsFreeRecord(record)) fit.in_use = true;
  }
  fit.fits = true;
  return fit;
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
std::optional<FileNow> ReadWholeFile(const LabelFileAt& file, const FileFacts& facts) {
  DosResult<DosFile> opened = file.Open(/*write=*/false);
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
std::optional<FileNow> ChangedSince(const LabelFileAt& file, FileSeen& seen) {
  const DosResult<FileFacts> facts = file.Facts();
  if (!facts.ok() || facts.value == seen.facts) return std::nullopt;
  std::optional<FileNow> now = ReadWholeFile(file, facts.value);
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
DosError WriteRecords(const LabelFileAt& file, DosReplacement& replacement, NextRecord next,
                      std::uint64_t* hash) {
  const std::size_t block_size = kBlockRecords * file.record_size();
  std::string buffer;  // grows up to one block
  FileHash written;
  auto flush = [&]() -> DosError {
    written.Add(buffer);
    const DosError error = replacement.file().Write(buffer);
    buffer.clear();
    return error;
  };
  while (const LabelRecord* record = next()) {
    file.AppendEncoded(*record, buffer);
    if (buffer.size() >= block_size) {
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
void RememberWritten(const LabelFileAt& file, std::uint64_t hash, LabelList& labels) {
  LoadedFileFacts& loaded = labels.loaded();
  loaded.existed = true;
  loaded.hash = hash;
  const DosResult<FileFacts> facts = file.Facts();
  loaded.facts = facts.ok() ? facts.value : FileFacts{};
}

SaveResult Failed(Screen& screen, const LabelFileSpec& spec, SaveResult result, DosError error,
                  DosError* failure) {
  ErrorBox(screen, result == SaveResult::kCannotCreate ? CannotOpenText(spec.name)
                                                       : CannotWriteText(spec.name));
  if (failure != nullptr) *failure = error;
  return result;
}

// Loads yapplbl.dat, open in `file`: all of it is read, its layout found,
// then its records in use taken.
void LoadLinFbbFile(Screen& screen, LabelFileAt at, DosFile& file, LabelList& labels) {
  const DosResult<FileFacts> facts = at.Facts();
  std::string bytes;
  std::vector<char> buffer(kBlockSize);
  while (true) {
    const DosResult<std::size_t> got = ReadBlock(file, buffer);
    if (!got.ok()) EndWithRunTimeError(got.error);
    bytes.append(buffer.data(), got.value);
    if (got.value < buffer.size()) break;
  }
  if (const DosError error = file.Close(); error != DosError::kNone) EndWithRunTimeError(error);

  std::string problem;
  const std::optional<LabelLayout> layout = DetectLinFbbLayout(bytes, sizeof(long), &problem);
  if (!layout) {
    // Written in another layout, the file would lose the BBS's labels: it
    // is left as it is.
    screen.WriteLine("Error! - " + Dos::ShownPath(at.spec.host_path) +
                     " is not a label file of LinFBB: " + problem);
    EndProgram(1);
  }
  at.layout = *layout;

  labels.FreeLabelList();
  labels.ClearJournal();
  labels.SetFileKind(*layout, at.spec.name, at.spec.owner);
  at.DecodeBlock(bytes, [&](const LabelRecord& record) { labels.AppendLoaded(record); });
  labels.LabelCursorFirst();

  LoadedFileFacts& loaded = labels.loaded();
  loaded.existed = true;
  loaded.facts = facts.ok() ? facts.value : FileFacts{};
  loaded.hash = FileHashOf(bytes);
}

// yapplbl.dat names each file as LinFBB spells it: a record made or moved
// in this run gets its nomfic from the host spelling of its file (the DOS
// spelling where that cannot be found).
void SpellNewPath(const LabelFileAt& file, LabelRecord& record) {
  const LinFbbFields* old = LinFbbFieldsOf(record);
  if (old == nullptr || old->nomfic[0] != '\0') return;
  const std::string_view path = FieldView(record.path);
  const DosResult<std::string> spelled = file.dos.HostSpelledPath(path);
  LinFbbFields fields = *old;
  SetFieldText(fields.nomfic, spelled.ok() ? std::string_view(spelled.value) : path);
  SetLinFbbFields(record, fields);
}

void SpellNewPaths(const LabelFileAt& file, std::vector<LabelRecord>& records) {
  if (!file.linfbb()) return;
  for (LabelRecord& record : records) SpellNewPath(file, record);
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

std::size_t RecordSizeOf(LabelLayout layout) {
  switch (layout) {
    case LabelLayout::kLinFbb160:
      return 160;
    case LabelLayout::kLinFbb168:
      return 168;
    case LabelLayout::kFbb515:
      break;
  }
  return kLabelRecordSize;
}

const LinFbbFields* LinFbbFieldsOf(const LabelRecord& record) {
  if (record.linfbb == 0) return nullptr;
  return &LinFbbStore()[record.linfbb - 1];
}

void SetLinFbbFields(LabelRecord& record, const LinFbbFields& fields) {
  std::deque<LinFbbFields>& store = LinFbbStore();
  store.push_back(fields);
  record.linfbb = static_cast<std::uint32_t>(store.size());
}

std::string DosFormOfLinFbbPath(std::string_view nomfic) { return UpperCopy(Utf8ToCp437(nomfic)); }

bool IsFreeRecord(std::span<const char> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char byte) { return byte == '\0'; });
}

void EncodeLinFbbRecord(LabelLayout layout, const LabelRecord& record, std::span<char> out) {
  const std::size_t width = LongWidthOf(layout);
  std::fill(out.begin(), out.end(), '\0');
  const LinFbbFields* own = LinFbbFieldsOf(record);
  const std::span<const char> nomfic =
      own != nullptr ? std::span<const char>(own->nomfic) : std::span<const char>(record.path);
  std::copy(nomfic.begin(), nomfic.end(), out.begin());
  std::copy(record.label.begin(), record.label.end(), out.begin() + kPathFieldSize);
  if (own == nullptr) return;
  const LinFbbFields& fields = *own;
  std::copy(fields.owner.begin(), fields.owner.end(), out.begin() + kOwnerOffset);
  PutLong(out.subspan(kLongsOffset), width, fields.index);
  PutLong(out.subspan(kLongsOffset + width), width, fields.date_creation);
  std::copy(fields.free.begin(), fields.free.end(), out.begin() + kLongsOffset + 2 * width);
}

LabelRecord DecodeLinFbbRecord(LabelLayout layout, std::span<const char> bytes) {
  const std::size_t width = LongWidthOf(layout);
  LinFbbFields fields;
  std::copy_n(bytes.begin(), kPathFieldSize, fields.nomfic.begin());
  std::copy_n(bytes.begin() + kOwnerOffset, kOwnerSize, fields.owner.begin());
  fields.index = GetLong(bytes.subspan(kLongsOffset), width);
  fields.date_creation = GetLong(bytes.subspan(kLongsOffset + width), width);
  std::copy_n(bytes.begin() + kLongsOffset + 2 * width, kFreeSize, fields.free.begin());
  LabelRecord record;
  SetFieldText(record.path, DosFormOfLinFbbPath(FieldView(fields.nomfic)));
  std::copy_n(bytes.begin() + kPathFieldSize, kLabelFieldSize, record.label.begin());
  SetLinFbbFields(record, fields);
  return record;
}

std::optional<LabelLayout> DetectLinFbbLayout(std::span<const char> bytes,
                                              std::size_t host_long_size, std::string* problem) {
  const LayoutFit fit160 = FitOf(bytes, RecordSizeOf(LabelLayout::kLinFbb160));
  const LayoutFit fit168 = FitOf(bytes, RecordSizeOf(LabelLayout::kLinFbb168));
  if (fit160.in_use && !fit168.in_use) return LabelLayout::kLinFbb160;
  if (fit168.in_use && !fit160.in_use) return LabelLayout::kLinFbb168;
  const LabelLayout host = host_long_size == 4 ? LabelLayout::kLinFbb160 : LabelLayout::kLinFbb168;
  const LayoutFit& host_fit = host == LabelLayout::kLinFbb160 ? fit160 : fit168;
  if (host_fit.fits) return host;
  const std::string host_size = std::to_string(RecordSizeOf(host));
  if (problem != nullptr) {
    *problem = !fit160.fits && !fit168.fits
                   ? "its " + std::to_string(bytes.size()) +
                         " bytes are no records of 160 or 168 bytes as LinFBB writes them"
                   : "no label in it tells its record size, and its length does not suit the " +
                         host_size + "-byte records of LinFBB on this computer";
  }
  return std::nullopt;
}

LabelFileSpec Fbb515LabelFile(std::string_view label_dir) {
  LabelFileSpec spec;
  spec.dos_path = std::string(label_dir) + kLabelFileName;
  spec.name = kLabelFileName;
  return spec;
}

LabelFileSpec LinFbbLabelFile(const HostFilePath& file, std::string_view callsign) {
  LabelFileSpec spec;
  spec.linfbb = true;
  spec.host_path = file;
  spec.name = kLinFbbLabelFileName;
  spec.owner = std::string(callsign.substr(0, std::min(callsign.find('.'), kOwnerSize - 1)));
  return spec;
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

void LoadLabelFile(Screen& screen, Dos& dos, std::string_view label_dir, LabelList& labels) {
  LoadLabelFile(screen, dos, Fbb515LabelFile(label_dir), labels);
}

void LoadLabelFile(Screen& screen, Dos& dos, const LabelFileSpec& spec, LabelList& labels) {
  const LabelFileAt location{dos, spec, LabelLayout::kFbb515};
  DosResult<DosFile> opened = location.Open(/*write=*/true);
  if (!opened.ok()) {
    ErrorBox(screen, CannotOpenText(spec.name));
    // The line end goes below the start-up text, where the program ends.
    screen.EndFullScreen();
    screen.WriteLine("");
    EndProgram(1);
  }
  if (spec.linfbb) {
    LoadLinFbbFile(screen, LabelFileAt{dos, spec, LabelLayout::kLinFbb168}, opened.value, labels);
    return;
  }
  DosFile& file = opened.value;
  // A length that is not a whole number of records ends the run before a
  // single record is taken.
  const DosResult<std::int64_t> size = file.Size();
  if (!size.ok()) EndWithRunTimeError(size.error);
  if (size.value % static_cast<std::int64_t>(kLabelRecordSize) != 0) {
    EndWithRunTimeError(DosError::kReadPastEnd);
  }
  const DosResult<FileFacts> facts = location.Facts();

  labels.FreeLabelList();
  labels.ClearJournal();
  labels.SetFileKind(LabelLayout::kFbb515, spec.name, spec.owner);
  FileHash hash;
  // A small file needs no large buffer; at least one record's room lets the
  // loop see the end of an empty file.
  std::vector<char> buffer(
      static_cast<std::size_t>(std::clamp<std::int64_t>(size.value, kLabelRecordSize, kBlockSize)));
  LabelNode* first = nullptr;  // kept, so that the cursor need not walk back to it
  while (true) {
    const DosResult<std::size_t> got = ReadBlock(file, buffer);
    if (!got.ok()) EndWithRunTimeError(got.error);
    if (got.value % kLabelRecordSize != 0) EndWithRunTimeError(DosError::kReadPastEnd);
    const std::span<const char> block(buffer.data(), got.value);
    hash.Add(block);
    for (std::size_t at = 0; at < block.size(); at += kLabelRecordSize) {
      labels.AppendLoaded(DecodeRecord(
          std::span<const char, kLabelRecordSize>(block.data() + at, kLabelRecordSize)));
      if (first == nullptr) first = labels.cursor();
    }
    if (got.value < buffer.size()) break;
  }
  if (const DosError error = file.Close(); error != DosError::kNone) EndWithRunTimeError(error);
  labels.set_cursor(first);

  LoadedFileFacts& loaded = labels.loaded();
  loaded.existed = true;
  loaded.facts = facts.ok() ? facts.value : FileFacts{};
  loaded.hash = hash.value();
}

void SetSaveHook(SaveHook hook) { g_save_hook = std::move(hook); }

SaveResult SaveLabelFile(Screen& screen, Dos& dos, std::string_view label_dir, LabelList& labels,
                         DosError* failure) {
  return SaveLabelFile(screen, dos, Fbb515LabelFile(label_dir), labels, failure);
}

SaveResult SaveLabelFile(Screen& screen, Dos& dos, const LabelFileSpec& spec, LabelList& labels,
                         DosError* failure) {
  const LabelFileAt file{dos, spec, labels.layout()};
  if (failure != nullptr) *failure = DosError::kNone;
  if (file.linfbb()) {
    labels.LabelCursorFirst();
    for (LabelNode* node = labels.cursor(); node != nullptr; node = node->next) {
      SpellNewPath(file, node->record);
    }
  }
  FileSeen seen{labels.loaded().facts, labels.loaded().hash};
  // Set once the file is found changed: this run's changes replayed on it.
  std::optional<std::vector<LabelRecord>> merged;
  if (labels.loaded().existed) {
    if (std::optional<FileNow> now = ChangedSince(file, seen)) {
      merged = MergeJournal(std::move(now->records), labels.journal());
      SpellNewPaths(file, *merged);
      seen = now->seen;
    }
  }

  std::uint64_t hash = 0;
  for (int round = 0;; ++round) {
    DosResult<DosReplacement> replacement = file.BeginReplace();
    if (!replacement.ok()) {
      labels.LabelCursorLast();
      return Failed(screen, spec, SaveResult::kCannotCreate, replacement.error, failure);
    }
    Hook(SaveStage::kWriting, round);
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
    if (error != DosError::kNone) return Failed(screen, spec, SaveResult::kWriteFailed, error, failure);

    // The other program may have written the file while this one was being
    // written: look once more just before the rename, and build the file
    // again on what it holds now rather than replace records unseen.
    Hook(SaveStage::kBeforeReplacing, round);
    if (std::optional<FileNow> now = ChangedSince(file, seen)) {
      replacement.value.Abandon();
      Hook(SaveStage::kDone, round);
      if (round + 1 == kSaveRounds) {
        return Failed(screen, spec, SaveResult::kWriteFailed, DosError::kAccessDenied, failure);
      }
      merged = MergeJournal(std::move(now->records), labels.journal());
      SpellNewPaths(file, *merged);
      seen = now->seen;
      continue;
    }
    error = replacement.value.Commit();
    Hook(SaveStage::kDone, round);
    if (error != DosError::kNone) return Failed(screen, spec, SaveResult::kWriteFailed, error, failure);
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
