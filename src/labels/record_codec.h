#pragma once
// The record codecs: how one BBS's label file lays out a record, and the
// fields of its own that ride along with the records in memory. The label
// file, the list, the merge and the recovery file work on LabelRecord (path,
// label, stamp, reserved) and leave every field of the file's own to the
// codec, so that they are written once for both BBSes.
//
// - Fbb515Codec, YAPPLBL.SYS: a headerless run of 128-byte records, each
//   path[80] (the full DOS path), label[40], the stamp (4 bytes, least
//   significant first) and reserved[4] (the BBS's, kept as read). A length
//   that is not a whole number of records is no label file. The record is
//   LabelRecord itself: the codec keeps nothing of its own.
// - LinFbbCodec, yapplbl.dat: records of nomfic[80] (the path LinFBB gives
//   the file: its virtual disk and the host spelling, "C:\\yapp\keps.zip", see below),
//   label[40], owner[8], then the C longs index and date_creation (UTC
//   seconds) and free[24]: 168 bytes where a long has 8 bytes, 160 where it
//   has 4; the file tells which (DetectLinFbbLayout). An all-zero record is
//   free and holds no label. A record read holds, in `path`, nomfic as DOS
//   names the file (CP437, a-z upper-cased: "C:\YAPP\KEPS.ZIP"), so that
//   sorting, finding and merging work on it as on YAPPLBL.SYS's paths; stamp
//   and reserved are zero. Its own fields (LinFbbFields) are kept by the
//   codec of the list that holds the record and written back as they were.
//
// LinFBB on Linux spells one file's nomfic in three ways, and each of its
// listings shows only the records of its own spelling (comparing without
// regard to case):
//   C:\\yapp\keps.zip   the file server's PUT, COPY and LABEL write it; its
//                      LIST shows only it
//   C:\yapp\\keps.zip   the BBS's YAPP commands YU and YL write it; YI shows
//                      only it
//   C:\yapp\keps.zip    the plain spelling of LinFBB's DOS-era documents;
//                      only the file server's NEW, which shows every
//                      spelling, lists it
// The doubling comes from LinFBB joining a directory that ends with a
// backslash to a path that starts with one. So a run of backslashes counts
// as one in `path` (DosFormOfLinFbbPath), and a file may have several
// records (LinFBB's PUT and then YL leave two: LIST shows one and YI the
// other). The records this program makes get the file server's spelling,
// the drive's backslash doubled and the rest as the host spells it, so that
// LIST and NEW show them; nomfic bytes that exist are never respelled.
//
// Each LabelList owns one codec (ForNewList), which keeps the own fields of
// that list's records, its journal's included, and lets them go with it.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "labels/label_file.h"
#include "screen/screen.h"

namespace vorrand {

class LabelList;

class RecordCodec {
 public:
  virtual ~RecordCodec() = default;

  // A codec of the same kind, with the same settings, holding no record's
  // own fields: the codec of a list about to be loaded.
  [[nodiscard]] virtual std::unique_ptr<RecordCodec> ForNewList() const = 0;

  // The bytes of one record in the file, once the file is loaded.
  virtual std::size_t record_size() const = 0;

  // Reads the label file open in `file` (`shown` names it in messages) into
  // the empty `labels` with AppendLoaded, in the file's order, and fixes
  // record_size() to the file's layout; *hash gets the FileHash of every
  // byte of the file. A failing read or close ends the program with a
  // run-time error of its DOS code. A file that is no label file of the
  // codec ends the program before a record is taken, nothing written:
  // Fbb515Codec with run-time error 100, LinFbbCodec with one plain line
  // "Error! - " naming the file and the reason, status 1.
  virtual void LoadRecords(Screen& screen, DosFile& file, std::string_view shown, LabelList& labels,
                           std::uint64_t* hash) = 0;

  // The record in `bytes` (record_size() of them): false for a free record,
  // which holds none.
  [[nodiscard]] virtual bool Decode(std::span<const char> bytes, LabelRecord& record) = 0;
  // `record` as stored, into `out` (record_size() bytes).
  virtual void Encode(const LabelRecord& record, std::span<char> out) const = 0;

  // The list's changes. A record inserted (Made) that has none of the own
  // fields gets those of a record the program makes; a record whose path
  // changed (Moved), or that was touched (Touched), gets them as that change
  // leaves them.
  virtual void Made(LabelRecord& record) = 0;
  virtual void Moved(LabelRecord& record) = 0;
  virtual void Touched(LabelRecord& record) = 0;

  // Whether a label file that does not exist yet holds no labels, and is
  // made at the first save, rather than being a failure: LinFBB makes
  // yapplbl.dat only when it first labels a file.
  virtual bool MissingFileIsEmpty() const = 0;

