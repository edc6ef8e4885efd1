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

// `change` replayed onto every record of its path, the records of one file
// where a file may have several (file_labels.h): so that the file's records
// the other program added meanwhile change with the others. The journal holds
// a change for each record the run changed; the first of them changes them
// all, and those after it find the same done (or, for a move or a removal,
// no record left) and change nothing more.
void ReplayOnFile(std::vector<LabelRecord>& current, const LabelChange& change,
                  RecordCodec& codec) {
  using Kind = LabelChange::Kind;
  const Run run = RunOf(current, change.path);
  const auto first = current.begin() + static_cast<std::ptrdiff_t>(run.first);
  const auto end = first + static_cast<std::ptrdiff_t>(run.count);
  switch (change.kind) {
    case Kind::kCreate:
      InsertAt(current, change.record, change.occurrence);
      break;
    case Kind::kSetLabel:
      for (auto record = first; record != end; ++record) record->label = change.record.label;
      break;
    case Kind::kSetStamp:
      for (auto record = first; record != end; ++record) {
        record->stamp = change.record.stamp;
        codec.TakeTouch(*record, change.record);
      }
      break;
    case Kind::kSetPath: {
      std::vector<LabelRecord> moved(first, end);
      current.erase(first, end);
      int occurrence = change.occurrence_after;
      for (LabelRecord& record : moved) {
        record.path = change.record.path;
        codec.TakeMove(record, change.record);
        InsertAt(current, record, occurrence++);
      }
      break;
    }
    case Kind::kRemove:
      current.erase(first, end);
      break;
  }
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
    if (codec.FileMayHaveSeveralRecords()) {
      ReplayOnFile(current, change, codec);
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
