#include "labels/label_recovery.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "labels/label_file.h"
#include "labels/label_merge.h"
#include "util/boxes.h"

namespace vorrand {

namespace {

constexpr std::string_view kMagicText = "VORRAND RECOVERY 1\n";
// The journal of a label file whose records carry own fields: each record is
// followed by them.
constexpr std::string_view kMagicOwnFieldsText = "VORRAND RECOVERY 2\n";
constexpr std::size_t kOwnFieldsSize = RecordCodec::kOwnFieldsSize;
constexpr char kQuestion[] = "Apply the unsaved label changes of an earlier run ? [Y/N]: ";
constexpr int kQuestionColumn = 10;
constexpr int kQuestionRow = 10;
constexpr char kUnreadable[] =
    "The unsaved label changes of an earlier run cannot be read - Press any key";
constexpr std::size_t kReadBlock = 1 << 16;

void PutNumber(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

// A record's own fields: a byte 1 and the fields, or a byte 0 for none.
void PutOwnFields(std::string& out, const LabelRecord& record, const RecordCodec& codec) {
  const bool has = codec.HasOwnFields(record);
  out.push_back(has ? '\x01' : '\0');
  if (has) codec.PutOwnFields(record, out);
}

// Gives `record` the fields PutOwnFields wrote at `at`, moving `at` past
// them; false when the bytes end first or the marker byte is neither 0 nor 1.
bool TakeOwnFields(std::string_view bytes, std::size_t& at, LabelRecord& record,
                   RecordCodec& codec) {
  if (at >= bytes.size()) return false;
  const char marker = bytes[at++];
  if (marker == '\0') return true;
  if (marker != '\x01' || bytes.size() - at < kOwnFieldsSize) return false;
  codec.TakeOwnFields(std::span<const char, kOwnFieldsSize>(bytes.data() + at, kOwnFieldsSize),
                      record);
  at += kOwnFieldsSize;
  return true;
}

// Reads what `bytes` hold from `at` on, moving `at` past it; false when they
// end first.
bool TakeNumber(std::string_view bytes, std::size_t& at, int* value) {
  if (bytes.size() - at < 4) return false;
  std::uint32_t number = 0;
  for (int i = 0; i < 4; ++i) {
    number |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  }
  at += 4;
  if (number > 0x7FFFFFFFu) return false;
  *value = static_cast<int>(number);
  return true;
}

// The places of `label_file`'s recovery file, beside it first.
std::vector<HostFilePath> Places(const HostFilePath& label_file) {
  std::vector<HostFilePath> places = {Dos::Beside(label_file, kRecoverySuffix)};
  if (std::optional<HostFilePath> state = Dos::InStateDirectory(label_file, kRecoverySuffix)) {
    places.push_back(std::move(*state));
  }
  return places;
}

bool WriteWhole(Dos& dos, const HostFilePath& place, std::string_view bytes) {
  DosResult<DosReplacement> replacement = FileRef::OnHost(place).BeginReplace(dos);
  if (!replacement.ok()) return false;
  if (replacement.value.file().Write(bytes) != DosError::kNone) return false;
  return replacement.value.Commit() == DosError::kNone;
}

// The whole file at `place`; nullopt when it cannot be read.
std::optional<std::string> ReadWhole(Dos& dos, const HostFilePath& place) {
  DosResult<DosFile> opened = FileRef::OnHost(place).Open(dos, /*write=*/false);
  if (!opened.ok()) return std::nullopt;
  std::string bytes;
  std::string block(kReadBlock, '\0');
  while (true) {
    const DosResult<std::size_t> got = opened.value.Read(block);
    if (!got.ok()) return std::nullopt;
    if (got.value == 0) break;
    bytes.append(block.data(), got.value);
  }
  return bytes;
}

}  // namespace

std::string EncodeJournal(const std::vector<LabelChange>& journal, const RecordCodec& codec) {
  // A journal without own fields (YAPPLBL.SYS's) keeps the first form, which
  // has no room for them.
  const bool own = std::any_of(journal.begin(), journal.end(), [&codec](const LabelChange& change) {
    return codec.HasOwnFields(change.record);
  });
  std::string out(own ? kMagicOwnFieldsText : kMagicText);
  for (const LabelChange& change : journal) {
    out.push_back(static_cast<char>(change.kind));
    PutNumber(out, static_cast<std::uint32_t>(change.occurrence));
    PutNumber(out, static_cast<std::uint32_t>(change.occurrence_after));
    const std::string_view path = std::string_view(change.path).substr(0, kPathFieldSize);
    out.push_back(static_cast<char>(path.size()));
    out.append(path);
    const std::array<char, kLabelRecordSize> record = EncodeRecord(change.record);
    out.append(record.data(), record.size());
    if (own) PutOwnFields(out, change.record, codec);
  }
  return out;
}

std::optional<std::vector<LabelChange>> DecodeJournal(std::string_view bytes, RecordCodec& codec) {
  const bool own = bytes.substr(0, kMagicOwnFieldsText.size()) == kMagicOwnFieldsText;
  if (!own && bytes.substr(0, kMagicText.size()) != kMagicText) return std::nullopt;
  std::vector<LabelChange> journal;
  std::size_t at = (own ? kMagicOwnFieldsText : kMagicText).size();
  while (at < bytes.size()) {
    LabelChange change;
    const auto kind = static_cast<unsigned char>(bytes[at++]);
    if (kind > static_cast<unsigned char>(LabelChange::Kind::kSetStamp)) return std::nullopt;
    change.kind = static_cast<LabelChange::Kind>(kind);
    if (!TakeNumber(bytes, at, &change.occurrence) ||
        !TakeNumber(bytes, at, &change.occurrence_after) || at >= bytes.size()) {
      return std::nullopt;
    }
    const auto length = static_cast<unsigned char>(bytes[at++]);
    if (length > kPathFieldSize || bytes.size() - at < length + kLabelRecordSize) {
      return std::nullopt;
    }
    change.path = std::string(bytes.substr(at, length));
    at += length;
    change.record =
        DecodeRecord(std::span<const char, kLabelRecordSize>(bytes.data() + at, kLabelRecordSize));
    at += kLabelRecordSize;
    if (own && !TakeOwnFields(bytes, at, change.record, codec)) return std::nullopt;
    journal.push_back(std::move(change));
  }
  return journal;
}

std::optional<HostFilePath> WriteRecoveryFile(Dos& dos, const HostFilePath& label_file,
                                              const std::vector<LabelChange>& journal,
                                              const RecordCodec& codec) {
  if (journal.empty()) return std::nullopt;
  const std::string bytes = EncodeJournal(journal, codec);
  const std::vector<HostFilePath> places = Places(label_file);
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (i > 0 && Dos::MakeDirectoriesFor(places[i]) != DosError::kNone) continue;
    if (!WriteWhole(dos, places[i], bytes)) continue;
    // One file only: an older one elsewhere would offer its changes again.
    for (std::size_t other = 0; other < places.size(); ++other) {
      if (other != i) (void)FileRef::OnHost(places[other]).Erase(dos);
    }
    return places[i];
  }
  return std::nullopt;
}

void RemoveRecoveryFiles(Dos& dos, const HostFilePath& label_file) {
  for (const HostFilePath& place : Places(label_file)) (void)FileRef::OnHost(place).Erase(dos);
}

RecoveryOffer OfferRecovery(Screen& screen, Dos& dos, const HostFilePath& label_file,
                            LabelList& labels) {
  for (const HostFilePath& place : Places(label_file)) {
    if (!Dos::HostExists(place)) continue;
    std::optional<std::vector<LabelChange>> journal;
    if (std::optional<std::string> bytes = ReadWhole(dos, place)) {
      journal = DecodeJournal(*bytes, labels.codec());
    }
    if (!journal) {
      ErrorBox(screen, kUnreadable);
      return RecoveryOffer::kUnreadable;
    }
    bool answer = false;
    const PromptColours colours{Colour{15, 4}, Colour{14, 4}};
    AskYesNo(screen, kQuestionColumn, kQuestionRow, kQuestion, FrameStyle::kDouble, colours,
             answer);
    if (!answer) {
      (void)FileRef::OnHost(place).Erase(dos);
      return RecoveryOffer::kDiscarded;
    }
    std::vector<LabelRecord> records;
    labels.LabelCursorFirst();
    for (const LabelNode* node = labels.cursor(); node != nullptr; node = node->next) {
      records.push_back(node->record);
    }
    labels.ReplaceAllRecords(MergeJournal(std::move(records), *journal, labels.codec()));
    labels.LabelCursorFirst();
    labels.AdoptJournal(std::move(*journal));
    return RecoveryOffer::kApplied;
  }
  return RecoveryOffer::kNone;
}

}  // namespace vorrand