  // Whether one file may have several records, all of whose Paths are its
  // path: then the records of a file are changed together (file_labels.h).
  virtual bool FileMayHaveSeveralRecords() const = 0;
  // The time `record` was made or last touched, for choosing among the
  // records of one file: LinFBB's date_creation; 0 without own fields.
  virtual std::int64_t DateOf(const LabelRecord& record) const = 0;
  // Whether the BBS's file server lists `record`: LinFBB's LIST shows only
  // records in its own spelling (a record still to be spelled gets it).
  virtual bool ListedByFileServer(const LabelRecord& record) const = 0;

  // The merge's replay of a change onto `record` of the file as it is now,
  // besides the LabelRecord field the change sets: the own fields that a
  // move (kSetPath) or a touch (kSetStamp) of `changed` set.
  virtual void TakeMove(LabelRecord& record, const LabelRecord& changed) = 0;
  virtual void TakeTouch(LabelRecord& record, const LabelRecord& changed) = 0;

  // Before a save writes the records: the own fields that name a record's
  // file from the file's host spelling get it, for those records whose path
  // changed since.
  virtual void SpellPaths(const Dos& dos, LabelList& labels) = 0;
  virtual void SpellPaths(const Dos& dos, std::vector<LabelRecord>& records) = 0;

  // The own fields of `record` in the recovery file: whether it has any, and
  // their kOwnFieldsSize bytes, out and back in.
  static constexpr std::size_t kOwnFieldsSize = 128;
  virtual bool HasOwnFields(const LabelRecord& record) const = 0;
  virtual void PutOwnFields(const LabelRecord& record, std::string& out) const = 0;
  virtual void TakeOwnFields(std::span<const char, kOwnFieldsSize> bytes, LabelRecord& record) = 0;
};

// YAPPLBL.SYS's 128-byte records.
class Fbb515Codec final : public RecordCodec {
 public:
  std::unique_ptr<RecordCodec> ForNewList() const override;
  std::size_t record_size() const override { return kLabelRecordSize; }
  void LoadRecords(Screen& screen, DosFile& file, std::string_view shown, LabelList& labels,
                   std::uint64_t* hash) override;
  bool Decode(std::span<const char> bytes, LabelRecord& record) override;
  void Encode(const LabelRecord& record, std::span<char> out) const override;
  void Made(LabelRecord&) override {}
  void Moved(LabelRecord&) override {}
  void Touched(LabelRecord&) override {}
  void TakeMove(LabelRecord&, const LabelRecord&) override {}
  void TakeTouch(LabelRecord&, const LabelRecord&) override {}
  void SpellPaths(const Dos&, LabelList&) override {}
  void SpellPaths(const Dos&, std::vector<LabelRecord>&) override {}
  // A missing YAPPLBL.SYS is the failure the load reports; a file has the one
  // record the browser links it to.
  bool MissingFileIsEmpty() const override { return false; }
  bool FileMayHaveSeveralRecords() const override { return false; }
  std::int64_t DateOf(const LabelRecord&) const override { return 0; }
  bool ListedByFileServer(const LabelRecord&) const override { return true; }
  // YAPPLBL.SYS has no own fields: those of a recovery file written for
  // another label file are passed over.
  bool HasOwnFields(const LabelRecord&) const override { return false; }
  void PutOwnFields(const LabelRecord&, std::string&) const override {}
  void TakeOwnFields(std::span<const char, kOwnFieldsSize>, LabelRecord&) override {}
};

inline constexpr char kLinFbbLabelFileName[] = "yapplbl.dat";

// The record layouts of yapplbl.dat, for 4-byte and 8-byte C longs.
enum class LinFbbLayout : std::uint8_t { k160, k168 };

// The bytes of one record of `layout`: 160 or 168.
std::size_t RecordSizeOf(LinFbbLayout layout);

// LinFBB's own fields of a record of yapplbl.dat.
struct LinFbbFields {
  std::array<char, 80> nomfic{};   // the path as LinFBB stores it, zero-terminated
  std::array<char, 8> owner{};     // a callsign, zero-terminated
  std::int64_t index = 0;          // the BBS's message number at the label's making
  std::int64_t date_creation = 0;  // UTC seconds
  std::array<char, 24> free{};
};

// DOS's spelling of a path LinFBB stores: host bytes converted to CP437, a-z
// upper-cased, each run of backslashes one backslash ("C:\\yapp\keps.zip",
// "C:\yapp\\keps.zip" and "C:\yapp\keps.zip" all give "C:\YAPP\KEPS.ZIP").
std::string DosFormOfLinFbbPath(std::string_view nomfic);

// The file server's spelling of `path` (a drive path as the host spells its
// names, single backslashes): the backslash after the drive doubled,
// "C:\yapp\keps.zip" giving "C:\\yapp\keps.zip". A path without "X:\" stays
// as it is.
std::string FileServerSpelling(std::string_view path);
// Whether `nomfic` is in that spelling: "X:\\" and then no backslash doubled,
// whatever the case.
bool InFileServerSpelling(std::string_view nomfic);

// True when every byte of a yapplbl.dat record is zero: a free record.
bool IsFreeRecord(std::span<const char> bytes);

// The layout of the yapplbl.dat bytes `bytes`. A record size fits when the
// length is a whole number of its records and every record is free or holds
// a drive path ("C:...", its zero within the first 80 bytes) and a label
// ended within its 40 bytes. One size fitting with records in use decides;
// otherwise (both fit, or one fits with free records only, or the file is
// empty) the size of this host's C long decides, when it fits. nullopt, and
// the reason in *problem, when no size fits or the host's does not.
std::optional<LinFbbLayout> DetectLinFbbLayout(std::span<const char> bytes,
                                               std::size_t host_long_size, std::string* problem);

// yapplbl.dat's records.
class LinFbbCodec final : public RecordCodec {
 public:
  // Records made are owned by `owner` (at most 7 characters: owner[8]); the
  // layout is this host's until a file is loaded.
  explicit LinFbbCodec(std::string_view owner);

