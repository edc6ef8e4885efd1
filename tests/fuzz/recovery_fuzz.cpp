// The recovery file from any bytes, offered at start-up over a label file
// made of the input. The input is either a whole file, or (bit 0x40 of the
// first byte) the changes of one, to which the target adds the header lines
// (naming this label file, or another with bit 0x20), a count from the
// second byte and a true end mark, so that the checks past the checksum are
// reached. What the writer writes of a file read decodes to the same, and
// OfferRecovery on real files sets a file that does not decode aside as
// damaged and one of another label file aside as such, each unchanged and
// never applied; removes the file on N; and on Y replays the journal through
// the merge onto the list as loaded and takes it over, leaving the file
// until the run ends well. A save then writes the merged list.

#include <algorithm>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/file_ref.h"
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

// What OfferRecovery applied.
struct RecoveryOffers {
  std::vector<HostFilePath> applied;
};

// Few paths, so that the journal's changes meet records of the file.
constexpr const char* kPaths[] = {"C:\\A.ZIP", "C:\\B.ZIP", "C:\\a.zip", "C:\\FILES\\C.TXT", ""};
constexpr char kRunName[] = "YAPPLBL.SYS.vorrand-recovery-0000000000000000001-1";

std::string Sealed(const std::string& body) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : body) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc & 1u) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string mark = "end ";
  crc ^= 0xFFFFFFFFu;
  for (int shift = 28; shift >= 0; shift -= 4) mark.push_back(kHex[(crc >> shift) & 0xFu]);
  return body + mark + "\n";
}

}  // namespace
}  // namespace vorrand

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorrand;
  const fuzz::ScratchDir& dir = fuzz::EmptyScratchDir();
  // The state and temporary directories are the scratch directory's, never
  // the user's.
  static const bool places_set = ::setenv("XDG_STATE_HOME", dir.Path("state").c_str(), 1) == 0 &&
                                 ::setenv("TMPDIR", dir.Path("tmp").c_str(), 1) == 0;
  FUZZ_CHECK(places_set, "XDG_STATE_HOME and TMPDIR set");

  fuzz::FuzzInput input(data, size);
  const std::uint8_t how = input.Byte();
  const std::uint8_t count = input.Byte();
  std::vector<LabelRecord> records;
  for (int i = 0; i < how % 8; ++i) {
    records.push_back(test::MakeRecord(kPaths[input.Byte() % std::size(kPaths)],
                                       "label " + std::to_string(i), input.Byte()));
  }
  const HostFilePath label_file{dir.Path(kLabelFileName)};
  std::string bytes = input.Rest();
  if ((how & 0x40) != 0) {
    const std::string named = (how & 0x20) != 0 ? "/elsewhere/YAPPLBL.SYS" : label_file.path;
    bytes = Sealed("VORRAND RECOVERY 3\nlabel-file " + std::to_string(named.size()) + " " + named +
                   "\nchanges " + std::to_string(count) +
                   ((how & 0x10) != 0 ? "\nfields own\n" : "\nfields none\n") + bytes);
  }

  // What the writer writes of a file read decodes to the same, with a codec
  // with own fields (yapplbl.dat's) keeping them; YAPPLBL.SYS's codec reads
  // the same files and passes own fields over.
  LinFbbCodec own_fields("F6XYZ");
  const std::optional<RecoveryContent> kept = DecodeRecoveryFile(bytes, own_fields);
  if (kept) {
    const std::string written = EncodeRecoveryFile(*kept, own_fields);
    const std::optional<RecoveryContent> again = DecodeRecoveryFile(written, own_fields);
    FUZZ_CHECK(again && EncodeRecoveryFile(*again, own_fields) == written,
               "what is written decodes the same");
    FUZZ_CHECK(again->label_file.path == kept->label_file.path, "the label file stays named");
  }
  Fbb515Codec plain;
  const std::optional<RecoveryContent> content = DecodeRecoveryFile(bytes, plain);
  FUZZ_CHECK(content.has_value() == kept.has_value(), "both codecs read the same files");
  const std::string encoded = content ? EncodeRecoveryFile(*content, plain) : std::string();

  dir.Write(kLabelFileName, test::FileBytes(records));
  dir.Write(kRunName, bytes);
  Dos dos({{'C', dir.root()}});
  test::MemoryScreen quiet;
  LabelList labels;
  LoadLabelFile(quiet, dos, test::YapplblSysIn("C:\\"), labels);
  SortLabelList(quiet, labels);
  const std::vector<LabelRecord> loaded = test::RecordsOf(labels);

  const bool yes = (how & 0x80) != 0;
  const std::uint8_t keys[] = {static_cast<std::uint8_t>(yes ? 'y' : 'n'), 13};
  fuzz::KeyScreen screen(fuzz::FuzzInput(keys, sizeof keys));
  RecoveryOffers offers;
  OfferRecovery(screen, dos, label_file, labels, offers.applied);
  FUZZ_CHECK(screen.open_windows() == 0, "the question closes its window");
  const DosResult<HostIdentity> named = content
                                            ? FileRef::OnHost(content->label_file).Identity(dos)
                                            : DosResult<HostIdentity>{{}, DosError::kFileNotFound};
  const DosResult<HostIdentity> this_file = FileRef::OnHost(label_file).Identity(dos);
  const bool foreign = content && content->label_file.path != label_file.path &&
                       !(named.ok() && this_file.ok() && named.value == this_file.value);
  if (!content || foreign) {
    const std::string aside = std::string(kRunName) + (foreign ? ".other-label-file" : ".damaged");
    FUZZ_CHECK(offers.applied.empty(), "a damaged or foreign file is never applied");
    FUZZ_CHECK(!Dos::HostExists(HostFilePath{dir.Path(kRunName)}), "it is set aside");
    FUZZ_CHECK(dir.Read(aside) == bytes, "set aside as it was, under a name that says why");
    FUZZ_CHECK(test::FileBytes(test::RecordsOf(labels)) == test::FileBytes(loaded),
               "a file set aside changes nothing");
    FUZZ_CHECK(labels.journal().empty(), "a file set aside leaves no change");
    return 0;
  }
  if (!yes) {
    FUZZ_CHECK(offers.applied.empty(), "N discards the changes");
    FUZZ_CHECK(!Dos::HostExists(HostFilePath{dir.Path(kRunName)}), "N removes the file");
    FUZZ_CHECK(labels.journal().empty(), "N leaves no change");
    return 0;
  }
  FUZZ_CHECK(offers.applied.size() == 1 && offers.applied[0].path == dir.Path(kRunName),
             "Y applies the changes");
  const std::vector<LabelRecord> merged = MergeJournal(loaded, content->journal, labels.codec());
  FUZZ_CHECK(test::FileBytes(test::RecordsOf(labels)) == test::FileBytes(merged),
             "Y replays the journal onto the list as loaded");
  FUZZ_CHECK(EncodeRecoveryFile({content->label_file, labels.journal()}, labels.codec()) == encoded,
             "the list takes the journal over");
  FUZZ_CHECK(dir.Read(kRunName) == bytes, "the file stays until the run ends well");
  FUZZ_CHECK(dir.Read(kLabelFileName) == test::FileBytes(records),
             "nothing is written before the save");

  const SaveResult saved = SaveLabelFile(quiet, dos, test::YapplblSysIn("C:\\"), labels);
  FUZZ_CHECK(saved == SaveResult::kSaved, "the file, unchanged since the load, saves");
  FUZZ_CHECK(dir.Read(kLabelFileName) == test::FileBytes(merged),
             "the save writes the merged list");
  return 0;
}
