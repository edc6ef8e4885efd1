#include "labels/file_labels.h"

#include <string>

#include "util/text.h"

namespace vorrand {

namespace {

std::string_view PathOf(const LabelNode* node) { return FieldView(node->record.path); }

// Of `records` (one file's, in list order) the one shown: the most recently
// dated, the last of equal dates.
LabelNode* ShownOf(const LabelList& labels, const std::vector<LabelNode*>& records) {
  LabelNode* shown = records.front();
  for (LabelNode* node : records) {
    if (labels.codec().DateOf(node->record) >= labels.codec().DateOf(shown->record)) {
      shown = node;
    }
  }
  return shown;
}

}  // namespace

std::vector<LabelNode*> RecordsOfFile(const LabelList& labels, LabelNode* node) {
  if (!labels.codec().FileMayHaveSeveralRecords()) return {node};
  const std::string_view path = PathOf(node);
  LabelNode* first = node;
  while (first->previous != nullptr && PathOf(first->previous) == path) first = first->previous;
  std::vector<LabelNode*> records;
  for (LabelNode* p = first; p != nullptr && PathOf(p) == path; p = p->next) records.push_back(p);
  return records;
}

LabelNode* FindLabelOfFile(LabelList& labels, std::string_view dir_path, std::string_view name) {
  LabelNode* found = FindLabel(labels, dir_path, name);
  if (found == nullptr || !labels.codec().FileMayHaveSeveralRecords()) return found;
  return ShownOf(labels, RecordsOfFile(labels, found));
}

LabelNode* AddLabelOfFile(LabelList& labels, std::string_view path, std::string_view text) {
  LabelRecord record;
  SetFieldText(record.path, path);
  SetFieldText(record.label, text);
  record.stamp = NowStamp();
  if (labels.empty()) return labels.Insert(nullptr, record);
  // The walk from the first node stops on the first node whose Path is not
  // less than `path`, or on the last node; no record moves between nodes, so
  // every label link stays valid.
  const std::string_view new_path = FieldView(record.path);
  labels.LabelCursorFirst();
  LabelNode* node = labels.cursor();
  while (ComparePaths(new_path, PathOf(node)) > 0 && node->next != nullptr) node = node->next;
  labels.set_cursor(node);
  if (ComparePaths(new_path, PathOf(node)) <= 0) return labels.Insert(node, record);
  return labels.Insert(nullptr, record);
}

LabelNode* SetLabelOfFile(LabelList& labels, LabelNode* node, std::string_view text) {
  const std::vector<LabelNode*> records = RecordsOfFile(labels, node);
  bool listed = false;
  for (LabelNode* record : records) {
    labels.SetLabel(record, text);
    listed = listed || labels.codec().ListedByFileServer(record->record);
  }
  if (listed) return ShownOf(labels, records);
  // The new record stands after the file's others, and is the latest.
  LabelRecord record;
  record.path = node->record.path;
  SetFieldText(record.label, text);
  record.stamp = NowStamp();
  return labels.Insert(records.back()->next, record);
}

void RemoveLabelsOfFile(LabelList& labels, LabelNode* node) {
  for (LabelNode* record : RecordsOfFile(labels, node)) labels.Remove(record);
}

void MoveLabelsOfFile(LabelList& labels, LabelNode* node, std::string_view new_path) {
  for (LabelNode* record : RecordsOfFile(labels, node)) labels.SetPath(record, new_path);
}

void TouchLabelsOfFile(LabelList& labels, LabelNode* node, TimeStamp stamp) {
  for (LabelNode* record : RecordsOfFile(labels, node)) labels.SetStamp(record, stamp);
}

LabelNode* AddCopiedLabel(LabelList& labels, const LabelNode& source, std::string_view new_path) {
  LabelRecord record;
  SetFieldText(record.path, new_path);
  record.label = source.record.label;
  record.stamp = NowStamp();
  // Where the sort at the command's end puts it, so that the list stays
  // sorted and each later change is journalled without a walk of it all.
  LabelNode* copied = labels.InsertInPathOrder(record);
  labels.set_cursor(copied);
  return copied;
}

}  // namespace vorrand
