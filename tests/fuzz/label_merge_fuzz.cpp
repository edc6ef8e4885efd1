// The merge against its oracle: a label list loaded from records made of the
// input and edited by a run of the list's operations (also made of the
// input) journals its changes; replaying that journal onto the records as
// loaded, the file unchanged, gives the edited list, both in the order of
// the list's sort.

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "labels/label_file.h"
#include "labels/label_list.h"
#include "labels/label_merge.h"
#include "support/label_records.h"
#include "util/text.h"

namespace vorrand {
namespace {

// Few paths, so that records share them; some differ only in case or length.
constexpr const char* kPaths[] = {"C:\\A.ZIP",        "C:\\B.ZIP", "C:\\a.zip",  "C:\\A.ZI",
                                  "C:\\FILES\\C.TXT", "",          "C:\\A.ZIP ", "C:\\Z"};

bool PathLess(const LabelRecord& a, const LabelRecord& b) {
  return ComparePaths(FieldView(a.path), FieldView(b.path)) < 0;
}

std::string PathText(fuzz::FuzzInput& input) { return kPaths[input.Byte() % std::size(kPaths)]; }

// A record of the file, or (`made`) one the program makes: its Path never
// holds bytes after the ending zero.
LabelRecord Record(fuzz::FuzzInput& input, bool made) {
  LabelRecord record;
  const std::uint8_t how = input.Byte();
  SetFieldText(record.path, PathText(input));
  // Bytes after the ending zero, as other programs may leave them.
  if ((how & 1) != 0 && !made) {
    const std::string junk = input.Bytes(how >> 5);
    const std::size_t end = FieldView(record.path).size() + 1;
    for (std::size_t i = 0; i < junk.size() && end + i < kPathFieldSize; ++i) {
      record.path[end + i] = junk[i];
    }
  }
  SetFieldText(record.label, input.Bytes((how >> 1) & 3));
  record.stamp = static_cast<TimeStamp>(input.Byte());
  record.reserved[0] = static_cast<char>(input.Byte());
  return record;
}

LabelNode* NodeAt(LabelList& labels, std::uint8_t index) {
  LabelNode* node = labels.cursor();
  if (node == nullptr) return nullptr;
  while (node->previous != nullptr) node = node->previous;
  for (std::uint8_t i = 0; i < index % 16 && node->next != nullptr; ++i) node = node->next;
  return node;
}

}  // namespace
}  // namespace vorrand

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorrand;
  fuzz::FuzzInput input(data, size);
  std::vector<LabelRecord> loaded;
  for (int count = input.Byte() % 12; count > 0; --count) loaded.push_back(Record(input, false));

  // As the program starts: the file's records, sorted.
  LabelList labels;
  for (const LabelRecord& record : loaded) labels.AppendLoaded(record);
  labels.SortByPath();
  labels.ClearJournal();

  for (int step = 0; step < 24 && !input.empty(); ++step) {
    const std::uint8_t op = input.Byte();
    LabelNode* node = NodeAt(labels, input.Byte());
    switch (op % 6) {
      case 0: {
        const LabelRecord record = Record(input, true);
        labels.Insert((op & 0x80) != 0 ? nullptr : node, record);
        break;
      }
      case 1:
        if (node != nullptr) labels.Remove(node);
        break;
      case 2:
        if (node != nullptr) labels.SetLabel(node, input.Bytes(input.Byte() % 4));
        break;
      case 3:
        if (node != nullptr) labels.SetPath(node, PathText(input));
        break;
      case 4:
        if (node != nullptr) labels.SetStamp(node, static_cast<TimeStamp>(input.Byte()));
        break;
      default:
        labels.SortByPath();
        break;
    }
  }

  std::vector<LabelRecord> edited = test::RecordsOf(labels);
  std::stable_sort(edited.begin(), edited.end(), PathLess);
  const std::vector<LabelRecord> merged = MergeJournal(loaded, labels.journal(), labels.codec());
  FUZZ_CHECK(test::FileBytes(merged) == test::FileBytes(edited),
             "the journal replayed on the unchanged file gives the edited list");
  return 0;
}
