#include "labels/label_recovery.h"

#include <gtest/gtest.h>
#include <stdlib.h>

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

using test::FileBytes;
using test::MakeRecord;
using test::RecordsOf;

// A journal of every kind of change, made on a real list.
std::vector<LabelChange> SomeJournal() {
  LabelList labels;
  labels.AppendLoaded(MakeRecord("C:\\F\\A", "a", 1, {'r', 's', 'v', '\xFF'}));
  labels.AppendLoaded(MakeRecord("C:\\F\\B", "b"));
  labels.LabelCursorFirst();
  LabelNode* a = labels.cursor();
  labels.SetLabel(a, "a edited");
  labels.SetStamp(a, -5);
  labels.Insert(a->next, MakeRecord(std::string(79, 'P'), "long path"));
  labels.SetPath(a->next, "C:\\G\\B");
  labels.Remove(a);
  return labels.journal();
}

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

TEST(RecoveryJournalTest, DecodesWhatItEncodesAndRefusesAnythingElse) {
  Fbb515Codec codec;
  const std::vector<LabelChange> journal = SomeJournal();
  ASSERT_EQ(journal.size(), 5u);
  const std::string bytes = EncodeJournal(journal, codec);
  const std::optional<std::vector<LabelChange>> decoded = DecodeJournal(bytes, codec);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(SameJournal(*decoded, journal));
  EXPECT_TRUE(DecodeJournal(EncodeJournal({}, codec), codec).value().empty());

  const std::string magic = "VORRAND RECOVERY 1\n";
  std::string bad_kind = bytes;
  bad_kind[magic.size()] = 9;
  std::string long_path = bytes;
  long_path[magic.size() + 9] = 81;
  std::string huge_occurrence = bytes;
  huge_occurrence[magic.size() + 4] = '\x80';
  const struct {
    const char* what;
    std::string bytes;
  } bad[] = {
      {"empty", ""},
      {"another first line", "VORRAND RECOVERY 3\n" + bytes.substr(magic.size())},
      {"a cut change", bytes.substr(0, bytes.size() - 1)},
      {"an unknown kind", bad_kind},
      {"a path longer than the field", long_path},
      {"a negative occurrence", huge_occurrence},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(DecodeJournal(c.bytes, codec));
  }
}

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
  auto& codec = static_cast<LinFbbCodec&>(labels.codec());
  LinFbbFields fields;
  SetFieldText(fields.nomfic, "C:\\yapp\\keps.zip");
  SetFieldText(fields.owner, "F6FBB");
  fields.index = -4'000'000'000;
  fields.date_creation = 1'700'000'000;
  fields.free = {'k', '\0', '\xFF'};
  LabelRecord keps = MakeRecord("C:\\YAPP\\KEPS.ZIP", "keps");
  codec.SetFields(keps, fields);
  labels.AppendLoaded(keps);
  labels.LabelCursorFirst();
  labels.SetLabel(labels.cursor(), "keps edited");                 // the fields as loaded
  labels.SetStamp(labels.cursor(), 7);                             // a new date_creation
  labels.SetPath(labels.cursor(), "C:\\YAPP\\SAT\\KEPS.ZIP");      // nomfic left to the save
  labels.Insert(nullptr, MakeRecord("C:\\YAPP\\NEW.TXT", "new"));  // owner, date made
  const std::vector<LabelChange>& journal = labels.journal();
  ASSERT_EQ(journal.size(), 4u);

  const std::string bytes = EncodeJournal(journal, codec);
  EXPECT_EQ(bytes.substr(0, 19), "VORRAND RECOVERY 2\n");
  LinFbbCodec decoding("F6XYZ");
  const std::optional<std::vector<LabelChange>> decoded = DecodeJournal(bytes, decoding);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(SameJournal(*decoded, journal));
  for (std::size_t i = 0; i < journal.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(decoding.FieldsOf((*decoded)[i].record), nullptr);
    EXPECT_TRUE(SameFields(decoding, (*decoded)[i].record, codec, journal[i].record));
  }

  // A marker that is neither 0 nor 1, and fields cut short, are no journal.
  const std::size_t first_marker =
      19 + 1 + 4 + 4 + 1 + FieldText(journal[0].record.path).size() + kLabelRecordSize;
  ASSERT_EQ(bytes[first_marker], '\x01');
  std::string bad_marker = bytes;
  bad_marker[first_marker] = 2;
  EXPECT_FALSE(DecodeJournal(bad_marker, decoding));
  EXPECT_FALSE(DecodeJournal(bytes.substr(0, first_marker + 100), decoding));

  // A journal of YAPPLBL.SYS keeps the first form: no marker bytes.
  const std::vector<LabelChange> fbb515 = SomeJournal();
  std::size_t length = 19;
  for (const LabelChange& change : fbb515) length += 10 + change.path.size() + kLabelRecordSize;
  const std::string fbb515_bytes = EncodeJournal(fbb515, Fbb515Codec());
  EXPECT_EQ(fbb515_bytes.substr(0, 19), "VORRAND RECOVERY 1\n");
  EXPECT_EQ(fbb515_bytes.size(), length);
}

