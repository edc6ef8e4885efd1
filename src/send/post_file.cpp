#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dos/program_end.h"
#include "runner/run_program.h"
#include "send/post_report.h"
#include "send/send.h"
#include "util/boxes.h"
#include "util/text.h"

namespace vorrand {

namespace {

constexpr Colour kEncoderScreen{pc::kLightGrey, pc::kBlack};
constexpr int kEncoderScreenSlot = 1;

// How long PostFile waits for the BBS to remove its lock, and how old a lock
// must be to count as left behind by a program that ended without removing it.
constexpr int kLockPollMs = 250;
constexpr int kLockWaitMs = 30000;
constexpr std::int64_t kStaleLockNs = 3600LL * 1000 * 1000 * 1000;

// How often the blocks are written again when the BBS unlinked the
// mail-import file just after they were written. It unlinks only at the end
// of a file it has read, so a second round finds a new file; the rest guards
// against a BBS restarted at that moment.
constexpr int kWriteRounds = 3;

// `callsign` up to its first ".": the sender of the messages.
std::string_view BaseName(std::string_view callsign) {
  return callsign.substr(0, callsign.find('.'));
}

std::string HeaderLine(const SendOptions& options, std::string_view callsign) {
  return (options.type == "B" ? "SB " : "SP ") + options.destination + " < " +
         std::string(BaseName(callsign));
}

// Erases every file of the current directory; subdirectories stay.
void EraseFiles(Dos& dos) {
  const DosResult<std::vector<DosDirEntry>> entries = dos.FindAll("*.*", kAttrAll);
  if (!entries.ok()) return;
  for (const DosDirEntry& entry : entries.value) {
    if ((entry.attribute & kAttrDirectory) == 0) static_cast<void>(dos.Erase(entry.name));
  }
}

// The work directory from being made and entered to being left and removed,
// on every way out of PostFile.
class WorkDir {
 public:
  explicit WorkDir(Dos& dos) : dos_(dos) {}
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  ~WorkDir() { Leave(); }

  // Erases the files in the work directory, goes back to the directory it
  // was made in and removes it; nothing when it is not entered.
  void Leave() {
    if (!entered_) return;
    entered_ = false;
    EraseFiles(dos_);
    if (home_.empty() || dos_.ChangeDir(home_) != DosError::kNone) {
      static_cast<void>(dos_.ChangeDir(".."));
    }
    static_cast<void>(dos_.RemoveDir(kWorkDirName));
  }

  // Makes the work directory in the current directory and enters it. One left
  // over from an interrupted send is entered and emptied. False when it can
  // be neither made nor entered.
  bool Enter() {
    const DosResult<std::string> home = dos_.CurrentDirectory();
    if (home.ok()) home_ = home.value;
    const bool made = dos_.MakeDir(kWorkDirName) == DosError::kNone;
    if (dos_.ChangeDir(kWorkDirName) != DosError::kNone) {
      if (made) static_cast<void>(dos_.RemoveDir(kWorkDirName));
      return false;
    }
    entered_ = true;
    if (!made) EraseFiles(dos_);
    return true;
  }

 private:
  Dos& dos_;
  std::string home_;
  bool entered_ = false;
};

// The lock file beside the mail-import file, held while blocks are appended.
class ImportLock {
 public:
  ImportLock(Dos& dos, FileRef file) : dos_(dos), file_(std::move(file)) {}
  ImportLock(const ImportLock&) = delete;
  ImportLock& operator=(const ImportLock&) = delete;
  ~ImportLock() { Release(); }

  // Removes the lock when it is held.
  void Release() {
    if (held_) static_cast<void>(file_.Erase(dos_));
    held_ = false;
  }

  enum class Outcome : std::uint8_t { kHeld, kLocked, kCannotCreate };

