// LinFBB's yapplbl.dat from any bytes: a file of no layout that
// DetectLinFbbLayout knows ends the load with one line "Error! - " and status
// 1, and is never written; one of a known layout loads its records in use,
// each encoding back to its bytes, and an unchanged list saves as exactly
// those records, byte for byte, in the order of the list's sort, which loads
// back the same.

#include <algorithm>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "fuzz/fuzz_support.h"
#include "labels/label_file.h"
#include "labels/label_list.h"
#include "labels/record_codec.h"
#include "support/label_records.h"
#include "util/text.h"

namespace vorrand {
namespace {

// The bytes `records`, whose own fields `codec` keeps, take in its layout.
std::string Encoded(const RecordCodec& codec, const std::vector<LabelRecord>& records) {
  const std::size_t size = codec.record_size();
  std::string bytes(records.size() * size, '\0');
  for (std::size_t i = 0; i < records.size(); ++i) {
    codec.Encode(records[i], std::span<char>(bytes.data() + i * size, size));
  }
  return bytes;
}

}  // namespace
}  // namespace vorrand

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorrand;
  const fuzz::ScratchDir& dir = fuzz::EmptyScratchDir();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  dir.MakeDir("yapp");
  dir.Write(kLinFbbLabelFileName, bytes);
  const LabelFileSpec spec = test::YapplblDatAt(dir.Path(kLinFbbLabelFileName), "F6XYZ");
  Dos dos({{'C', dir.root()}});
  test::MemoryScreen screen;
  LabelList labels;
  const int ended = fuzz::RunCatchingEnd([&] { LoadLabelFile(screen, dos, spec, labels); });

  std::string problem;
  const std::optional<LinFbbLayout> layout = DetectLinFbbLayout(bytes, sizeof(long), &problem);
  if (!layout) {
    FUZZ_CHECK(ended == 1, "a file of no layout ends the load with status 1");
    FUZZ_CHECK(!screen.lines().empty() && screen.lines().back().starts_with("Error! - "),
               "a file of no layout is named in an error line");
    FUZZ_CHECK(dir.Read(kLinFbbLabelFileName) == bytes, "a file of no layout is never written");
    return 0;
  }
  FUZZ_CHECK(ended == -1, "a file of a known layout loads");
  const std::size_t record_size = RecordSizeOf(*layout);
  FUZZ_CHECK(labels.codec().record_size() == record_size, "the load takes the file's layout");
  LinFbbCodec single("F6XYZ");
  single.set_layout(*layout);
  std::vector<std::string> in_use;
  for (std::size_t at = 0; at + record_size <= bytes.size(); at += record_size) {
    const std::span<const char> record(bytes.data() + at, record_size);
    if (IsFreeRecord(record)) continue;
    in_use.emplace_back(record.begin(), record.end());
    LabelRecord decoded;
    FUZZ_CHECK(single.Decode(record, decoded) && Encoded(single, {decoded}) == in_use.back(),
               "a record encodes back to its bytes");
  }
  FUZZ_CHECK(
      Encoded(labels.codec(), test::RecordsOf(labels)) ==
          [&] {
            std::string all;
            for (const std::string& record : in_use) all += record;
            return all;
          }(),
      "the load keeps the records in use, in the file's order");

  SortLabelList(screen, labels);
  const std::vector<LabelRecord> sorted = test::RecordsOf(labels);
  FUZZ_CHECK(std::is_sorted(sorted.begin(), sorted.end(),
                            [](const LabelRecord& a, const LabelRecord& b) {
                              return ComparePaths(FieldView(a.path), FieldView(b.path)) < 0;
                            }),
             "the list is sorted by its paths");
  const SaveResult saved = SaveLabelFile(screen, dos, spec, labels);
  FUZZ_CHECK(saved == SaveResult::kSaved, "an unchanged yapplbl.dat saves");
  const std::string written = dir.Read(kLinFbbLabelFileName);
  FUZZ_CHECK(written == Encoded(labels.codec(), sorted),
             "the save writes the sorted records as they were");
  std::vector<std::string> chunks;
  for (std::size_t at = 0; at < written.size(); at += record_size) {
    chunks.push_back(written.substr(at, record_size));
  }
  std::sort(chunks.begin(), chunks.end());
  std::sort(in_use.begin(), in_use.end());
  FUZZ_CHECK(chunks == in_use, "the save writes every record in use, and nothing else");

  LabelList again;
  FUZZ_CHECK(fuzz::RunCatchingEnd([&] { LoadLabelFile(screen, dos, spec, again); }) == -1,
             "the saved file loads");
  FUZZ_CHECK(Encoded(again.codec(), test::RecordsOf(again)) == written,
             "the saved file loads back the same");
  return 0;
}
