#pragma once
// The label file YAPPLBL.SYS: a headerless run of 128-byte records, each the
// full DOS path of a file, its label and a time stamp. This unit holds the
// record format and reads and writes whole files into and out of the list in
// memory, which is label_list.h.
//
// LinFBB keeps the same labels in yapplbl.dat, in records of its own: the
// path LinFBB gives the file (nomfic[80], its virtual disk and the host
// spelling: "C:\yapp\keps.zip"), label[40], owner[8], then the C longs index
// and date_creation (UTC seconds) and free[24]: 168 bytes where a long has 8
// bytes, 160 where it has 4. An all-zero record is free. A record read from
// it holds, in `path`, nomfic as DOS names the file (CP437, a-z upper-cased:
// "C:\YAPP\KEPS.ZIP"), so that sorting, finding and merging work on it as on
// YAPPLBL.SYS's paths and link files without regard to case; its own fields
// ride along (LinFbbFieldsOf) and are written back as they were.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dos/dos.h"
#include "screen/screen.h"
#include "util/calendar.h"

namespace vorrand {

class LabelList;

inline constexpr std::size_t kLabelRecordSize = 128;
inline constexpr std::size_t kPathFieldSize = 80;
inline constexpr std::size_t kLabelFieldSize = 40;
inline constexpr char kLabelFileName[] = "YAPPLBL.SYS";

inline constexpr char kLinFbbLabelFileName[] = "yapplbl.dat";

// The record layouts: YAPPLBL.SYS's, and yapplbl.dat's for 4-byte and
// 8-byte C longs.
enum class LabelLayout : std::uint8_t { kFbb515, kLinFbb160, kLinFbb168 };

// The bytes of one record in `layout`: 128, 160 or 168.
std::size_t RecordSizeOf(LabelLayout layout);

// LinFBB's own fields of a record of yapplbl.dat.
struct LinFbbFields {
  std::array<char, 80> nomfic{};  // the path as LinFBB stores it, zero-terminated
  std::array<char, 8> owner{};    // a callsign, zero-terminated
  std::int64_t index = 0;         // the BBS's message number at the label's making
  std::int64_t date_creation = 0; // UTC seconds
  std::array<char, 24> free{};
};

// One record, byte for byte as in the file once encoded.
struct LabelRecord {
  std::array<char, 80> path{};     // zero-terminated, zero-padded
  std::array<char, 40> label{};    // zero-terminated, zero-padded
  TimeStamp stamp = 0;             // least significant byte first on disk
  std::array<char, 4> reserved{};  // the BBS's: kept as read, zero when new
  // yapplbl.dat's own fields: their number in the run's store of them (see
  // LinFbbFieldsOf), 0 for none, as in YAPPLBL.SYS. Only the number is in
  // the record, so that records stay plain bytes to copy and sort.
  std::uint32_t linfbb = 0;
};

// The LinFBB fields of `record`; nullptr when it has none. The fields a
// number names never change: a change gives the record a new number.
const LinFbbFields* LinFbbFieldsOf(const LabelRecord& record);
// Gives `record` a copy of `fields`.
void SetLinFbbFields(LabelRecord& record, const LinFbbFields& fields);
// Gives `record` a copy of its LinFBB fields as `change` alters them; a
// record without them is left as it is.
template <typename Change>
void ChangeLinFbbFields(LabelRecord& record, Change change) {
  const LinFbbFields* old = LinFbbFieldsOf(record);
  if (old == nullptr) return;
  LinFbbFields fields = *old;
  change(fields);
  SetLinFbbFields(record, fields);
}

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

// A record of yapplbl.dat as stored (RecordSizeOf(layout) bytes into `out`),
// and back. Encoding writes LinFBB's fields as they are (nomfic, owner, index,
// date_creation, free), a record without it as a free record would be
// written but for `path` and `label`. Decoding gives `path` from nomfic as
// DOS names the file, `label` as stored and stamp and reserved zero.
void EncodeLinFbbRecord(LabelLayout layout, const LabelRecord& record, std::span<char> out);
LabelRecord DecodeLinFbbRecord(LabelLayout layout, std::span<const char> bytes);

// DOS's spelling of a path LinFBB stores: host bytes converted to CP437, a-z
// upper-cased.
std::string DosFormOfLinFbbPath(std::string_view nomfic);

// True when every byte of a yapplbl.dat record is zero: a free record.
bool IsFreeRecord(std::span<const char> bytes);

// The layout of the yapplbl.dat bytes `bytes`. A record size fits when the
// length is a whole number of its records and every record is free or holds
// a drive path ("C:...", its zero within the first 80 bytes) and a label
// ended within its 40 bytes. One size fitting with records in use decides;
// otherwise (both fit, or one fits with free records only, or the file is
// empty) the size of this host's C long decides, when it fits. nullopt, and
// the reason in *problem, when no size fits or the host's does not.
std::optional<LabelLayout> DetectLinFbbLayout(std::span<const char> bytes,
                                              std::size_t host_long_size, std::string* problem);

// Where the BBS keeps its label file and how its records are made.
struct LabelFileSpec {
  bool linfbb = false;
  std::string dos_path;    // FBB 5.15: label directory + "YAPPLBL.SYS"
  HostFilePath host_path;  // LinFBB: yapplbl.dat in the data directory
  std::string name;        // "YAPPLBL.SYS" or "yapplbl.dat", for messages
  std::string owner;       // LinFBB: the owner of the records made
};

// FBB 5.15's YAPPLBL.SYS in `label_dir` (which ends with a backslash).
LabelFileSpec Fbb515LabelFile(std::string_view label_dir);
// LinFBB's yapplbl.dat at `file`; records made are owned by the first part
// of `callsign` (up to its first "."), cut to 7 characters.
LabelFileSpec LinFbbLabelFile(const HostFilePath& file, std::string_view callsign);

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

// Builds `labels` from label_dir + "YAPPLBL.SYS" (label_dir ends with a
// backslash), in the file's order, with a new journal; labels.loaded() then
// holds the file's size, time and hash. The file cannot be opened for reading
// and writing: ErrorBox "Could not open YAPPLBL.SYS - Press any key to exit",
// a line end, status 1. A length that is not a multiple of 128: run-time
// error 100 before a record is taken (nothing is written); a failing read:
// run-time error with its DOS code. A 0-byte file gives an empty list. The
// cursor ends on the first node.
void LoadLabelFile(Screen& screen, Dos& dos, std::string_view label_dir, LabelList& labels);

// LoadLabelFile for either BBS. For yapplbl.dat the layout is first found
// from the file's bytes (DetectLinFbbLayout); a file of no layout ends the
// program before a record is taken, with one plain line "Error! - " naming
// the file and the reason, status 1, and nothing is ever written to it. Its
// free records are left out of the list; the messages name the file as
// spec.name gives it. labels then knows the file's layout, name and owner.
void LoadLabelFile(Screen& screen, Dos& dos, const LabelFileSpec& spec, LabelList& labels);

// How a save ended.
enum class SaveResult : std::uint8_t {
  kSaved,
  kMerged,        // the file had changed on disk; this run's changes were merged in
  kCannotCreate,  // "Could not open YAPPLBL.SYS - Press any key to exit" shown
  kWriteFailed,   // "Could not write YAPPLBL.SYS - Press any key to exit" shown
};

// Writes the list to label_dir + "YAPPLBL.SYS" atomically: a new file in the
// label directory, forced to the disk, given the old file's permission bits
// and renamed over the old one, so that the old file stays whole until the
// new one is. An empty list gives a 0-byte file. The cursor is left on the
// last node. *failure (when given) gets the DOS error of a failed save and
// kNone otherwise.
// - The new file cannot be created (a read-only label file, a wrong
//   directory): ErrorBox "Could not open YAPPLBL.SYS - Press any key to
//   exit", nothing written, kCannotCreate.
// - A write fails (a full disk): the new file is removed, the old one stays,
//   ErrorBox "Could not write YAPPLBL.SYS - Press any key to exit",
//   kWriteFailed.
// - The file on disk is no longer the one loaded (another program wrote it):
//   the journal is replayed on the file as it is now, so that the records the
//   other program added or changed and this run did not touch stay; the
//   result is saved sorted as above, the notice "YAPPLBL.SYS was changed by
//   another program - changes merged" shows for 1,200 ms, kMerged. A file
//   removed meanwhile is written anew from the list (kSaved).
// - The file is looked at once more just before the rename; when the other
//   program wrote it while the new file was being written, the new file is
//   dropped and the journal replayed on the file as it is then, up to 8
//   rounds in all. A file still changing after them is left as it is:
//   the "Could not write" ErrorBox, kWriteFailed with kAccessDenied.
// After kSaved and kMerged, the list holds what the file holds (after a
// merge its nodes hold other records: links to them are made again before
// use), labels.loaded() describes the file and the journal is empty.
[[nodiscard]] SaveResult SaveLabelFile(Screen& screen, Dos& dos, std::string_view label_dir,
                                       LabelList& labels, DosError* failure = nullptr);

// SaveLabelFile for either BBS, in the layout the file was loaded in; the
// messages name spec.name. yapplbl.dat is written compacted: only the
// records in use, as LinFBB's own compaction leaves it.
[[nodiscard]] SaveResult SaveLabelFile(Screen& screen, Dos& dos, const LabelFileSpec& spec,
                                       LabelList& labels, DosError* failure = nullptr);

// Points of a save round at which tests may act, as another program would.
enum class SaveStage : std::uint8_t {
  kWriting,          // the new file is created and about to be written
  kBeforeReplacing,  // it is written; the last look at the old file follows
  kDone,             // it has replaced the old file, or has been dropped
};
using SaveHook = std::function<void(SaveStage stage, int round)>;
// For tests: `hook` is called at each stage of every save round (an empty
// function: none, as in the program).
void SetSaveHook(SaveHook hook);

}  // namespace vorrand
