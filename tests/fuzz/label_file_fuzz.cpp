// The label file from any bytes: loading keeps every record byte for byte in
// the file's order, sorting orders them stably by their Path texts, FindLabel
// finds each path, and saving writes exactly the sorted records, which load
// back the same.

#include <algorithm>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "fuzz/fuzz_support.h"
#include "labels/label_file.h"
#include "labels/label_list.h"
#include "support/label_records.h"
#include "util/text.h"

namespace vorrand {
namespace {

using fuzz::FuzzInput;
using fuzz::ScratchDir;

bool SameRecords(const std::vector<LabelRecord>& a, const std::vector<LabelRecord>& b) {
  return test::FileBytes(a) == test::FileBytes(b);
}

}  // namespace
}  // namespace vorrand

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorrand;
  const ScratchDir& dir = fuzz::EmptyScratchDir();
  // Any other length ends the program with run-time error 100 before a
  // record is taken: the first byte says whether to try that too.
  FuzzInput input(data, size);
  const bool whole_records = (input.Byte() & 1) == 0;
  std::string bytes = input.Rest();
  if (whole_records) bytes.resize(bytes.size() - bytes.size() % kLabelRecordSize);
  dir.Write(kLabelFileName, bytes);

  Dos dos({{'C', dir.root()}});
  test::MemoryScreen screen;
  LabelList labels;
  const int ended =
      fuzz::RunCatchingEnd([&] { LoadLabelFile(screen, dos, test::YapplblSysIn("C:\\"), labels); });
  if (bytes.size() % kLabelRecordSize != 0) {
    FUZZ_CHECK(ended == 100, "a cut record ends the load with run-time error 100");
    return 0;
  }
  FUZZ_CHECK(ended == -1, "a whole label file loads");

  std::vector<LabelRecord> in_file;
  for (std::size_t at = 0; at < bytes.size(); at += kLabelRecordSize) {
    in_file.push_back(
        DecodeRecord(std::span<const char, kLabelRecordSize>(bytes.data() + at, kLabelRecordSize)));
    FUZZ_CHECK(std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at + kLabelRecordSize),
                          EncodeRecord(in_file.back()).begin()),
               "a record encodes back to its bytes");
  }
  FUZZ_CHECK(SameRecords(test::RecordsOf(labels), in_file), "the load keeps the file's records");

  SortLabelList(screen, labels);
  std::vector<LabelRecord> sorted = in_file;
  std::stable_sort(sorted.begin(), sorted.end(), [](const LabelRecord& a, const LabelRecord& b) {
    return ComparePaths(FieldView(a.path), FieldView(b.path)) < 0;
  });
  FUZZ_CHECK(SameRecords(test::RecordsOf(labels), sorted), "the sort is stable by Path text");
  FUZZ_CHECK(labels.empty() || labels.cursor()->previous == nullptr,
             "the sort leaves the cursor on the first node");
  for (const LabelRecord& record : sorted) {
    const std::string path = FieldText(record.path);
    const LabelNode* found = FindLabel(labels, "", path);
    FUZZ_CHECK(found != nullptr && FieldText(found->record.path) == path,
               "FindLabel finds " + path);
  }

  const SaveResult saved = SaveLabelFile(screen, dos, test::YapplblSysIn("C:\\"), labels);
  FUZZ_CHECK(saved == SaveResult::kSaved, "an unchanged label file saves");
  FUZZ_CHECK(dir.Read(kLabelFileName) == test::FileBytes(sorted),
             "the save writes the sorted records");
  LabelList again;
  LoadLabelFile(screen, dos, test::YapplblSysIn("C:\\"), again);
  FUZZ_CHECK(SameRecords(test::RecordsOf(again), sorted), "the saved file loads back the same");
  return 0;
}
