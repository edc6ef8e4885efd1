/*
 * Turns the records of two label files, YAPPLBL.SYS and LinFBB's yapplbl.dat, into the records of
 * a LabelList and back. Fbb515Codec maps its 128 bytes straight onto a LabelRecord, while
 * LinFbbCodec keeps what a LabelRecord has no room for in its own table, fields_, which the record
 * refers to by number. Loading yapplbl.dat first settles the record size from the whole file, and
 * Decode and Encode then work in that layout. Made and Moved leave the LinFBB spelling of a path
 * open, so SpellPath or SpellPaths has to run before Encode writes such a record.
 */
#include "labels/record_codec.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "dos/cp437.h"
#include "dos/program_end.h"
#include "labels/label_list.h"
#include "util/calendar.h"
#include "util/text.h"

namespace vorrand {

namespace {

// A whole number of records, so that a full buffer of YAPPLBL.SYS ends at a record's end and no
// record is split between two reads.
constexpr std::size_t kBlockSize = kBlockRecords * kLabelRecordSize;

// yapplbl.dat's fields behind nomfic[80] and label[40].
constexpr std::size_t kOwnerOffset = 120;
constexpr std::size_t kOwnerSize = 8;
// Two longs of the layout's width and the free bytes follow from here: 128 + 2 * 4 + 24 = 160
// bytes, or 128 + 2 * 8 + 24 = 168. The offsets before this one are the same in both layouts.
constexpr std::size_t kLongsOffset = 128;
constexpr std::size_t kFreeSize = 24;

// A C long of `width` bytes (4 or 8) in the host's order, and back.
void PutLong(std::span<char> out, std::size_t width, std::int64_t value) {
  // With a width of 4 the low 32 bits are kept, so a value outside the range of an int32 does not
  // come back the same from GetLong. memcpy is used because the place in the record need not be
  // aligned for a long.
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
    // Widened with its sign: four bytes FF give -1, not 4294967295.
    return narrow;
  }
  std::int64_t value;
  std::memcpy(&value, bytes.data(), 8);
  return value;
}

std::size_t LongWidthOf(LinFbbLayout layout) { return layout == LinFbbLayout::k160 ? 4 : 8; }

// A number of 8 bytes, least significant first, as the recovery file keeps
// LinFBB's longs whatever the host's, and back.
void PutLittle64(std::string& out, std::int64_t value) {
  // Through the unsigned type, so that the shifts are well defined for negative numbers too: 258
  // becomes 02 01 and six zeros, -1 becomes eight bytes FF.
  const auto bits = static_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFFu));
}
std::int64_t TakeLittle64(std::span<const char> bytes) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    bits |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  }
  return static_cast<std::int64_t>(bits);
}

// Whether `record` of yapplbl.dat is free or holds a drive path and a label
// each ended inside its field.
bool LinFbbRecordFits(std::span<const char> record) {
  if (IsFreeRecord(record)) return true;
  const auto letter = static_cast<unsigned char>(record[0]);
  const bool drive =
      ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) && record[1] == ':';
  // The searches stop at the end of each field, so a path that fills its 80 bytes without a zero
  // is refused even when a zero follows in the label. That strictness is what tells the two record
  // sizes apart: cut at the wrong size, later records seldom begin with a drive letter and a
  // colon.
  return drive && std::memchr(record.data(), 0, kPathFieldSize) != nullptr &&
         std::memchr(record.data() + kPathFieldSize, 0, kLabelFieldSize) != nullptr;
}

// The result of cutting a file into records of one size. in_use is set only together with fits,
// since FitOf hands back an empty LayoutFit as soon as one record does not fit.
struct LayoutFit {
  bool fits = false;
  bool in_use = false;  // some record is not free
};

LayoutFit FitOf(std::span<const char> bytes, std::size_t size) {
  LayoutFit fit;
  // An empty file passes and fits both sizes, with in_use false for both.
  if (bytes.size() % size != 0) return LayoutFit{};
  for (std::size_t at = 0; at < bytes.size(); at += size) {
    const std::span<const char> record = bytes.subspan(at, size);
    if (!LinFbbRecordFits(record)) return LayoutFit{};
    if (!fit.in_use && !IsFreeRecord(record)) fit.in_use = true;
  }
  fit.fits = true;
  return fit;
}

