#pragma once
// The three batch commands, their arguments read and checked. Each returns
// the exit status.

#include "batch/batch_args.h"
#include "batch/line_screen.h"

namespace vorrand {

// vorrand post: 0 when every file was posted, 1 when any was not.
int BatchPost(LineScreen& screen, const PostArgs& args);
// vorrand label: 0 done (a label printed, set or deleted), 1 when the file
// has no label to print or delete, or the label file could not be saved.
int BatchLabel(LineScreen& screen, const LabelArgs& args);
// vorrand check: 0 when nothing was found, 1 when something was (or a
// --prune could not be saved).
int BatchCheck(LineScreen& screen, const CheckArgs& args);

}  // namespace vorrand
