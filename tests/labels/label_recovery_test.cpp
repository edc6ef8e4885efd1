/*
 * Tests recovery files, which keep a run's journal of label changes so that a later run can replay
 * it. The first tests stay in memory: they encode a journal built on a real LabelList, decode it,
 * and feed the decoder bytes damaged in one chosen way, often resealed with a right CRC so that
 * the checks behind the CRC are reached. The fixture tests then write files in a temporary tree
 * and follow them from WriteRecoveryFile through the Y/N question of OfferRecovery to
 * RemoveRecoveryFiles. Those share the process environment, because XDG_STATE_HOME and TMPDIR
 * choose the fallback places, so the fixture redirects both and puts them back.
 */
#include "labels/label_recovery.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "labels/label_file.h"
#include "labels/label_list.h"
#include "labels/record_codec.h"
#include "support/label_records.h"
#include "support/memory_screen.h"
#include "support/temp_tree.h"

namespace vorrand {
namespace {

// What OfferRecovery applied.
struct RecoveryOffers {
  // OfferRecovery fills this through a reference, and the same list goes to RemoveRecoveryFiles
  // once the run has ended well. A file answered with N or set aside does not appear here.
  std::vector<HostFilePath> applied;
};

using test::FileBytes;
using test::MakeRecord;
using test::RecordsOf;

// A journal of every kind of change, made on a real list.
std::vector<LabelChange> SomeJournal() {
  LabelList labels;
  // Loading leaves no journal entry, so the journal holds just the five edits below. The reserved
  // bytes include 0xFF to show that they survive as raw bytes.
  labels.AppendLoaded(MakeRecord("C:\\F\\A", "a", 1, {'r', 's', 'v', '\xFF'}));
  labels.AppendLoaded(MakeRecord("C:\\F\\B", "b"));
  labels.LabelCursorFirst();
  LabelNode* a = labels.cursor();
  labels.SetLabel(a, "a edited");
  labels.SetStamp(a, -5);
  // 79 characters is the longest path that still leaves room for a closing zero in the 80-byte
  // field.
  labels.Insert(a->next, MakeRecord(std::string(79, 'P'), "long path"));
  labels.SetPath(a->next, "C:\\G\\B");
  // The removal has to come last, since the edits above still reach their records through `a`.
  labels.Remove(a);
  return labels.journal();
}

// Records are compared by their encoded bytes, which covers path, label, stamp and reserved bytes
// at once. Fields that a codec keeps beside the record are not in those bytes; SameFields compares
// them.
bool SameJournal(const std::vector<LabelChange>& a, const std::vector<LabelChange>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].path != b[i].path || a[i].occurrence != b[i].occurrence ||
        a[i].occurrence_after != b[i].occurrence_after ||
        EncodeRecord(a[i].record) != EncodeRecord(b[i].record)) {
      return false;
    }
  }
  return true;
}

// The bytes of a recovery file of `journal` for the label file /FBB/YAPPLBL.SYS.
std::string FileOf(const std::vector<LabelChange>& journal,
                   const RecordCodec& codec = Fbb515Codec()) {
  return EncodeRecoveryFile({HostFilePath{"/FBB/YAPPLBL.SYS"}, journal}, codec);
}

// DecodeRecoveryFile with YAPPLBL.SYS's codec.
std::optional<RecoveryContent> Decoded(std::string_view bytes) {
  Fbb515Codec codec;
  return DecodeRecoveryFile(bytes, codec);
}

// `body` with an end mark of its own CRC-32, as the writer makes it.
std::string Sealed(const std::string& body) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : body) {
    // Without the cast a negative char would be sign-extended and would flip the upper 24 bits of
    // the CRC as well.
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc & 1u) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  char mark[16];
  std::snprintf(mark, sizeof mark, "end %08x\n", crc ^ 0xFFFFFFFFu);
  return body + mark;
}

// The file with the byte at `at` changed to `byte` and its end mark made
// anew, so that only what the change means can refuse it.
std::string Patched(const std::string& file, std::size_t at, char byte) {
  // 13 is the size of the end mark: "end ", eight hex digits and a newline. `at` must therefore
  // lie before the last 13 bytes of the file.
  std::string body = file.substr(0, file.size() - 13);
  body[at] = byte;
  return Sealed(body);
}

