#pragma once
// The records of one file in a sorted label list, as the label editor finds
// and sets them.

#include <string_view>
#include <vector>

#include "labels/label_list.h"
#include "util/calendar.h"

namespace vorrand {

// Every record of the file at DOS path `path`, in list order.
std::vector<LabelNode*> RecordsOfFile(LabelList& labels, std::string_view path);
// The record whose label shows for a file with `records`; nullptr for none.
const LabelNode* ShownRecordOf(const std::vector<LabelNode*>& records);
// Sets the label of the file at `path` to `text`: every record of it, or a
// new record stamped `stamp` at its sorted place when it has none.
void SetLabelOfFile(LabelList& labels, std::string_view path, std::string_view text,
                    TimeStamp stamp);

}  // namespace vorrand