  std::unique_ptr<RecordCodec> ForNewList() const override;
  std::size_t record_size() const override { return RecordSizeOf(layout_); }
  LinFbbLayout layout() const { return layout_; }
  void set_layout(LinFbbLayout layout) { layout_ = layout; }
  const std::string& owner() const { return owner_; }

  // Reads the whole file, finds its layout (DetectLinFbbLayout) and takes
  // its records in use; free records are left out.
  void LoadRecords(Screen& screen, DosFile& file, std::string_view shown, LabelList& labels,
                   std::uint64_t* hash) override;
  // Decoding gives `path` from nomfic as DOS names the file, `label` as
  // stored and stamp and reserved zero. Encoding writes the record's own
  // fields as they are (nomfic, owner, index, date_creation, free); a record
  // without them is written as a free record would be but for `path` and
  // `label`.
  bool Decode(std::span<const char> bytes, LabelRecord& record) override;
  void Encode(const LabelRecord& record, std::span<char> out) const override;

  // A record made gets no nomfic yet (the next save spells it from the
  // file), the codec's owner, index 0 (Vorrand makes no message), the
  // present UTC second as date_creation and free zero. A move loses the
  // nomfic, which the next save spells; a touch sets date_creation to the
  // present UTC second.
  void Made(LabelRecord& record) override;
  void Moved(LabelRecord& record) override;
  void Touched(LabelRecord& record) override;
  // A move takes the nomfic of `changed`, a touch its date_creation.
  void TakeMove(LabelRecord& record, const LabelRecord& changed) override;
  void TakeTouch(LabelRecord& record, const LabelRecord& changed) override;
  // A record without nomfic gets the file server's spelling of its file's
  // host spelling (Dos::HostSpelledPath; the DOS spelling where that cannot
  // be found); where that is longer than nomfic holds (79 bytes), the plain
  // host spelling, which is one byte shorter.
  void SpellPaths(const Dos& dos, LabelList& labels) override;
  void SpellPaths(const Dos& dos, std::vector<LabelRecord>& records) override;
  // yapplbl.dat is made by LinFBB's first label; a file may have a record
  // for each of LinFBB's spellings.
  bool MissingFileIsEmpty() const override { return true; }
  bool FileMayHaveSeveralRecords() const override { return true; }
  std::int64_t DateOf(const LabelRecord& record) const override;
  bool ListedByFileServer(const LabelRecord& record) const override;
  // The fields as the recovery file keeps them: nomfic (80 bytes), owner (8),
  // index and date_creation (8 each, least significant first) and free (24).
  bool HasOwnFields(const LabelRecord& record) const override;
  void PutOwnFields(const LabelRecord& record, std::string& out) const override;
  void TakeOwnFields(std::span<const char, kOwnFieldsSize> bytes, LabelRecord& record) override;

  // The own fields of `record`; nullptr when it has none. The fields that a
  // record's handle names never change: a change gives the record a new
  // handle, so that journalled copies keep the fields they had.
  const LinFbbFields* FieldsOf(const LabelRecord& record) const;
  // Gives `record` a copy of `fields`.
  void SetFields(LabelRecord& record, const LinFbbFields& fields);

 private:
  // Gives `record` a copy of its fields as `change` alters them; a record
  // without them is left as it is.
  template <typename Change>
  void ChangeFields(LabelRecord& record, Change change);
  void SpellPath(const Dos& dos, LabelRecord& record);

  std::string owner_;
  LinFbbLayout layout_;
  // The fields of every record of the list, numbered from 1 by the records'
  // handles. Entries are only added (a deque keeps them in place as it
  // grows): one for each record read and one for each change.
  std::deque<LinFbbFields> fields_;
};

}  // namespace vorrand
