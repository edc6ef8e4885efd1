#pragma once
// How a posting speaks and waits. PostFile does the same steps for every
// caller; what the user sees of them is the caller's: the send dialog shows
// notices on the screen and lets Esc end a wait, the batch command says one
// line for the file at the end and waits without a key.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/child_process.h"
#include "dos/dos.h"
#include "runner/run_program.h"

namespace vorrand {

struct PostTarget;

// How the send dialog treats a failure's text.
enum class PostFailure : std::uint8_t {
  kShown,    // a notice of its own
  kUnshown,  // no notice: an output file that cannot be read
};

class PostReport {
 public:
  virtual ~PostReport() = default;

  // Runs the encoder of `target` with `arguments` in the current directory
  // (the work directory), `end` getting its status and its last line on
  // standard error. A run that failed to start or was cut short has been
  // told of.
  virtual RunResult RunEncoder(Dos& dos, const PostTarget& target,
                               const std::vector<std::string>& arguments, ChildEnd* end) = 0;
  // A step that takes a moment starts, and ends.
  virtual void StepStarts(std::string_view text) = 0;
  virtual void StepEnds() = 0;
  // The posting failed, for the reason `text`.
  virtual void Failed(std::string_view text, PostFailure kind = PostFailure::kShown) = 0;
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
