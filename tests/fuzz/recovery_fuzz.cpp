// The recovery file from any bytes, offered at start-up over a label file
// made of the input: what the writer writes of a journal read decodes to the
// same journal, and OfferRecovery on real files
// reports a file it cannot read and leaves it, discards the file on N, and
// on Y replays the journal through the merge onto the list as loaded and
// takes it over, leaving the file until the run ends well. A save then
// writes the merged list.

#include <algorithm>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "fuzz/fuzz_support.h"
#include "labels/label_file.h"
#include "labels/label_list.h"
#include "labels/label_merge.h"
#include "labels/label_recovery.h"
#include "labels/record_codec.h"
#include "support/label_records.h"
#include "util/text.h"

namespace vorrand {
namespace {

// Few paths, so that the journal's changes meet records of the file.
constexpr const char* kPaths[] = {"C:\\A.ZIP", "C:\\B.ZIP", "C:\\a.zip", "C:\\FILES\\C.TXT", ""};

}  // namespace
}  // namespace vorrand

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorrand;
  const fuzz::ScratchDir& dir = fuzz::EmptyScratchDir();
  // The state directory is the scratch directory's, never the user's.
  static const bool state_set = ::setenv("XDG_STATE_HOME", dir.Path("state").c_str(), 1) == 0;
  FUZZ_CHECK(state_set, "XDG_STATE_HOME set");

  fuzz::FuzzInput input(data, size);
  const std::uint8_t how = input.Byte();
  std::vector<LabelRecord> records;
  for (int i = 0; i < how % 8; ++i) {
    records.push_back(test::MakeRecord(kPaths[input.Byte() % std::size(kPaths)],
                                       "label " + std::to_string(i), input.Byte()));
  }
  const std::string bytes = input.Rest();

  // Both forms of the file decode, a codec with own fields (yapplbl.dat's)
  // keeping those of the second; the writer takes the first form when no
  // change carries own fields, and what it writes decodes to the same.
  LinFbbCodec own_fields("F6XYZ");
  const std::optional<std::vector<LabelChange>> kept = DecodeJournal(bytes, own_fields);
  if (kept) {
    const std::string written = EncodeJournal(*kept, own_fields);
    const std::optional<std::vector<LabelChange>> again = DecodeJournal(written, own_fields);
    FUZZ_CHECK(again && EncodeJournal(*again, own_fields) == written,
               "what is written decodes the same");
  }
  // YAPPLBL.SYS's codec reads the same files and passes own fields over.
  Fbb515Codec plain;
  const std::optional<std::vector<LabelChange>> journal = DecodeJournal(bytes, plain);
  FUZZ_CHECK(journal.has_value() == kept.has_value(), "both codecs read the same files");
  const std::string encoded = journal ? EncodeJournal(*journal, plain) : std::string();

  dir.Write(kLabelFileName, test::FileBytes(records));
  const HostFilePath label_file{dir.Path(kLabelFileName)};
  const std::string recovery_name = std::string(kLabelFileName) + kRecoverySuffix;
  dir.Write(recovery_name, bytes);
  Dos dos({{'C', dir.root()}});
  test::MemoryScreen quiet;
  LabelList labels;
  LoadLabelFile(quiet, dos, test::YapplblSysIn("C:\\"), labels);
  SortLabelList(quiet, labels);
  const std::vector<LabelRecord> loaded = test::RecordsOf(labels);

  const bool yes = (how & 0x80) != 0;
  const std::uint8_t keys[] = {static_cast<std::uint8_t>(yes ? 'y' : 'n'), 13};
  fuzz::KeyScreen screen(fuzz::FuzzInput(keys, sizeof keys));
  const RecoveryOffer offer = OfferRecovery(screen, dos, label_file, labels);
  FUZZ_CHECK(screen.open_windows() == 0, "the question closes its window");
  if (!journal) {
    FUZZ_CHECK(offer == RecoveryOffer::kUnreadable, "a file that does not decode is unreadable");
    FUZZ_CHECK(dir.Read(recovery_name) == bytes, "an unreadable file stays as it is");
    FUZZ_CHECK(test::FileBytes(test::RecordsOf(labels)) == test::FileBytes(loaded),
               "an unreadable file changes nothing");
    return 0;
  }
  if (!yes) {
    FUZZ_CHECK(offer == RecoveryOffer::kDiscarded, "N discards the changes");
    FUZZ_CHECK(!Dos::HostExists(HostFilePath{dir.Path(recovery_name)}), "N removes the file");
    FUZZ_CHECK(labels.journal().empty(), "N leaves no change");
    return 0;
  }
  FUZZ_CHECK(offer == RecoveryOffer::kApplied, "Y applies the changes");
  const std::vector<LabelRecord> merged = MergeJournal(loaded, *journal, labels.codec());
  FUZZ_CHECK(test::FileBytes(test::RecordsOf(labels)) == test::FileBytes(merged),
             "Y replays the journal onto the list as loaded");
  FUZZ_CHECK(EncodeJournal(labels.journal(), labels.codec()) == encoded,
             "the list takes the journal over");
  FUZZ_CHECK(dir.Read(recovery_name) == bytes, "the file stays until the run ends well");
  FUZZ_CHECK(dir.Read(kLabelFileName) == test::FileBytes(records),
             "nothing is written before the save");

  const SaveResult saved = SaveLabelFile(quiet, dos, test::YapplblSysIn("C:\\"), labels);
  FUZZ_CHECK(saved == SaveResult::kSaved, "the file, unchanged since the load, saves");
  FUZZ_CHECK(dir.Read(kLabelFileName) == test::FileBytes(merged),
             "the save writes the merged list");
  return 0;
}
