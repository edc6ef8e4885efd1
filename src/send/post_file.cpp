#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/program_end.h"
#include "runner/run_program.h"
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

// `callsign` up to its first ".": the sender of the messages.
std::string_view BaseName(std::string_view callsign) {
  return callsign.substr(0, callsign.find('.'));
}

// The lock file of the mail-import file: its extension replaced by "LCK".
std::string LockFileName(std::string_view mail_import) {
  const std::string_view::size_type component = mail_import.find_last_of("\\/:");
  const std::string_view::size_type dot = mail_import.rfind('.');
  const bool has_extension =
      dot != std::string_view::npos && (component == std::string_view::npos || dot > component);
  return std::string(has_extension ? mail_import.substr(0, dot) : mail_import) + ".LCK";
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
  ImportLock(Dos& dos, std::string name) : dos_(dos), name_(std::move(name)) {}
  ImportLock(const ImportLock&) = delete;
  ImportLock& operator=(const ImportLock&) = delete;
  ~ImportLock() { Release(); }

  // Removes the lock when it is held.
  void Release() {
    if (held_) static_cast<void>(dos_.Erase(name_));
    held_ = false;
  }

  enum class Outcome : std::uint8_t { kHeld, kLocked, kCannotCreate };

  // Takes the lock, waiting under a progress notice while another program
  // holds it. The wait reads keys, so that the user is never locked in: Esc
  // gives up at once (kLocked), Ctrl-C ends the program as every key read
  // does, and other keys are thrown away.
  Outcome Take(Screen& screen) {
    Outcome outcome = TryOnce();
    if (outcome != Outcome::kLocked) return outcome;
    MessageBox(screen, "Waiting for the BBS to release " + name_ + " - Esc gives up");
    int waited_ms = 0;
    while (outcome == Outcome::kLocked && waited_ms < kLockWaitMs) {
      const auto poll_start = std::chrono::steady_clock::now();
      const std::optional<Key> key = screen.ReadKeyWithin(kLockPollMs);
      if (key == CharKey(kKeyEsc)) break;
      // A key ends a poll early: only the time it took counts.
      waited_ms += key ? static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - poll_start)
                                              .count())
                       : kLockPollMs;
      outcome = TryOnce();
    }
    screen.CloseWindow();
    return outcome;
  }

 private:
  Outcome TryOnce() {
    DosResult<DosFile> lock = dos_.CreateNew(name_);
    if (lock.error == DosError::kFileExists && RemoveStale()) lock = dos_.CreateNew(name_);
    if (lock.error == DosError::kFileExists) return Outcome::kLocked;
    if (!lock.ok()) return Outcome::kCannotCreate;
    held_ = true;
    static_cast<void>(lock.value.Close());
    return Outcome::kHeld;
  }

  // Removes a lock older than an hour; true when it did.
  bool RemoveStale() {
    const DosResult<FileFacts> facts = dos_.Facts(name_);
    if (!facts.ok() || Dos::HostNowNs() - facts.value.modified_ns <= kStaleLockNs) return false;
    return dos_.Erase(name_) == DosError::kNone;
  }

  Dos& dos_;
  std::string name_;
  bool held_ = false;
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

}  // namespace

PostResult PostFile(Screen& screen, Dos& dos, const PostTarget& target, const SendOptions& options,
                    std::string_view name) {
  WorkDir work_dir(dos);
  if (!work_dir.Enter()) {
    TimedNotice(screen, "Could not create: " + std::string(kWorkDirName), kNoticeMs);
    return PostResult::kFailed;
  }  // Ctrl-C while the lock is awaited ends the program from inside the wait:
  // the file area and the BBS's lock are left as they were even then.
  const EndGuard leave_work_dir([&work_dir] { work_dir.Leave(); });

  screen.SaveScreen(kEncoderScreenSlot);
  screen.Clear(kEncoderScreen);
  const RunResult ran = RunProgramArgs(
      screen, dos, target.fbb_dir + "7PLUS.EXE",
      {"..\\" + std::string(name), "-sb", std::to_string(options.chunk_size), "-t", "/EX"});
  screen.RestoreScreen(kEncoderScreenSlot);
  // An encoder that did not run, or that a signal cut short, leaves nothing
  // that may be posted: its output files would be an incomplete set.
  if (ran != RunResult::kRan) return PostResult::kFailed;

  // Nothing to post: the BBS's files stay untouched and the send fails, so
  // that the file keeps its tag.
  const std::vector<std::string> outputs = OutputFiles(dos);
  if (outputs.empty()) {
    constexpr std::string_view kNothingPosted = "Nothing posted: 7PLUS wrote no file for ";
    TimedNotice(
        screen,
        std::string(kNothingPosted) + ShortenText(name, kNoticeRoom - kNothingPosted.size()),
        kNoticeMs);
    return PostResult::kFailed;
  }

  ImportLock lock(dos, LockFileName(target.mail_import));
  const EndGuard release_lock([&lock] { lock.Release(); });
  switch (lock.Take(screen)) {
    case ImportLock::Outcome::kHeld:
      break;
    case ImportLock::Outcome::kLocked:
      TimedNotice(screen, "Mail-import file is locked - try again later", kNoticeMs);
      return PostResult::kFailed;
    case ImportLock::Outcome::kCannotCreate:
      // The lock lies beside the mail-import file: what keeps it from being
      // made keeps the mail-import file from being made too.
      TimedNotice(screen, "Could not create: " + target.mail_import, kNoticeMs);
      return PostResult::kFailed;
  }

  DosResult<DosFile> mail = dos.AppendText(target.mail_import);
  if (!mail.ok()) {
    TimedNotice(screen, "Could not create: " + target.mail_import, kNoticeMs);
    return PostResult::kFailed;
  }

  const std::int16_t count =
      static_cast<std::int16_t>(std::min<std::size_t>(outputs.size(), INT16_MAX));
  const std::string header = HeaderLine(options, target.callsign);
  for (const std::string& output : outputs) {
    const std::optional<std::string> block = MessageBlock(dos, header, output, count);
    if (!block) return PostResult::kFailed;
    MessageBox(screen, "Moving " + output + " to mail-import file");
    const DosResult<std::int64_t> block_start = mail.value.Position();
    const DosError written = mail.value.Write(*block);
    screen.CloseWindow();
    if (written != DosError::kNone) {
      // A block cut off part way would run into the next one appended and
      // spoil both messages for the BBS: it is taken back.
      if (block_start.ok()) static_cast<void>(mail.value.Truncate(block_start.value));
      TimedNotice(screen, "Could not write: " + target.mail_import, kNoticeMs);
      return PostResult::kFailed;
    }
    static_cast<void>(dos.Erase(output));
  }
  if (mail.value.Close() != DosError::kNone) {
    TimedNotice(screen, "Could not write: " + target.mail_import, kNoticeMs);
    return PostResult::kFailed;
  }
  return PostResult::kPosted;
}

}  // namespace vorrand