TEST(RecoveryJournalTest, DecodesWhatItEncodesAndRefusesAnythingElse) {
  Fbb515Codec codec;
  const std::vector<LabelChange> journal = SomeJournal();
  ASSERT_EQ(journal.size(), 5u);
  const std::string bytes = FileOf(journal);
  const std::optional<RecoveryContent> decoded = Decoded(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->label_file.path, "/FBB/YAPPLBL.SYS");
  EXPECT_TRUE(SameJournal(decoded->journal, journal));
  // The format itself allows a journal without changes, although WriteRecoveryFile keeps no file
  // for one.
  EXPECT_TRUE(Decoded(FileOf({})).value().journal.empty());

  const std::string header =
      "VORRAND RECOVERY 3\nlabel-file 16 /FBB/YAPPLBL.SYS\nchanges 5\nfields none\n";
  ASSERT_EQ(bytes.substr(0, header.size()), header);
  ASSERT_EQ(bytes.substr(bytes.size() - 13, 4), "end ");
  const std::size_t first = header.size();
  // A change is laid out as kind (1 byte), occurrence (4), occurrence_after (4), path length (1),
  // the path and then the record. With the 6-byte path C:\F\A and a 128-byte record, the second
  // change starts 144 bytes after the first. The patches below use the same layout: `first` is the
  // kind, `first + 4` the top byte of the little-endian occurrence, where 0x80 sets the sign, and
  // `first + 9` the path length.
  const std::size_t second = first + 10 + journal[0].path.size() + kLabelRecordSize;
  std::string miscounted = bytes;
  // The offset found in `header` also holds in `bytes`, which was just shown to begin with it. Old
  // and new text are both 9 characters, so nothing after them moves.
  miscounted.replace(header.find("changes 5"), 9, "changes 4");
  // Where an entry is resealed, its CRC is right and the decoder must refuse it for what it says.
  // The cut made at `second`, for instance, holds one whole change under a header that announces
  // five.
  const struct {
    const char* what;
    std::string bytes;
  } bad[] = {
      {"empty", ""},
      {"an older first line", "VORRAND RECOVERY 1\n" + bytes.substr(19)},
      {"cut at a change", bytes.substr(0, second)},
      {"cut at a change, end mark made anew", Sealed(bytes.substr(0, second))},
      {"one byte short", bytes.substr(0, bytes.size() - 1)},
      {"a byte after the end mark", bytes + "x"},
      {"a changed byte",
       [&] {
         std::string b = bytes;
         // This lands inside the first record, 4 bytes after its start, and the end mark is left
         // as it was, so the CRC no longer matches.
         b[first + 20] ^= 1;
         return b;
       }()},
      {"a count that is not the changes'", Sealed(miscounted.substr(0, miscounted.size() - 13))},
      {"an unknown kind", Patched(bytes, first, 9)},
      {"a path longer than the field", Patched(bytes, first + 9, 81)},
      {"a negative occurrence", Patched(bytes, first + 4, '\x80')},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Decoded(c.bytes));
  }
}