LinFbbLayout HostLayout() { return sizeof(long) == 4 ? LinFbbLayout::k160 : LinFbbLayout::k168; }

}  // namespace

// --- YAPPLBL.SYS

std::unique_ptr<RecordCodec> Fbb515Codec::ForNewList() const {
  return std::make_unique<Fbb515Codec>();
}

// Appends the records in file order and hashes the same bytes block by block, so the hash covers
// exactly what was taken into the list. Errors end the run instead of being returned.
void Fbb515Codec::LoadRecords(Screen&, DosFile& file, std::string_view, LabelList& labels,
                              std::uint64_t* hash_value) {
  // A length that is not a whole number of records ends the run before a
  // single record is taken.
  const DosResult<std::int64_t> size = file.Size();
  if (!size.ok()) EndWithRunTimeError(size.error);
  if (size.value % static_cast<std::int64_t>(kLabelRecordSize) != 0) {
    EndWithRunTimeError(DosError::kReadPastEnd);
  }
  FileHash hash;
  // A small file needs no large buffer; at least one record's room lets the
  // loop see the end of an empty file.
  std::vector<char> buffer(
      static_cast<std::size_t>(std::clamp<std::int64_t>(size.value, kLabelRecordSize, kBlockSize)));
  LabelNode* first = nullptr;  // kept, so that the cursor need not walk back to it
  while (true) {
    const DosResult<std::size_t> got = ReadBlock(file, buffer);
    if (!got.ok()) EndWithRunTimeError(got.error);
    // The length was checked before the reading began, but a block that still stops inside a
    // record ends the run here, as the loop below steps in whole records and would read beyond the
    // bytes got.
    if (got.value % kLabelRecordSize != 0) EndWithRunTimeError(DosError::kReadPastEnd);
    const std::span<const char> block(buffer.data(), got.value);
    hash.Add(block);
    for (std::size_t at = 0; at < block.size(); at += kLabelRecordSize) {
      labels.AppendLoaded(DecodeRecord(
          std::span<const char, kLabelRecordSize>(block.data() + at, kLabelRecordSize)));
      // AppendLoaded leaves the cursor at the record it added, so after the first one the cursor
      // is the head of the list. For an empty file first stays null and the cursor is set to null.
      if (first == nullptr) first = labels.cursor();
    }
    // A short block marks the end of the file. A file that exactly fills the buffer takes one more
    // read, which gets 0 bytes and ends the loop.
    if (got.value < buffer.size()) break;
  }
  if (const DosError error = file.Close(); error != DosError::kNone) EndWithRunTimeError(error);
  labels.set_cursor(first);
  *hash_value = hash.value();
}

// Needs at least 128 bytes. It returns true for a record of zeros as well: unlike yapplbl.dat,
// this format has no free records to leave out.
bool Fbb515Codec::Decode(std::span<const char> bytes, LabelRecord& record) {
  record = DecodeRecord(std::span<const char, kLabelRecordSize>(bytes.data(), kLabelRecordSize));
  return true;
}

void Fbb515Codec::Encode(const LabelRecord& record, std::span<char> out) const {
  // As EncodeRecord, written straight into `out`.
  char* bytes = out.data();
  std::memcpy(bytes, record.path.data(), 80);
  std::memcpy(bytes + 80, record.label.data(), 40);
  // Least significant byte first whatever the host's order: the stamp 0x01020304 is written as 04
  // 03 02 01 in bytes 120 to 123.
  const auto stamp = static_cast<std::uint32_t>(record.stamp);
  for (int i = 0; i < 4; ++i) bytes[120 + i] = static_cast<char>((stamp >> (8 * i)) & 0xFFu);
  std::memcpy(bytes + 124, record.reserved.data(), 4);
}

// --- yapplbl.dat

std::size_t RecordSizeOf(LinFbbLayout layout) { return layout == LinFbbLayout::k160 ? 160 : 168; }