class RecoveryFileTest : public testing::Test {
 protected:
  RecoveryFileTest()
      : label_file_{tree_.Path("FBB/YAPPLBL.SYS")}, dos_({DriveMapping{'C', tree_.root()}}) {
    tree_.Write("FBB/YAPPLBL.SYS", "");
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr) saved_state_ = state;
    ::setenv("XDG_STATE_HOME", tree_.Path("STATE").c_str(), 1);
  }
  ~RecoveryFileTest() override {
    if (saved_state_) {
      ::setenv("XDG_STATE_HOME", saved_state_->c_str(), 1);
    } else {
      ::unsetenv("XDG_STATE_HOME");
    }
  }

  test::TempTree tree_;
  HostFilePath label_file_;
  Dos dos_;
  std::optional<std::string> saved_state_;
  test::MemoryScreen screen_;
};

TEST_F(RecoveryFileTest, YesReplaysTheJournalOnTheListAsItIsNowAndTakesItOver) {
  // An earlier run relabelled A and removed B; since then the BBS added C.
  LabelList earlier;
  earlier.AppendLoaded(MakeRecord("C:\\F\\A", "a"));
  earlier.AppendLoaded(MakeRecord("C:\\F\\B", "b"));
  earlier.LabelCursorFirst();
  earlier.SetLabel(earlier.cursor(), "a edited");
  earlier.Remove(earlier.cursor()->next);
  const std::optional<HostFilePath> place =
      WriteRecoveryFile(dos_, label_file_, earlier.journal(), earlier.codec());
  ASSERT_TRUE(place);
  EXPECT_EQ(Dos::ShownPath(*place), tree_.Path("FBB/YAPPLBL.SYS.vorrand-recovery"));

  LabelList labels;
  for (const char* name : {"A", "B", "C"}) {
    labels.AppendLoaded(MakeRecord(std::string("C:\\F\\") + name, "x"));
  }
  labels.LabelCursorFirst();
  SetFieldText(labels.cursor()->record.label, "a");
  screen_.PushKeys({CharKey('y')});
  EXPECT_EQ(OfferRecovery(screen_, dos_, label_file_, labels), RecoveryOffer::kApplied);
  EXPECT_EQ(FileBytes(RecordsOf(labels)),
            FileBytes({MakeRecord("C:\\F\\A", "a edited"), MakeRecord("C:\\F\\C", "x")}));
  EXPECT_TRUE(SameJournal(labels.journal(), earlier.journal()));
  EXPECT_TRUE(tree_.Exists("FBB/YAPPLBL.SYS.vorrand-recovery")) << "kept until the run ends well";

  RemoveRecoveryFiles(dos_, label_file_);
  EXPECT_FALSE(tree_.Exists("FBB/YAPPLBL.SYS.vorrand-recovery"));
  EXPECT_EQ(OfferRecovery(screen_, dos_, label_file_, labels), RecoveryOffer::kNone);
}

TEST_F(RecoveryFileTest, GoesToTheStateDirectoryWhenTheLabelDirectoryCannotHoldIt) {
  // A label file in a directory that is gone cannot have its file beside it.
  const HostFilePath gone{tree_.Path("GONE/YAPPLBL.SYS")};
  const std::optional<HostFilePath> place =
      WriteRecoveryFile(dos_, gone, SomeJournal(), Fbb515Codec());
  ASSERT_TRUE(place);
  std::string name = gone.path + ".vorrand-recovery";
  std::replace(name.begin(), name.end(), '/', '%');
  EXPECT_EQ(Dos::ShownPath(*place), tree_.Path("STATE/vorrand/" + name));
  EXPECT_TRUE(tree_.Exists("STATE/vorrand/" + name));

  // Written beside the label file, the older one in the state directory goes.
  EXPECT_TRUE(WriteRecoveryFile(dos_, label_file_, SomeJournal(), Fbb515Codec()));
  name = label_file_.path + ".vorrand-recovery";
  std::replace(name.begin(), name.end(), '/', '%');
  tree_.Write("STATE/vorrand/" + name, "old");
  EXPECT_TRUE(WriteRecoveryFile(dos_, label_file_, SomeJournal(), Fbb515Codec()));
  EXPECT_FALSE(tree_.Exists("STATE/vorrand/" + name));
  EXPECT_FALSE(WriteRecoveryFile(dos_, label_file_, {}, Fbb515Codec())) << "nothing to keep";
}

TEST_F(RecoveryFileTest, AFileThatCannotBeReadIsReportedAndLeftAlone) {
  tree_.Write("FBB/YAPPLBL.SYS.vorrand-recovery", "not a journal");
  LabelList labels;
  labels.AppendLoaded(MakeRecord("C:\\F\\A", "a"));
  screen_.PushKeys({CharKey(' ')});
  EXPECT_EQ(OfferRecovery(screen_, dos_, label_file_, labels), RecoveryOffer::kUnreadable);
  EXPECT_EQ(screen_.WindowTexts().back(),
            "The unsaved label changes of an earlier run cannot be read - Press any key");
  EXPECT_EQ(tree_.Read("FBB/YAPPLBL.SYS.vorrand-recovery"), "not a journal");
  EXPECT_TRUE(labels.journal().empty());
}

}  // namespace
}  // namespace vorrand