TEST(RecoveryJournalTest, RefusesALabelThatCouldNotHaveBeenTyped) {
  // Setting a label and creating a record are the two kinds whose label was typed in, so both must
  // refuse control bytes: here 0x1B, 0x09, 0x07 and 0x7F.
  for (const LabelChange::Kind kind : {LabelChange::Kind::kSetLabel, LabelChange::Kind::kCreate}) {
    for (const char* label : {"Al\x1b[2Jpha", "tab\there", "bell\a", "del\x7f"}) {
      SCOPED_TRACE(label);
      LabelChange change;
      change.kind = kind;
      change.path = "C:\\F\\A";
      change.record = MakeRecord("C:\\F\\A", label);
      EXPECT_FALSE(Decoded(FileOf({change})));
    }
  }
  // A label as typed, CP437 letters and glyphs included, passes; so does a
  // moved record, whose label is the label file's own.
  LabelChange typed;
  typed.kind = LabelChange::Kind::kSetLabel;
  typed.path = "C:\\F\\A";
  // 0x82 and 0xFE lie above 0x7F and pass, as does '~' (0x7E), the last character before the
  // refused 0x7F.
  typed.record = MakeRecord("C:\\F\\A", "caf\x82 \xFE ~");
  LabelChange moved;
  moved.kind = LabelChange::Kind::kSetPath;
  moved.path = "C:\\F\\B";
  // The label holds the control byte 0x01, yet the change is accepted because a move does not
  // alter the label. Refusing it would lose a valid journal over bytes that were already in the
  // label file.
  moved.record = MakeRecord("C:\\G\\B", "from\x01the BBS");
  EXPECT_TRUE(Decoded(FileOf({typed, moved})));
}

// Each record must be looked up in the codec that holds its fields, hence the two codecs. Two
// records without fields count as the same; one with and one without do not.
bool SameFields(const LinFbbCodec& codec_a, const LabelRecord& a, const LinFbbCodec& codec_b,
                const LabelRecord& b) {
  const LinFbbFields* x = codec_a.FieldsOf(a);
  const LinFbbFields* y = codec_b.FieldsOf(b);
  if (x == nullptr || y == nullptr) return x == y;
  return x->nomfic == y->nomfic && x->owner == y->owner && x->index == y->index &&
         x->date_creation == y->date_creation && x->free == y->free;
}

TEST(RecoveryJournalTest, KeepsLinFbbsFieldsOfEveryRecordOnlyInAJournalOfYapplblDat) {
  LabelList labels;
  labels.SetFile(LinFbbCodec("F6XYZ"), kLinFbbLabelFileName);
  // The cast holds because SetFile was just given a LinFbbCodec. The reference is to the list's
  // own codec, so fields set through it are the ones the list's records use.
  auto& codec = static_cast<LinFbbCodec&>(labels.codec());
  LinFbbFields fields;
  SetFieldText(fields.nomfic, "C:\\yapp\\keps.zip");
  SetFieldText(fields.owner, "F6FBB");
  // Needs more than 32 bits, so a narrowed index would not come back equal. The zero and 0xFF
  // bytes in `free` likewise show that it is kept as binary and not as text.
  fields.index = -4'000'000'000;
  fields.date_creation = 1'700'000'000;
  fields.free = {'k', '\0', '\xFF'};
  LabelRecord keps = MakeRecord("C:\\YAPP\\KEPS.ZIP", "keps");
  // The fields have to be set before the record is appended, so that the list gets a record that
  // already carries them.
  codec.SetFields(keps, fields);
  labels.AppendLoaded(keps);
  labels.LabelCursorFirst();
  labels.SetLabel(labels.cursor(), "keps edited");                 // the fields as loaded
  labels.SetStamp(labels.cursor(), 7);                             // a new date_creation
  labels.SetPath(labels.cursor(), "C:\\YAPP\\SAT\\KEPS.ZIP");      // nomfic left to the save
  labels.Insert(nullptr, MakeRecord("C:\\YAPP\\NEW.TXT", "new"));  // owner, date made
  const std::vector<LabelChange>& journal = labels.journal();
  ASSERT_EQ(journal.size(), 4u);

  const std::string bytes = FileOf(journal, codec);
  const std::string header =
      "VORRAND RECOVERY 3\nlabel-file 16 /FBB/YAPPLBL.SYS\nchanges 4\nfields own\n";
  EXPECT_EQ(bytes.substr(0, header.size()), header);
  // A fresh codec knows nothing of the fields set above, so whatever it returns for a decoded
  // record came from the file's bytes.
  LinFbbCodec decoding("F6XYZ");
  const std::optional<RecoveryContent> decoded = DecodeRecoveryFile(bytes, decoding);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(SameJournal(decoded->journal, journal));
  for (std::size_t i = 0; i < journal.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(decoding.FieldsOf(decoded->journal[i].record), nullptr);
    EXPECT_TRUE(SameFields(decoding, decoded->journal[i].record, codec, journal[i].record));
  }

  // A marker that is neither 0 nor 1 is no journal.
  const std::size_t first_marker =
      header.size() + 1 + 4 + 4 + 1 + FieldText(journal[0].record.path).size() + kLabelRecordSize;
  ASSERT_EQ(bytes[first_marker], '\x01');
  EXPECT_FALSE(DecodeRecoveryFile(Patched(bytes, first_marker, 2), decoding));

  // A journal of YAPPLBL.SYS has no marker bytes.
  const std::vector<LabelChange> fbb515 = SomeJournal();
  // The digits of this end mark serve for their length alone. A single marker byte per change
  // would make the real file 5 bytes longer than this sum.
  std::size_t length = std::string(
                           "VORRAND RECOVERY 3\nlabel-file 16 /FBB/YAPPLBL.SYS\nchanges 5\n"
                           "fields none\nend 01234567\n")
                           .size();
  for (const LabelChange& change : fbb515) length += 10 + change.path.size() + kLabelRecordSize;
  EXPECT_EQ(FileOf(fbb515).size(), length);
}