// Gives the path the form in which the list compares it: code page 437, upper case, and each run
// of backslashes reduced to one. So c:\\fbb\test.txt becomes C:\FBB\TEST.TXT. The original
// spelling is lost here, which is why Decode keeps nomfic beside it.
std::string DosFormOfLinFbbPath(std::string_view nomfic) {
  std::string path = UpperCopy(Utf8ToCp437(nomfic));
  if (path.find("\\\\") != std::string::npos) {
    path.erase(std::unique(path.begin(), path.end(),
                           [](char a, char b) { return a == '\\' && b == '\\'; }),
               path.end());
  }
  return path;
}

// Doubles the backslash after the drive: C:\FBB\A.TXT becomes C:\\FBB\A.TXT. It does not look
// whether it is doubled already, so it has to be given the plain spelling.
std::string FileServerSpelling(std::string_view path) {
  std::string spelled(path);
  if (spelled.size() >= 3 && spelled[1] == ':' && spelled[2] == '\\') spelled.insert(2, 1, '\\');
  return spelled;
}

bool InFileServerSpelling(std::string_view nomfic) {
  // The doubled backslash must be the one after the colon and the sole one. The test of nomfic[4]
  // rules out a third in a row, which the search from 4 on would miss when a name follows it.
  return nomfic.size() >= 5 && nomfic[1] == ':' && nomfic.substr(2, 2) == "\\\\" &&
         nomfic[4] != '\\' && nomfic.find("\\\\", 4) == std::string_view::npos;
}

bool IsFreeRecord(std::span<const char> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char byte) { return byte == '\0'; });
}

std::optional<LinFbbLayout> DetectLinFbbLayout(std::span<const char> bytes,
                                               std::size_t host_long_size, std::string* problem) {
  const LayoutFit fit160 = FitOf(bytes, RecordSizeOf(LinFbbLayout::k160));
  const LayoutFit fit168 = FitOf(bytes, RecordSizeOf(LinFbbLayout::k168));
  // A label found under one size alone decides. When both sizes show labels, or neither does, the
  // host's size is taken if it fits: 3360 zero bytes are 21 records of 160 or 20 of 168, and the
  // host settles it. 320 zero bytes fit 160 only, so a host with 8-byte longs gets nullopt.
  if (fit160.in_use && !fit168.in_use) return LinFbbLayout::k160;
  if (fit168.in_use && !fit160.in_use) return LinFbbLayout::k168;
  const LinFbbLayout host = host_long_size == 4 ? LinFbbLayout::k160 : LinFbbLayout::k168;
  const LayoutFit& host_fit = host == LinFbbLayout::k160 ? fit160 : fit168;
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

// The owner is cut to 7 bytes to leave room for the zero in its field of 8. The host's layout
// holds until LoadRecords finds the file's.
LinFbbCodec::LinFbbCodec(std::string_view owner)
    : owner_(owner.substr(0, kOwnerSize - 1)), layout_(HostLayout()) {}

std::unique_ptr<RecordCodec> LinFbbCodec::ForNewList() const {
  // The new codec gets the owner but not fields_ or the layout read from a file, so own_fields
  // numbers given out by this codec mean nothing to it.
  return std::make_unique<LinFbbCodec>(owner_);
}

void LinFbbCodec::LoadRecords(Screen& screen, DosFile& file, std::string_view shown,
                              LabelList& labels, std::uint64_t* hash) {
  // The whole file is gathered before a record is decoded, because the layout can be told only
  // from all of its records together.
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
  const std::optional<LinFbbLayout> layout = DetectLinFbbLayout(bytes, sizeof(long), &problem);
  if (!layout) {
    // Written in another layout, the file would lose the BBS's labels: it
    // is left as it is.
    screen.WriteLine("Error! - " + std::string(shown) +
                     " is not a label file of LinFBB: " + problem);
    EndProgram(1);
  }
  // Set before the loop, since Decode takes the width of the longs from it.
  layout_ = *layout;
  const std::size_t size = record_size();
  for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
    LabelRecord record;
    // Free records do not enter the list, though the hash below still counts their bytes.
    if (Decode(std::span<const char>(bytes).subspan(at, size), record)) {
      labels.AppendLoaded(record);
    }
  }
  labels.LabelCursorFirst();
  *hash = FileHashOf(bytes);
}

