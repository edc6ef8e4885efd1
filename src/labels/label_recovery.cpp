#include "labels/label_recovery.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "labels/label_file.h"
#include "labels/label_merge.h"
#include "util/boxes.h"
#include "util/text.h"

namespace vorrand {

namespace {

constexpr std::string_view kMagicText = "VORRAND RECOVERY 3\n";
constexpr std::string_view kLabelFileLine = "label-file ";
constexpr std::string_view kChangesLine = "changes ";
// Whether each record is followed by the label file's own fields.
constexpr std::string_view kFieldsNone = "fields none\n";
constexpr std::string_view kFieldsOwn = "fields own\n";
constexpr std::string_view kEndMark = "end ";
constexpr std::size_t kEndSize = kEndMark.size() + 8 + 1;
constexpr std::size_t kOwnFieldsSize = RecordCodec::kOwnFieldsSize;
constexpr std::size_t kMaxDigits = 19;
constexpr int kQuestionColumn = 10;
constexpr int kQuestionRow = 10;
constexpr std::size_t kReadBlock = 1 << 16;
constexpr char kDamagedSuffix[] = ".damaged";
constexpr char kOtherSuffix[] = ".other-label-file";

// CRC-32 (the polynomial of zip and PNG) of `bytes`.
std::uint32_t Crc32(std::string_view bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> made{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      made[n] = c;
    }
    return made;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFFu] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFu;
}

std::string Hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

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

// The decimal number at `at` up to `end` (a blank or a line end), moving
// `at` past both; nullopt for anything else.
std::optional<std::uint64_t> TakeDecimal(std::string_view bytes, std::size_t& at, char end) {
  std::uint64_t value = 0;
  std::size_t digits = 0;
  while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && digits < kMaxDigits) {
    value = value * 10 + static_cast<std::uint64_t>(bytes[at] - '0');
    ++at;
    ++digits;
  }
  if (digits == 0 || at >= bytes.size() || bytes[at] != end) return std::nullopt;
  ++at;
  return value;
}

bool TakeText(std::string_view bytes, std::size_t& at, std::string_view text) {
  if (bytes.substr(at, text.size()) != text) return false;
  at += text.size();
  return true;
}

// Whether `label` could have been typed into the label field: no control
// byte before its end.
bool TypableLabel(const LabelRecord& record) {
  const std::string text = FieldText(record.label);
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto code = static_cast<unsigned char>(c);
    return code < 32 || code == 127;
  });
}

// The places of `label_file`'s recovery files, each as the name that the
// files begin with: beside it, in the state directory, in the temporary
// directory.
std::vector<HostFilePath> Places(const HostFilePath& label_file) {
  std::vector<HostFilePath> places = {Dos::Beside(label_file, kRecoverySuffix)};
  if (std::optional<HostFilePath> state = Dos::InStateDirectory(label_file, kRecoverySuffix)) {
    places.push_back(std::move(*state));
  }
  if (std::optional<HostFilePath> temp = Dos::InTempDirectory(label_file, kRecoverySuffix)) {
    places.push_back(std::move(*temp));
  }
  return places;
}

// This run's part of its recovery file's name: "-", the time of the first
// call, "-" and the process number, the same for the whole run.
const std::string& RunSuffix() {
  static const std::string suffix = [] {
    std::string ns = std::to_string(std::max<std::int64_t>(Dos::HostNowNs(), 0));
    if (ns.size() < kMaxDigits) ns.insert(0, kMaxDigits - ns.size(), '0');
    return "-" + ns + "-" + std::to_string(Dos::ProcessNumber());
  }();
  return suffix;
}

// Whether `rest`, what follows a place's name in a file's name, is a run's
// part ("-" digits "-" digits), or nothing: the one file an older Vorrand
// kept. Files set aside end otherwise.
bool IsRunSuffix(std::string_view rest) {
  if (rest.empty()) return true;
  std::size_t at = 0;
  if (!TakeText(rest, at, "-") || !TakeDecimal(rest, at, '-')) return false;
  const std::string_view pid = rest.substr(at);
  return !pid.empty() && pid.size() <= kMaxDigits &&
         std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; });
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

