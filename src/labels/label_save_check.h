#pragma once
// What the label store does at start-up, before the first edit, so that a
// save at quitting can succeed: it clears what killed saves left behind and
// tells the user at once when the label file cannot be replaced, rather than
// at F10 when the run's changes are made.

#include <string_view>

#include "dos/dos.h"
#include "labels/label_file.h"
#include "screen/screen.h"

namespace vorrand {

// Removes the new files that saves killed part way left beside the label
// file of `spec` (only those; never one a running save still writes), then
// finds out whether the label file can be replaced. When it cannot, an
// ErrorBox naming the reason waits for a key (the file named as spec.name
// gives it):
// - "YAPPLBL.SYS is read-only - changes cannot be saved - Press any key"
// - "YAPPLBL.SYS cannot be saved: its directory is not writable - Press any key"
// - "YAPPLBL.SYS cannot be saved: only its owner may replace it - Press any key"
// The run goes on either way; the problem found is returned.
ReplaceProblem PrepareLabelSave(Screen& screen, Dos& dos, const LabelFileSpec& spec);

}  // namespace vorrand
