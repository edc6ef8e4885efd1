/*
 * Finds the label records whose path equals a DOS path byte for byte, and sets their label or
 * inserts one new record. SetLabelOfFile needs the list already sorted by ComparePaths, and both
 * it and RecordsOfFile move the list's cursor.
 */
#include "batch/file_records.h"

#include <string>

#include "util/text.h"

namespace vorrand {

std::vector<LabelNode*> RecordsOfFile(LabelList& labels, std::string_view path) {
  std::vector<LabelNode*> records;
  labels.LabelCursorFirst();
  for (LabelNode* node = labels.cursor(); node != nullptr; node = node->next) {
    if (FieldView(node->record.path) == path) records.push_back(node);
  }
  return records;
}

const LabelNode* ShownRecordOf(const std::vector<LabelNode*>& records) {
  return records.empty() ? nullptr : records.front();
}

void SetLabelOfFile(LabelList& labels, std::string_view path, std::string_view text,
                    TimeStamp stamp) {
  const std::vector<LabelNode*> records = RecordsOfFile(labels, path);
  if (!records.empty()) {
    for (LabelNode* node : records) labels.SetLabel(node, text);
    return;
  }
  LabelRecord record;
  SetFieldText(record.path, path);
  SetFieldText(record.label, text);
  record.stamp = stamp;
  if (labels.empty()) {
    labels.Insert(nullptr, record);
    return;
  }
  labels.LabelCursorFirst();
  LabelNode* node = labels.cursor();
  // Stops at the first record not below `path`, or at the last one.
  while (ComparePaths(path, FieldView(node->record.path)) > 0 && node->next != nullptr) {
    node = node->next;
  }
  // Between A and C, a new B goes before C; a new D is above the last record, so no node is given
  // to go before.
  labels.Insert(ComparePaths(path, FieldView(node->record.path)) <= 0 ? node : nullptr, record);
}

}  // namespace vorrand
