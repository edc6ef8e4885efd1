#pragma once
// Delete, copy, move and touch on the selected entries (the tagged ones in
// list order, else the one under the cursor), keeping the label list in step.
// Nothing here ends the program: failures are timed notices and the entry is
// skipped.

#include <optional>
#include <string>
#include <string_view>

#include "browser/dir_list.h"
#include "browser/view_state.h"
#include "labels/label_list.h"
#include "platform/dos.h"
#include "platform/screen.h"

namespace vorrand {

// F3. True when the user confirmed and files were deleted; the question box
// stays on the screen for the caller's redraw.
bool DeleteCommand(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirList& list);
// F5, F6, F8. The caller rescans afterwards.
void CopyCommand(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirList& list);
void MoveCommand(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirList& list);
void TouchCommand(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirList& list);

// The destination dialog: the text typed (upper-cased, a backslash appended),
// or nullopt after Esc.
std::optional<std::string> AskDestination(Screen& screen, const ViewState& view,
                                          std::string_view title);

}  // namespace vorrand