  // Takes the lock, waiting as `report` waits while another program holds
  // it, up to kLockWaitMs in all; a wait given up leaves it kLocked.
  Outcome Take(PostReport& report) {
    Outcome outcome = TryOnce();
    if (outcome != Outcome::kLocked) return outcome;
    report.WaitStarts("Waiting for the BBS to release " + file_.Shown() + " - Esc gives up");
    int waited_ms = 0;
    while (outcome == Outcome::kLocked && waited_ms < kLockWaitMs) {
      const std::optional<int> waited = report.WaitFor(kLockPollMs);
      if (!waited) break;
      waited_ms += *waited;
      outcome = TryOnce();
    }
    report.WaitEnds();
    return outcome;
  }

 private:
  Outcome TryOnce() {
    DosResult<DosFile> lock = file_.CreateNew(dos_);
    if (lock.error == DosError::kFileExists && RemoveStale()) lock = file_.CreateNew(dos_);
    if (lock.error == DosError::kFileExists) return Outcome::kLocked;
    if (!lock.ok()) return Outcome::kCannotCreate;
    held_ = true;
    static_cast<void>(lock.value.Close());
    return Outcome::kHeld;
  }

  // Removes a lock dated more than an hour away from now, either way: one
  // dated ahead was made before the clock was set back. True when it did.
  bool RemoveStale() {
    const DosResult<FileFacts> facts = file_.Facts(dos_);
    if (!facts.ok()) return false;
    const std::int64_t age_ns = Dos::HostNowNs() - facts.value.modified_ns;
    if (age_ns <= kStaleLockNs && age_ns >= -kStaleLockNs) return false;
    return file_.Erase(dos_) == DosError::kNone;
  }