bool LinFbbCodec::Decode(std::span<const char> bytes, LabelRecord& record) {
  if (IsFreeRecord(bytes)) return false;
  const std::size_t width = LongWidthOf(layout_);
  LinFbbFields fields;
  std::copy_n(bytes.begin(), kPathFieldSize, fields.nomfic.begin());
  std::copy_n(bytes.begin() + kOwnerOffset, kOwnerSize, fields.owner.begin());
  fields.index = GetLong(bytes.subspan(kLongsOffset), width);
  fields.date_creation = GetLong(bytes.subspan(kLongsOffset + width), width);
  std::copy_n(bytes.begin() + kLongsOffset + 2 * width, kFreeSize, fields.free.begin());
  // Cleared before it is filled: a reset after SetFields would drop the number that ties the
  // record to its fields.
  record = LabelRecord{};
  SetFieldText(record.path, DosFormOfLinFbbPath(FieldView(fields.nomfic)));
  std::copy_n(bytes.begin() + kPathFieldSize, kLabelFieldSize, record.label.begin());
  SetFields(record, fields);
  return true;
}

void LinFbbCodec::Encode(const LabelRecord& record, std::span<char> out) const {
  const std::size_t width = LongWidthOf(layout_);
  // Zeros first, so that a record without own fields is written with an empty owner, longs and
  // free part rather than with what `out` held before.
  std::fill(out.begin(), out.end(), '\0');
  const LinFbbFields* own = FieldsOf(record);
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

const LinFbbFields* LinFbbCodec::FieldsOf(const LabelRecord& record) const {
  // Numbers count from 1, so that 0 can mean no own fields: own_fields 3 is fields_[2]. A number
  // beyond the table is treated as none.
  if (record.own_fields == 0 || record.own_fields > fields_.size()) return nullptr;
  return &fields_[record.own_fields - 1];
}

// Adds an entry and leaves the old ones alone, because copies of the record, such as those in the
// journal, may still hold the earlier number and must keep the values it stood for. The table
// therefore grows with each change.
void LinFbbCodec::SetFields(LabelRecord& record, const LinFbbFields& fields) {
  fields_.push_back(fields);
  record.own_fields = static_cast<std::uint32_t>(fields_.size());
}

template <typename Change>
void LinFbbCodec::ChangeFields(LabelRecord& record, Change change) {
  const LinFbbFields* old = FieldsOf(record);
  if (old == nullptr) return;
  // Worked on as a copy: `change` may read another entry of fields_ through a pointer, so it has
  // to finish before SetFields adds to the table.
  LinFbbFields fields = *old;
  change(fields);
  SetFields(record, fields);
}

// A record that already has fields keeps them, its date included. nomfic is not set here but left
// for SpellPath.
void LinFbbCodec::Made(LabelRecord& record) {
  if (FieldsOf(record) != nullptr) return;
  LinFbbFields fields;
  SetFieldText(fields.owner, owner_);
  fields.date_creation = NowUtcSeconds();
  SetFields(record, fields);
}

void LinFbbCodec::Moved(LabelRecord& record) {
  // An empty nomfic is the sign for SpellPath to spell the new path. Left filled, Encode would
  // write the old path.
  ChangeFields(record, [](LinFbbFields& fields) { fields.nomfic.fill('\0'); });
}

void LinFbbCodec::Touched(LabelRecord& record) {
  ChangeFields(record, [](LinFbbFields& fields) { fields.date_creation = NowUtcSeconds(); });
}

// Used when a move is replayed: takes over just the spelling from the journal's record, so the
// owner, index and date remain those of the record in the current file. An empty nomfic is taken
// over too and leaves the path for SpellPath.
void LinFbbCodec::TakeMove(LabelRecord& record, const LabelRecord& changed) {
  // yapplbl.dat keeps the path as LinFBB spells it beside the DOS one.
  if (const LinFbbFields* given = FieldsOf(changed)) {
    ChangeFields(record, [given](LinFbbFields& fields) { fields.nomfic = given->nomfic; });
  }
}

// Takes the date the journal recorded, not the present time, so replaying a change later gives the
// same date.
void LinFbbCodec::TakeTouch(LabelRecord& record, const LabelRecord& changed) {
  if (const LinFbbFields* given = FieldsOf(changed)) {
    ChangeFields(record,
                 [given](LinFbbFields& fields) { fields.date_creation = given->date_creation; });
  }
}

// yapplbl.dat names each file as LinFBB spells it: a record made or moved
// in this run gets its nomfic from the host spelling of its file (the DOS
// spelling where that cannot be found).
void LinFbbCodec::SpellPath(const Dos& dos, LabelRecord& record) {
  const LinFbbFields* old = FieldsOf(record);
  // A spelling that is already there stays untouched, so records read from the file go back with
  // the bytes LinFBB wrote, and a second call changes nothing.
  if (old == nullptr || old->nomfic[0] != '\0') return;
  const std::string_view path = FieldView(record.path);
  const DosResult<std::string> host = dos.HostSpelledPath(path);
  const std::string plain = host.ok() ? host.value : std::string(path);
  const std::string spelled = FileServerSpelling(plain);
  LinFbbFields fields = *old;
  // nomfic holds 79 bytes and its zero: a spelling cut to fit would name no
  // file, so a path that fits only in the plain spelling keeps that one.
  SetFieldText(fields.nomfic, spelled.size() < fields.nomfic.size() ? spelled : plain);
  SetFields(record, fields);
}

std::int64_t LinFbbCodec::DateOf(const LabelRecord& record) const {
  const LinFbbFields* fields = FieldsOf(record);
  return fields != nullptr ? fields->date_creation : 0;
}

bool LinFbbCodec::ListedByFileServer(const LabelRecord& record) const {
  const LinFbbFields* fields = FieldsOf(record);
  if (fields == nullptr) return false;
  const std::string_view nomfic = FieldView(fields->nomfic);
  // An empty nomfic is one SpellPath has yet to fill, and counts as listed.
  return nomfic.empty() || InFileServerSpelling(nomfic);
}

void LinFbbCodec::SpellPaths(const Dos& dos, LabelList& labels) {
  // Moves the list's cursor to the first record and leaves it there; a caller that needs its place
  // must keep it.
  labels.LabelCursorFirst();
  for (LabelNode* node = labels.cursor(); node != nullptr; node = node->next) {
    SpellPath(dos, node->record);
  }
}

void LinFbbCodec::SpellPaths(const Dos& dos, std::vector<LabelRecord>& records) {
  for (LabelRecord& record : records) SpellPath(dos, record);
}

bool LinFbbCodec::HasOwnFields(const LabelRecord& record) const {
  return FieldsOf(record) != nullptr;
}

void LinFbbCodec::PutOwnFields(const LabelRecord& record, std::string& out) const {
  const LinFbbFields* fields = FieldsOf(record);
  // Writes nothing for a record without fields, so the caller has to mark that case itself, as the
  // recovery file does with its byte 0 or 1.
  if (fields == nullptr) return;
  out.append(fields->nomfic.data(), fields->nomfic.size());
  out.append(fields->owner.data(), fields->owner.size());
  PutLittle64(out, fields->index);
  PutLittle64(out, fields->date_creation);
  out.append(fields->free.data(), fields->free.size());
}

// Reads the 128 bytes in the order PutOwnFields writes them: nomfic at 0, owner at 80, the two
// numbers at 88 and 96, the free bytes at 104. The numbers take 8 bytes in either layout, so a
// journal kept under one layout can be read under the other.
void LinFbbCodec::TakeOwnFields(std::span<const char, kOwnFieldsSize> bytes, LabelRecord& record) {
  LinFbbFields fields;
  std::copy_n(bytes.begin(), 80, fields.nomfic.begin());
  std::copy_n(bytes.begin() + 80, 8, fields.owner.begin());
  fields.index = TakeLittle64(std::span<const char>(bytes).subspan(88));
  fields.date_creation = TakeLittle64(std::span<const char>(bytes).subspan(96));
  std::copy_n(bytes.begin() + 104, 24, fields.free.begin());
  SetFields(record, fields);
}

}  // namespace vorrand