// Whether `a` and `b` name one label file.
bool SameLabelFile(const Dos& dos, const HostFilePath& a, const HostFilePath& b) {
  if (a.path == b.path) return true;
  const DosResult<HostIdentity> x = FileRef::OnHost(a).Identity(dos);
  const DosResult<HostIdentity> y = FileRef::OnHost(b).Identity(dos);
  return x.ok() && y.ok() && x.value == y.value;
}

// Renames `file` with `suffix` appended (a number before it when that name
// is taken) and says so in an ErrorBox that begins with `what`.
void SetAside(Screen& screen, const HostFilePath& file, std::string_view suffix,
              std::string_view what) {
  HostFilePath aside = Dos::Beside(file, suffix);
  for (int n = 2; Dos::HostExists(aside) && n < 100; ++n) {
    aside = Dos::Beside(file, std::string(suffix) + "-" + std::to_string(n));
  }
  const bool moved = Dos::RenameAside(file, aside) == DosError::kNone;
  ErrorBox(screen, std::string(what) + ShortenText(Dos::ShownPath(moved ? aside : file),
                                                   kNoticeRoom - what.size()));
}

std::string Question(std::size_t changes, std::string_view file_name) {
  return "Apply " + std::to_string(changes) + (changes == 1 ? " label change" : " label changes") +
         " of an earlier run to " + std::string(file_name) + " ? [Y/N]: ";
}

}  // namespace

std::string EncodeRecoveryFile(const RecoveryContent& content, const RecordCodec& codec) {
  const std::vector<LabelChange>& journal = content.journal;
  const bool own = std::any_of(journal.begin(), journal.end(), [&codec](const LabelChange& change) {
    return codec.HasOwnFields(change.record);
  });
  std::string out(kMagicText);
  out += std::string(kLabelFileLine) + std::to_string(content.label_file.path.size()) + " " +
         content.label_file.path + "\n";
  out += std::string(kChangesLine) + std::to_string(journal.size()) + "\n";
  out += own ? kFieldsOwn : kFieldsNone;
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
  const std::uint32_t crc = Crc32(out);
  out += std::string(kEndMark) + Hex8(crc) + "\n";
  return out;
}

std::optional<RecoveryContent> DecodeRecoveryFile(std::string_view bytes, RecordCodec& codec) {
  // The end mark and checksum first: a file cut anywhere fails here.
  if (bytes.size() < kMagicText.size() + kEndSize) return std::nullopt;
  const std::string_view body = bytes.substr(0, bytes.size() - kEndSize);
  if (bytes.substr(body.size()) != std::string(kEndMark) + Hex8(Crc32(body)) + "\n") {
    return std::nullopt;
  }
  std::size_t at = 0;
  if (!TakeText(body, at, kMagicText) || !TakeText(body, at, kLabelFileLine)) return std::nullopt;
  const std::optional<std::uint64_t> path_size = TakeDecimal(body, at, ' ');
  if (!path_size || *path_size > body.size() - at) return std::nullopt;
  RecoveryContent content;
  content.label_file.path = std::string(body.substr(at, *path_size));
  at += *path_size;
  if (!TakeText(body, at, "\n") || !TakeText(body, at, kChangesLine)) return std::nullopt;
  const std::optional<std::uint64_t> count = TakeDecimal(body, at, '\n');
  if (!count) return std::nullopt;
  const bool own = TakeText(body, at, kFieldsOwn);
  if (!own && !TakeText(body, at, kFieldsNone)) return std::nullopt;
  while (at < body.size()) {
    LabelChange change;
    const auto kind = static_cast<unsigned char>(body[at++]);
    if (kind > static_cast<unsigned char>(LabelChange::Kind::kSetStamp)) return std::nullopt;
    change.kind = static_cast<LabelChange::Kind>(kind);
    if (!TakeNumber(body, at, &change.occurrence) ||
        !TakeNumber(body, at, &change.occurrence_after) || at >= body.size()) {
      return std::nullopt;
    }
    const auto length = static_cast<unsigned char>(body[at++]);
    if (length > kPathFieldSize || body.size() - at < length + kLabelRecordSize) {
      return std::nullopt;
    }
    change.path = std::string(body.substr(at, length));
    at += length;
    change.record =
        DecodeRecord(std::span<const char, kLabelRecordSize>(body.data() + at, kLabelRecordSize));
    at += kLabelRecordSize;
    if (own && !TakeOwnFields(body, at, change.record, codec)) return std::nullopt;
    const bool sets_label =
        change.kind == LabelChange::Kind::kCreate || change.kind == LabelChange::Kind::kSetLabel;
    if (sets_label && !TypableLabel(change.record)) return std::nullopt;
    content.journal.push_back(std::move(change));
    if (content.journal.size() > *count) return std::nullopt;
  }
  if (content.journal.size() != *count) return std::nullopt;
  return content;
}