  Dos& dos_;
  FileRef file_;
  bool held_ = false;
};

// The message block of one output file, as appended.
struct OutputBlock {
  std::string output;  // the output file's name
  std::string bytes;
};

// One message block: header, title, an empty line, then the output file's
// lines up to its end or a Ctrl-Z. nullopt when the file cannot be read.
std::optional<std::string> MessageBlock(Dos& dos, const std::string& header,
                                        const std::string& output, std::int16_t count) {
  DosResult<DosFile> file = dos.Open(output, /*write=*/false);
  if (!file.ok()) return std::nullopt;
  std::string block = header + "\r\n" + output + " [" + std::to_string(count) + " file(s)]\r\n\r\n";
  for (;;) {
    DosResult<std::optional<std::string>> line = file.value.ReadLine();
    if (!line.ok()) return std::nullopt;
    if (!line.value) break;
    block += *line.value + "\r\n";
  }
  return block;
}

// Every file in the work directory, in name order. The directory is emptied
// before the encoder runs, so each is an output file, whatever name the
// encoder gave it (7PLUS shortens a long name to 8.3); the order is that of
// 7PLUS's part numbers, P01 ... P09, P0A ...
std::vector<std::string> OutputFiles(Dos& dos) {
  std::vector<std::string> outputs;
  const DosResult<std::vector<DosDirEntry>> entries = dos.FindAll("*.*", kAttrAll);
  if (!entries.ok()) return outputs;
  for (const DosDirEntry& entry : entries.value) {
    if ((entry.attribute & kAttrDirectory) == 0) outputs.push_back(entry.name);
  }
  std::sort(outputs.begin(), outputs.end(),
            [](const std::string& a, const std::string& b) { return ComparePaths(a, b) < 0; });
  return outputs;
}

// How one writing of the blocks went.
enum class Appended : std::uint8_t { kWritten, kTakenMeanwhile, kFailed };

// Appends `blocks` to the mail-import file under its lock; each block shows
// its progress notice. kWritten when every block was written and, with the
// lock still held, the import path still names the file written.
// kTakenMeanwhile when the blocks were written but the BBS, having read the
// file to its end before the lock was taken, unlinked it meanwhile: what was
// written went with it. kFailed after its notice (or, for a block that could
// not be written whole, after that block was taken back).
Appended AppendBlocks(PostReport& report, Dos& dos, const PostTarget& target,
                      const std::vector<OutputBlock>& blocks) {
  const FileRef& mail_import = target.import_file;
  ImportLock lock(dos, target.lock_file);
  // Ctrl-C while the lock is awaited ends the program from inside the
  // wait; the lock, once held, goes even then.
  const EndGuard release_lock([&lock] { lock.Release(); });
  switch (lock.Take(report)) {
    case ImportLock::Outcome::kHeld:
      break;
    case ImportLock::Outcome::kLocked:
      report.Failed("Mail-import file is locked - try again later");
      return Appended::kFailed;
    case ImportLock::Outcome::kCannotCreate:
      // The lock lies beside the mail-import file: what keeps it from being
      // made keeps the mail-import file from being made too.
      report.Failed("Could not create: " + mail_import.Shown());
      return Appended::kFailed;
  }

  DosResult<DosFile> mail = mail_import.AppendText(dos);
  if (!mail.ok()) {
    report.Failed("Could not create: " + mail_import.Shown());
    return Appended::kFailed;
  }
  const DosResult<HostIdentity> written = mail.value.Identity();
  for (const OutputBlock& block : blocks) {
    report.StepStarts("Moving " + block.output + " to mail-import file");
    const DosResult<std::int64_t> block_start = mail.value.Position();
    const DosError error = mail.value.Write(block.bytes);
    report.StepEnds();
    if (error != DosError::kNone) {
      // A block cut off part way would run into the next one appended and
      // spoil both messages for the BBS: it is taken back.
      if (block_start.ok()) static_cast<void>(mail.value.Truncate(block_start.value));
      report.Failed("Could not write: " + mail_import.Shown());
      return Appended::kFailed;
    }
  }
  if (mail.value.Close() != DosError::kNone) {
    report.Failed("Could not write: " + mail_import.Shown());
    return Appended::kFailed;
  }
  // The BBS reads the file one message at a time, each under the lock, and
  // unlinks it at its end just after releasing the lock for the last time,
  // without taking it again: a file gone while this lock is held went in
  // that unlink, unread. Once the lock is released, a BBS may take it,
  // import the blocks and unlink the file at once: a file gone then was
  // imported, so it is never looked at. Without the identity nothing can be
  // told; the file is taken as kept.
  if (!written.ok()) return Appended::kWritten;
  const DosResult<HostIdentity> now = mail_import.Identity(dos);
  if (now.error == DosError::kFileNotFound || (now.ok() && now.value != written.value)) {
    return Appended::kTakenMeanwhile;
  }
  return Appended::kWritten;
}

// What the notice says when nothing is posted, the encoder's own reason
// shortened in its middle where the notice cannot hold it:
//   "Nothing posted: 7PLUS failed (N): REASON" after a status N other than 0,
//   "Nothing posted: 7PLUS: REASON" when it wrote no file but gave a reason,
//   "Nothing posted: 7PLUS wrote no file for NAME" when it said nothing.
std::string NothingPostedNotice(std::string_view name, const ChildEnd& end) {
  std::string start = "Nothing posted: 7PLUS";
  if (end.exit_status != 0) {
    start += " failed (" + std::to_string(end.exit_status) + ")";
    if (end.last_error_line.empty()) return start;
  } else if (end.last_error_line.empty()) {
    start += " wrote no file for ";
    return start + ShortenText(name, kNoticeRoom - start.size());
  }
  start += ": ";
  return start + ShortenText(end.last_error_line, kNoticeRoom - start.size());
}

// The send dialog's way of posting: notices on the screen, the encoder on a
// cleared screen, and a lock wait that reads keys, so that the user is never
// locked in: Esc gives up at once, Ctrl-C ends the program as every key read
// does, and other keys are thrown away.
class ScreenPostReport final : public PostReport {
 public:
  explicit ScreenPostReport(Screen& screen) : screen_(screen) {}