class RecoveryFileTest : public testing::Test {
 protected:
  RecoveryFileTest()
      : label_file_{tree_.Path("FBB/YAPPLBL.SYS")}, dos_({DriveMapping{'C', tree_.root()}}) {
    tree_.Write("FBB/YAPPLBL.SYS", "");
    const char* state = std::getenv("XDG_STATE_HOME");
    // The value is copied before setenv, which may invalidate the pointer that getenv returned. An
    // empty optional means the variable was unset, which differs from set but empty, and the
    // destructor restores either state.
    if (state != nullptr) saved_state_ = state;
    ::setenv("XDG_STATE_HOME", tree_.Path("STATE").c_str(), 1);
    const char* temp = std::getenv("TMPDIR");
    if (temp != nullptr) saved_temp_ = temp;
    ::setenv("TMPDIR", tree_.Path("TMP").c_str(), 1);
  }
  ~RecoveryFileTest() override {
    if (saved_state_) {
      ::setenv("XDG_STATE_HOME", saved_state_->c_str(), 1);
    } else {
      ::unsetenv("XDG_STATE_HOME");
    }
    if (saved_temp_) {
      ::setenv("TMPDIR", saved_temp_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  // Must stay the first member: label_file_ and dos_ are initialised from its paths, and members
  // are constructed in the order of declaration.
  test::TempTree tree_;
  HostFilePath label_file_;
  Dos dos_;
  std::optional<std::string> saved_state_;
  std::optional<std::string> saved_temp_;
  test::MemoryScreen screen_;
};

// The recovery files below the tree's directory `dir`, by name.
std::vector<std::string> FilesIn(const test::TempTree& tree, const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error_code argument a missing directory gives an empty range instead of an exception,
  // so a place that was never made counts as holding no files. The names are sorted below because
  // directory order is unspecified.
  for (const auto& entry : std::filesystem::directory_iterator(tree.Path(dir), error)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".vorrand-recovery") != std::string::npos) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(RecoveryFileTest, YesReplaysTheJournalOnTheListAsItIsNowAndTakesItOver) {
  // An earlier run relabelled A and removed B; since then the BBS added C.
  LabelList earlier;
  earlier.AppendLoaded(MakeRecord("C:\\F\\A", "a"));
  earlier.AppendLoaded(MakeRecord("C:\\F\\B", "b"));
  earlier.LabelCursorFirst();
  earlier.SetLabel(earlier.cursor(), "a edited");
  earlier.Remove(earlier.cursor()->next);
  const RecoveryWrite write =
      WriteRecoveryFile(dos_, label_file_, earlier.journal(), earlier.codec());
  ASSERT_TRUE(write.kept);
  // The place beside the label file worked at once, so no fallback was tried.
  EXPECT_EQ(write.tried.size(), 1u);
  const std::vector<std::string> names = FilesIn(tree_, "FBB");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(Dos::ShownPath(*write.kept), tree_.Path("FBB/" + names[0]));
  EXPECT_TRUE(names[0].starts_with("YAPPLBL.SYS.vorrand-recovery-")) << names[0];

  LabelList labels;
  for (const char* name : {"A", "B", "C"}) {
    labels.AppendLoaded(MakeRecord(std::string("C:\\F\\") + name, "x"));
  }
  labels.LabelCursorFirst();
  // Written straight into the record, not through SetLabel, so the new list's journal stays empty.
  // Otherwise it would hold one entry more than the earlier journal it is compared with below.
  SetFieldText(labels.cursor()->record.label, "a");
  screen_.PushKeys({CharKey('y')});
  RecoveryOffers offers;
  OfferRecovery(screen_, dos_, label_file_, labels, offers.applied);
  ASSERT_EQ(offers.applied.size(), 1u);
  EXPECT_EQ(offers.applied[0].path, write.kept->path);
  EXPECT_NE(
      screen_.RowText(10).find("Apply 2 label changes of an earlier run to YAPPLBL.SYS ? [Y/N]:"),
      std::string::npos)
      << screen_.RowText(10);
  EXPECT_EQ(FileBytes(RecordsOf(labels)),
            FileBytes({MakeRecord("C:\\F\\A", "a edited"), MakeRecord("C:\\F\\C", "x")}));
  // The replayed changes are journalled again in this run, so they would be written to a new
  // recovery file should this run fail too.
  EXPECT_TRUE(SameJournal(labels.journal(), earlier.journal()));
  EXPECT_EQ(FilesIn(tree_, "FBB"), names) << "kept until the run ends well";

  RemoveRecoveryFiles(dos_, offers.applied);
  EXPECT_TRUE(FilesIn(tree_, "FBB").empty());
  std::vector<HostFilePath> none;
  // No key is queued for this call: with the files gone there is nothing to ask.
  OfferRecovery(screen_, dos_, label_file_, labels, none);
  EXPECT_TRUE(none.empty());
}

TEST_F(RecoveryFileTest, GoesToTheStateDirectoryAndThenTheTemporaryDirectory) {
  // A label file in a directory that is gone cannot have its file beside it.
  const HostFilePath gone{tree_.Path("GONE/YAPPLBL.SYS")};
  const RecoveryWrite in_state = WriteRecoveryFile(dos_, gone, SomeJournal(), Fbb515Codec());
  ASSERT_TRUE(in_state.kept);
  ASSERT_EQ(in_state.tried.size(), 2u);
  std::string name = gone.path + ".vorrand-recovery-";
  // In the shared directories the whole path becomes one file name, so /x/GONE/YAPPLBL.SYS turns
  // into %x%GONE%YAPPLBL.SYS. Label files of the same name in different directories thus stay
  // apart.
  std::replace(name.begin(), name.end(), '/', '%');
  EXPECT_TRUE(Dos::ShownPath(*in_state.kept).starts_with(tree_.Path("STATE/vorrand/" + name)));

  // A state directory that cannot be made leaves the temporary directory.
  tree_.Write("NOT-A-DIRECTORY", "");
  ::setenv("XDG_STATE_HOME", tree_.Path("NOT-A-DIRECTORY").c_str(), 1);
  const RecoveryWrite in_temp = WriteRecoveryFile(dos_, gone, SomeJournal(), Fbb515Codec());
  ASSERT_TRUE(in_temp.kept);
  ASSERT_EQ(in_temp.tried.size(), 3u);
  EXPECT_TRUE(
      Dos::ShownPath(*in_temp.kept)
          .starts_with(tree_.Path("TMP/vorrand-" + std::to_string(::getuid()) + "/" + name)));
  EXPECT_NE(in_temp.kept->path, in_state.kept->path) << "the run's name, its own place";

  // Nowhere: every place tried, none kept.
  ::setenv("TMPDIR", tree_.Path("NOT-A-DIRECTORY/TMP").c_str(), 1);
  const RecoveryWrite nowhere = WriteRecoveryFile(dos_, gone, SomeJournal(), Fbb515Codec());
  EXPECT_FALSE(nowhere.kept);
  EXPECT_EQ(nowhere.tried.size(), 3u);
  // The directory of this label file exists, so the empty journal is what keeps a file from being
  // written.
  EXPECT_FALSE(WriteRecoveryFile(dos_, label_file_, {}, Fbb515Codec()).kept) << "nothing to keep";
}

TEST_F(RecoveryFileTest, OffersTheFilesOfEveryPlaceOldestFirstAndSetsDamagedOnesAside) {
  const auto change = [](const char* label) {
    LabelChange made;
    made.kind = LabelChange::Kind::kSetLabel;
    made.path = "C:\\F\\A";
    made.record = MakeRecord("C:\\F\\A", label);
    return std::vector<LabelChange>{made};
  };
  std::string state_name = label_file_.path + ".vorrand-recovery";
  std::replace(state_name.begin(), state_name.end(), '/', '%');
  const std::string file_bytes = EncodeRecoveryFile({label_file_, change("second")}, Fbb515Codec());
  // The number after the prefix is padded to 19 digits, so sorting by name is sorting by number.
  // The second oldest file lies in another directory than the first and third, which shows that
  // the places are merged before the order is decided.
  tree_.Write("STATE/vorrand/" + state_name + "-0000000000000000002-7", file_bytes);
  tree_.Write("FBB/YAPPLBL.SYS.vorrand-recovery-0000000000000000001-9",
              EncodeRecoveryFile({label_file_, change("first")}, Fbb515Codec()));
  tree_.Write("FBB/YAPPLBL.SYS.vorrand-recovery-0000000000000000003-8", "cut");
  tree_.Write("FBB/YAPPLBL.SYS.vorrand-recovery-0000000000000000004-8",
              EncodeRecoveryFile({HostFilePath{"/elsewhere/YAPPLBL.SYS"}, change("foreign")},
                                 Fbb515Codec()));
  // It has the lowest number, so if files already set aside were offered again, it would come
  // first and take the 'y' meant for the next one.
  tree_.Write("FBB/YAPPLBL.SYS.vorrand-recovery-0000000000000000000-1.damaged", "set aside");

  LabelList labels;
  labels.AppendLoaded(MakeRecord("C:\\F\\A", "a"));
  // One key per file in order of number: apply the first, decline the second, then dismiss the
  // notices about the damaged file and the one of another label file.
  screen_.PushKeys({CharKey('y'), CharKey('n'), CharKey(' '), CharKey(' ')});
  RecoveryOffers offers;
  OfferRecovery(screen_, dos_, label_file_, labels, offers.applied);
  ASSERT_EQ(offers.applied.size(), 1u);
  EXPECT_TRUE(offers.applied[0].path.ends_with("-0000000000000000001-9"));
  // "second" was declined and "foreign" belongs to another label file, so neither may reach the
  // record.
  EXPECT_EQ(FieldText(labels.cursor()->record.label), "first");
  EXPECT_EQ(FilesIn(tree_, "FBB"),
            (std::vector<std::string>{
                "YAPPLBL.SYS.vorrand-recovery-0000000000000000000-1.damaged",
                "YAPPLBL.SYS.vorrand-recovery-0000000000000000001-9",
                "YAPPLBL.SYS.vorrand-recovery-0000000000000000003-8.damaged",
                "YAPPLBL.SYS.vorrand-recovery-0000000000000000004-8.other-label-file"}));
  EXPECT_TRUE(FilesIn(tree_, "STATE/vorrand").empty()) << "N removes the second";
  const std::vector<std::string> windows = screen_.WindowTexts();
  // Several windows were shown in turn, so the text is looked for in each of them and not just in
  // the last.
  const auto shown = [&](const std::string& text) {
    return std::any_of(windows.begin(), windows.end(), [&](const std::string& window) {
      return window.find(text) != std::string::npos;
    });
  };
  EXPECT_TRUE(shown("Damaged recovery file set aside: ")) << testing::PrintToString(windows);
  EXPECT_TRUE(shown("Recovery file of another label file set aside: "))
      << testing::PrintToString(windows);
}

}  // namespace
}  // namespace vorrand
