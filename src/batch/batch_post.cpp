// vorrand post: each file posted by the send dialog's own PostFile, with a
// report that keeps the outcome for one line instead of showing notices.

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "batch/batch_bbs.h"
#include "batch/batch_commands.h"
#include "dos/cp437.h"
#include "dos/signals_held.h"
#include "send/post_report.h"
#include "send/send.h"

namespace vorrand {

namespace {

// Keeps the first reason a posting failed for, and the parts posted.
class BatchPostReport final : public PostReport {
 public:
  explicit BatchPostReport(LineScreen& screen) : screen_(screen) {}

  RunResult RunEncoder(Dos& dos, const PostTarget& target,
                       const std::vector<std::string>& arguments, ChildEnd* end) override {
    const RunResult result = target.encoder.Run(screen_, dos, arguments, end);
    if (result != RunResult::kRan) Fail(RunErrorText(result));
    return result;
  }
  void StepStarts(std::string_view) override {}
  void StepEnds() override {}
  void Failed(std::string_view text, PostFailure) override { Fail(text); }
  void WaitStarts(std::string_view) override {}
  // Nobody can give up a wait here: it lasts its whole time.
  std::optional<int> WaitFor(int ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return ms;
  }
  void WaitEnds() override {}
  void Posted(std::size_t parts) override { parts_ = parts; }

  const std::string& reason() const { return reason_; }
  std::size_t parts() const { return parts_; }

 private:
  void Fail(std::string_view text) {
    if (reason_.empty()) reason_ = std::string(text);
  }

  LineScreen& screen_;
  std::string reason_;
  std::size_t parts_ = 0;
};

std::string Shown(const std::string& argument) { return PlainText(Utf8ToCp437(argument)); }

}  // namespace

int BatchPost(LineScreen& screen, const PostArgs& args) {
  BatchBbs bbs = OpenBatchBbs(screen);
  const SendOptions options{args.destination, args.type, args.chunk_size};
  int status = 0;
  for (const std::string& file : args.files) {
    std::string problem;
    const std::optional<DosPlace> place = PlaceOnDrives(*bbs.dos, bbs.start_dir, file, &problem);
    if (!place || !place->exists || place->directory) {
      if (place) {
        problem =
            "\"" + Utf8ToCp437(file) + "\": " + (place->exists ? "is a directory" : "no such file");
      }
      screen.SayLine(problem);
      status = 1;
      continue;
    }
    BatchPostReport report(screen);
    // A signal waits until the file is posted or given up: the BBS's lock
    // and the work directory never stay behind.
    const SignalsHeld held;
    if (PostFile(report, *bbs.dos, bbs.bbs.post_target, options, place->name) ==
        PostResult::kPosted) {
      const std::size_t parts = report.parts();
      const std::string line = Shown(file) + " posted in " + std::to_string(parts) +
                               (parts == 1 ? " part" : " parts") + " to " +
                               PlainText(options.destination) + "\n";
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fflush(stdout);
    } else {
      screen.SayLine("\"" + Utf8ToCp437(file) + "\": " +
                     (report.reason().empty() ? std::string("not posted") : report.reason()));
      status = 1;
    }
  }
  return status;
}

}  // namespace vorrand