RecoveryWrite WriteRecoveryFile(Dos& dos, const HostFilePath& label_file,
                                const std::vector<LabelChange>& journal, const RecordCodec& codec) {
  RecoveryWrite write;
  if (journal.empty()) return write;
  const std::string bytes = EncodeRecoveryFile({label_file, journal}, codec);
  const std::vector<HostFilePath> places = Places(label_file);
  for (std::size_t i = 0; i < places.size(); ++i) {
    const HostFilePath file = Dos::Beside(places[i], RunSuffix());
    write.tried.push_back(file);
    if (i > 0 && Dos::MakeDirectoriesFor(file) != DosError::kNone) continue;
    if (!WriteWhole(dos, file, bytes)) continue;
    // One file for the run: one written earlier elsewhere would offer its
    // changes again.
    for (std::size_t other = 0; other < places.size(); ++other) {
      if (other != i) (void)FileRef::OnHost(Dos::Beside(places[other], RunSuffix())).Erase(dos);
    }
    write.kept = file;
    return write;
  }
  return write;
}

void RemoveRecoveryFiles(Dos& dos, const std::vector<HostFilePath>& files) {
  for (const HostFilePath& file : files) (void)FileRef::OnHost(file).Erase(dos);
}

void OfferRecovery(Screen& screen, Dos& dos, const HostFilePath& label_file, LabelList& labels,
                   std::vector<HostFilePath>& applied) {
  // Every place's files, by the part of their names that tells when each
  // was made.
  std::vector<std::pair<std::string, HostFilePath>> found;
  for (const HostFilePath& place : Places(label_file)) {
    for (HostFilePath& file : Dos::FilesNamedFrom(place)) {
      std::string rest = file.path.substr(place.path.size());
      if (IsRunSuffix(rest)) found.emplace_back(std::move(rest), std::move(file));
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  for (const auto& [order, file] : found) {
    const std::optional<std::string> bytes = ReadWhole(dos, file);
    if (!bytes) {
      constexpr std::string_view kCannotRead = "Cannot read the recovery file ";
      ErrorBox(screen, std::string(kCannotRead) +
                           ShortenText(Dos::ShownPath(file), kNoticeRoom - kCannotRead.size()));
      continue;
    }
    std::optional<RecoveryContent> content = DecodeRecoveryFile(*bytes, labels.codec());
    if (!content) {
      SetAside(screen, file, kDamagedSuffix, "Damaged recovery file set aside: ");
      continue;
    }
    if (!SameLabelFile(dos, content->label_file, label_file)) {
      SetAside(screen, file, kOtherSuffix, "Recovery file of another label file set aside: ");
      continue;
    }
    bool answer = false;
    const PromptColours colours{Colour{15, 4}, Colour{14, 4}};
    const std::string question = Question(content->journal.size(), labels.file_name());
    const int column =
        std::clamp(kScreenColumns - static_cast<int>(question.size()) - 2, 1, kQuestionColumn);
    AskYesNo(screen, column, kQuestionRow, question, FrameStyle::kDouble, colours, answer);
    if (!answer) {
      (void)FileRef::OnHost(file).Erase(dos);
      continue;
    }
    std::vector<LabelRecord> records;
    labels.LabelCursorFirst();
    for (const LabelNode* node = labels.cursor(); node != nullptr; node = node->next) {
      records.push_back(node->record);
    }
    labels.ReplaceAllRecords(MergeJournal(std::move(records), content->journal, labels.codec()));
    labels.LabelCursorFirst();
    std::vector<LabelChange> journal = labels.journal();
    journal.insert(journal.end(), std::make_move_iterator(content->journal.begin()),
                   std::make_move_iterator(content->journal.end()));
    labels.AdoptJournal(std::move(journal));
    applied.push_back(file);
  }
}

}  // namespace vorrand