  RunResult RunEncoder(Dos& dos, const PostTarget& target,
                       const std::vector<std::string>& arguments, ChildEnd* end) override {
    screen_.SaveScreen(kEncoderScreenSlot);
    screen_.Clear(kEncoderScreen);
    const RunResult ran = target.encoder.Run(screen_, dos, arguments, end);
    screen_.RestoreScreen(kEncoderScreenSlot);
    return ran;
  }
  void StepStarts(std::string_view text) override { MessageBox(screen_, text); }
  void StepEnds() override { screen_.CloseWindow(); }
  void Failed(std::string_view text, PostFailure kind) override {
    if (kind != PostFailure::kUnshown) TimedNotice(screen_, text, kNoticeMs);
  }
  void WaitStarts(std::string_view text) override { MessageBox(screen_, text); }
  std::optional<int> WaitFor(int ms) override {
    const auto start = std::chrono::steady_clock::now();
    const std::optional<Key> key = screen_.ReadKeyWithin(ms);
    if (key == CharKey(kKeyEsc)) return std::nullopt;
    // A key ends a poll early: only the time it took counts.
    if (!key) return ms;
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count());
  }
  void WaitEnds() override { screen_.CloseWindow(); }

 private:
  Screen& screen_;
};

}  // namespace

PostResult PostFile(PostReport& report, Dos& dos, const PostTarget& target,
                    const SendOptions& options, std::string_view name) {
  WorkDir work_dir(dos);
  if (!work_dir.Enter()) {
    report.Failed("Could not create: " + std::string(kWorkDirName));
    return PostResult::kFailed;
  }
  // Ctrl-C while the lock is awaited ends the program from inside the wait:
  // the file area and the BBS's lock are left as they were even then.
  const EndGuard leave_work_dir([&work_dir] { work_dir.Leave(); });

  const std::vector<std::string> arguments = {"..\\" + std::string(name), "-sb",
                                              std::to_string(options.chunk_size), "-t", "/EX"};
  // The encoder's reason for a failure goes to its standard error, which is
  // kept to be told here rather than lost behind the program's screen.
  ChildEnd end;
  const RunResult ran = report.RunEncoder(dos, target, arguments, &end);
  // An encoder that did not run, or that a signal cut short, leaves nothing
  // that may be posted: its output files would be an incomplete set.
  if (ran != RunResult::kRan) return PostResult::kFailed;

  // Nothing to post: the BBS's files stay untouched and the send fails, so
  // that the file keeps its tag. An encoder that failed may have written
  // some parts: without the rest they cannot be decoded, so none is posted.
  const std::vector<std::string> outputs = OutputFiles(dos);
  if (end.exit_status != 0 || outputs.empty()) {
    report.Failed(NothingPostedNotice(name, end));
    return PostResult::kFailed;
  }

  // The blocks are made before the lock is taken, so that the BBS waits no
  // longer than the writing takes. An output file that cannot be read ends
  // the posting; the blocks before it are still posted.
  const std::int16_t count =
      static_cast<std::int16_t>(std::min<std::size_t>(outputs.size(), INT16_MAX));
  const std::string header = HeaderLine(options, target.callsign);
  std::vector<OutputBlock> blocks;
  std::string unread;
  for (const std::string& output : outputs) {
    std::optional<std::string> bytes = MessageBlock(dos, header, output, count);
    if (!bytes) {
      unread = output;
      break;
    }
    blocks.push_back({output, std::move(*bytes)});
  }
  if (blocks.empty()) {
    report.Failed("Could not read: " + unread, PostFailure::kUnshown);
    return PostResult::kFailed;
  }

  Appended appended = Appended::kTakenMeanwhile;
  for (int round = 0; round < kWriteRounds && appended == Appended::kTakenMeanwhile; ++round) {
    appended = AppendBlocks(report, dos, target, blocks);
  }
  if (appended == Appended::kTakenMeanwhile) {
    report.Failed("Could not write: " + target.import_file.Shown());
    return PostResult::kFailed;
  }
  if (appended != Appended::kWritten) return PostResult::kFailed;
  if (!unread.empty()) {
    report.Failed("Could not read: " + unread, PostFailure::kUnshown);
    return PostResult::kFailed;
  }
  report.Posted(blocks.size());
  return PostResult::kPosted;
}

PostResult PostFile(Screen& screen, Dos& dos, const PostTarget& target, const SendOptions& options,
                    std::string_view name) {
  ScreenPostReport report(screen);
  return PostFile(report, dos, target, options, name);
}

}  // namespace vorrand
