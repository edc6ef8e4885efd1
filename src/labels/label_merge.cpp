#include "labels/label_merge.h"

#include <algorithm>
#include <string_view>

#include "util/text.h"

namespace vorrand {

namespace {

// The order of the label list's sort: the Path texts, bytes after the zero
// taking no part, so that the records of one text keep the order in which
// the list counted them.
bool PathFieldLess(const LabelRecord& a, const LabelRecord& b) {
  return ComparePaths(FieldView(a.path), FieldView(b.path)) < 0;
}

// The order the journal names records in: the Path texts alone, so that a
// record whose field holds bytes after its zero is found by its text.
struct PathTextLess {
  bool operator()(const LabelRecord& record, std::string_view path) const {
    return ComparePaths(FieldView(record.path), path) < 0;
  }
  bool operator()(std::string_view path, const LabelRecord& record) const {
    return ComparePaths(path, FieldView(record.path)) < 0;
  }
};

// The records of `path`: a range of the sorted records.
struct Run {
  std::size_t first = 0;
  std::size_t count = 0;
};

Run RunOf(const std::vector<LabelRecord>& records, std::string_view path) {
  const auto range = std::equal_range(records.begin(), records.end(), path, PathTextLess{});
  return Run{static_cast<std::size_t>(range.first - records.begin()),
             static_cast<std::size_t>(range.second - range.first)};
}

// The index of occurrence `occurrence` of `path`, or nullopt.
std::optional<std::size_t> Find(const std::vector<LabelRecord>& records, std::string_view path,
                                int occurrence) {
  const Run run = RunOf(records, path);
  if (occurrence < 0 || static_cast<std::size_t>(occurrence) >= run.count) return std::nullopt;
  return run.first + static_cast<std::size_t>(occurrence);
}

void InsertAt(std::vector<LabelRecord>& records, const LabelRecord& record, int occurrence) {
  const Run run = RunOf(records, FieldView(record.path));
  const std::size_t offset = std::min(run.count, static_cast<std::size_t>(std::max(occurrence, 0)));
  records.insert(records.begin() + static_cast<std::ptrdiff_t>(run.first + offset), record);
}

}  // namespace

std::vector<LabelRecord> MergeJournal(std::vector<LabelRecord> current,
                                      const std::vector<LabelChange>& journal, RecordCodec& codec) {
  std::stable_sort(current.begin(), current.end(), PathFieldLess);
  for (const LabelChange& change : journal) {
    using Kind = LabelChange::Kind;
    if (change.kind == Kind::kCreate) {
      InsertAt(current, change.record, change.occurrence);
      continue;
    }
    const std::optional<std::size_t> at = Find(current, change.path, change.occurrence);
    if (!at) continue;
    LabelRecord& record = current[*at];
    switch (change.kind) {
      case Kind::kSetLabel:
        record.label = change.record.label;
        break;
      case Kind::kSetStamp:
        record.stamp = change.record.stamp;
        codec.TakeTouch(record, change.record);
        break;
      case Kind::kSetPath: {
        LabelRecord moved = record;
        moved.path = change.record.path;
        codec.TakeMove(moved, change.record);
        current.erase(current.begin() + static_cast<std::ptrdiff_t>(*at));
        InsertAt(current, moved, change.occurrence_after);
        break;
      }
      case Kind::kRemove:
        current.erase(current.begin() + static_cast<std::ptrdiff_t>(*at));
        break;
      case Kind::kCreate:
        break;
    }
  }
  return current;
}

}  // namespace vorrand
