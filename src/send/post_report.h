#pragma once
// How a posting speaks and waits. PostFile does the same steps for every
// caller; what the user sees of them is the caller's: the send dialog shows
// notices on the screen and lets Esc end a wait, the batch command says one
// line for the file at the end and waits without a key.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "runner/run_program.h"

namespace vorrand {

struct PostTarget;

class PostReport {
 public:
  virtual ~PostReport() = default;

  // Runs the encoder with `arguments` in the current directory (the work
  // directory): the FBB directory's 7PLUS.EXE, or `7plus` from PATH where the
  // target names its import file by host path (RunEncoder in send.h). A run
  // that failed has been told of.
  virtual RunResult RunEncoder(Dos& dos, const PostTarget& target,
                               const std::vector<std::string>& arguments) = 0;
  // A step that takes a moment starts, and ends.
  virtual void StepStarts(std::string_view text) = 0;
  virtual void StepEnds() = 0;
  // The posting failed, for the reason `text`. `shown` is false for a
  // failure the send dialog passes over without a notice of its own.
  virtual void Failed(std::string_view text, bool shown = true) = 0;
  // The BBS holds the import lock: a wait starts under `text`. WaitFor waits
  // up to `ms` and gives the milliseconds it waited, or nullopt when the
  // wait is to be given up now; WaitEnds follows the last.
  virtual void WaitStarts(std::string_view text) = 0;
  virtual std::optional<int> WaitFor(int ms) = 0;
  virtual void WaitEnds() = 0;
  // The file was posted in `parts` messages.
  virtual void Posted(std::size_t parts) { (void)parts; }
};

}  // namespace vorrand
