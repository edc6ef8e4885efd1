#pragma once
// Editing the label of the entry under the cursor in place, in the label
// column of its page row.

#include "browser/view_state.h"
#include "labels/label_list.h"
#include "screen/screen.h"

namespace vorrand {

// Runs the one-field form at column 40 of the cursor row. Enter stores the
// text into the entry's linked record, or creates a record at its sorted place
// for current path + name (NowStamp, zero Reserved) and links the entry; the
// dirty flag is set even when nothing changed. Esc changes nothing. The
// label column of the row is redrawn (the label, or "[ Orphan ]" also for
// "." and ".."), the bar put back and the cursor hidden. An entry without a
// label whose path would not fit the 79 characters of Path is refused before
// the form opens, with the notice "Path too long for " and the label file's
// name (YAPPLBL.SYS, yapplbl.dat); nothing else changes. On a page without
// entries: Beep, nothing else.
void EditLabel(Screen& screen, LabelList& labels, ViewState& view);

}  // namespace vorrand
