#pragma once
// The batch front end: `vorrand post`, `vorrand label` and `vorrand check`,
// the interactive program's posting and label keeping for cron jobs and
// scripts, on the same BBS, files, locks and saves, without a terminal.
// Each command writes plain lines only: its results on standard output,
// failures on standard error.

#include <span>

namespace vorrand {

// Runs the batch command that `arguments` (the program's arguments without
// its name) start with, as IsBatchCommand (batch_args.h) tells; the exit
// status. A configuration error of the BBS ends the program as at start-up.
int RunBatchCommand(std::span<const char* const> arguments);

}  // namespace vorrand
