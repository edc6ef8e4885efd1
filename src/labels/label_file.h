#pragma once
// The label file: the BBS's file of labels (YAPPLBL.SYS or yapplbl.dat),
// read whole into the label list (label_list.h) and written whole from it.
// This unit holds the record as the program works on it, the file's place
// and codec as the layer above hands them down (LabelFileSpec), and the
// load and the save, which merges this run's changes into a file that
// another program wrote meanwhile. How a record lies in the file is the
// codec's (record_codec.h); nothing here depends on which BBS it is.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dos/dos.h"
#include "dos/file_ref.h"
#include "screen/screen.h"
#include "util/calendar.h"

namespace vorrand {

class LabelList;

inline constexpr std::size_t kLabelRecordSize = 128;
inline constexpr std::size_t kPathFieldSize = 80;
inline constexpr std::size_t kLabelFieldSize = 40;
inline constexpr char kLabelFileName[] = "YAPPLBL.SYS";

// One record as the program works on it: the fields both BBSes' label files
// hold, byte for byte as YAPPLBL.SYS holds them once encoded.
struct LabelRecord {
  std::array<char, 80> path{};     // zero-terminated, zero-padded
  std::array<char, 40> label{};    // zero-terminated, zero-padded
  TimeStamp stamp = 0;             // least significant byte first on disk
  std::array<char, 4> reserved{};  // the BBS's: kept as read, zero when new
  // The handle by which the codec of the record's list finds the fields of
  // the file's own that the record has (record_codec.h), 0 for none, as in
  // YAPPLBL.SYS. Only the handle is in the record, so that records stay
  // plain bytes to copy and sort.
  std::uint32_t own_fields = 0;
};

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

class RecordCodec;

// Where the BBS keeps its label file and how its records are laid out: what
// loading and saving need, whichever BBS it is.
struct LabelFileSpec {
  FileRef file;
  std::string name;                          // "YAPPLBL.SYS" or "yapplbl.dat", for messages
  std::shared_ptr<const RecordCodec> codec;  // the records' layout (record_codec.h)
};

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

// Builds `labels` from the label file of `spec`, in the file's order, with a
// new journal and a codec of its own made from spec.codec; labels.loaded()
// then holds the file's size, time and hash, and the messages of the list
// name the file as spec.name gives it. The file cannot be opened for reading
// and writing: ErrorBox "Could not open YAPPLBL.SYS - Press any key to exit"
// (the name as spec.name gives it), a line end, status 1. A file that is no
// label file of the codec ends the program before a record is taken, nothing
// written (RecordCodec::LoadRecords); a failing read: run-time error with
// its DOS code. A 0-byte file gives an empty list. A file that does not
// exist, of a codec for which that is an empty one (RecordCodec::
// MissingFileIsEmpty, yapplbl.dat) and in a directory where it can be made,
// gives an empty list too, loaded().existed false: the first save makes it
// in the codec's layout for this host. The cursor ends on the first node.
void LoadLabelFile(Screen& screen, Dos& dos, const LabelFileSpec& spec, LabelList& labels);

// How a save ended.
enum class SaveResult : std::uint8_t {
  kSaved,
  kMerged,        // the file had changed on disk; this run's changes were merged in
  kCannotCreate,  // "Could not open YAPPLBL.SYS - Press any key to exit" shown
  kWriteFailed,   // "Could not write YAPPLBL.SYS - Press any key to exit" shown
};

// The points of a save round, in order.
enum class SaveStage : std::uint8_t {
  kWriting,          // the new file is created and about to be written
  kBeforeReplacing,  // it is written; the last look at the old file follows
  kDone,             // it has replaced the old file, or has been dropped
};
// Told of each stage of every save round (rounds count from 0): a test acts
// there as another program would. An empty function is told nothing.
using SaveStageObserver = std::function<void(SaveStage stage, int round)>;

// Writes the list to the label file of `spec` atomically, in the layout the
// file was loaded in, through the list's codec: a new file beside it, forced
// to the disk, given the old file's permission bits and renamed over the old
// one, so that the old file stays whole until the new one is. The records
// are written in list order, and only they: a file whose codec has free
// records (yapplbl.dat) is written compacted, as LinFBB's own compaction
// leaves it. An empty list gives a 0-byte file. The cursor is left on the
// last node. *failure (when given) gets the DOS error of a failed save and
// kNone otherwise; `at_stage` is told of each stage of every round. The
// messages name the file as spec.name gives it:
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
//   removed meanwhile is written anew from the list (kSaved); one made
//   meanwhile, where none was at loading, is merged with as a changed one.
// - The file is looked at once more just before the rename; when the other
//   program wrote it while the new file was being written, the new file is
//   dropped and the journal replayed on the file as it is then, up to 8
//   rounds in all. A file still changing after them is left as it is:
//   the "Could not write" ErrorBox, kWriteFailed with kAccessDenied.
// After kSaved and kMerged, the list holds what the file holds (after a
// merge its nodes hold other records: links to them are made again before
// use), labels.loaded() describes the file and the journal is empty.
[[nodiscard]] SaveResult SaveLabelFile(Screen& screen, Dos& dos, const LabelFileSpec& spec,
                                       LabelList& labels, DosError* failure = nullptr,
                                       const SaveStageObserver& at_stage = {});

// Fills `buffer` from `file` as far as the file goes: the count read, which
// is less than the buffer's size only at the end of the file.
[[nodiscard]] DosResult<std::size_t> ReadBlock(DosFile& file, std::span<char> buffer);

// Records per read and write call: large blocks keep a label file of a
// million records quick to load and save.
inline constexpr std::size_t kBlockRecords = 8192;

}  // namespace vorrand
