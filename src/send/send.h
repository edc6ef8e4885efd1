#pragma once
// Posting files to the BBS: the send dialog, the run of the 7PLUS encoder in a
// work directory and the blocks appended to the BBS's mail-import file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "browser/dir_list.h"
#include "browser/view_state.h"
#include "dos/dos.h"
#include "dos/file_ref.h"
#include "runner/run_program.h"
#include "screen/screen.h"
#include "send/post_report.h"

namespace vorrand {

// The dialog's values, kept for the whole run.
struct SendOptions {
  std::string destination;
  std::string type = "P";
  std::int16_t chunk_size = 5000;
};

// How a send or a posting ended, as the DOS result codes 0 and 255.
enum class PostResult : std::uint8_t {
  kPosted = 0,
  kFailed = 255,
};

// The work directory the encoder runs in, made in the browsed directory.
inline constexpr std::string_view kWorkDirName = "$$TEMP$$.DIR";

// What posting needs of the BBS, whichever BBS it is.
struct PostTarget {
  std::string callsign;  // the sender is its part before the first "."
  FileRef import_file;   // the mail-import file, as the BBS spells it (MAIL.IN, mail.in)
  FileRef lock_file;     // the lock the BBS takes while it reads it (MAIL.LCK, mail.lck)
  ProgramRef encoder;    // the 7PLUS encoder (7PLUS.EXE in the FBB directory, 7plus on PATH)
};

// F9: sends the selected files, each after its own dialog; a file sent is
// untagged and the tagged count lowered. The caller redraws the page.
void SendCommand(Screen& screen, Dos& dos, const PostTarget& target, SendOptions& options,
                 ViewState& view, DirList& list);

// Takes the cursor bar off, asks for the options of `name` (a file of the
// current directory) and posts it. kPosted when sent; kFailed when the
// dialog was cancelled or the posting failed.
[[nodiscard]] PostResult SendFile(Screen& screen, Dos& dos, const PostTarget& target,
                                  SendOptions& options, const ViewState& view,
                                  std::string_view name);

// The dialog for `name`: runs again until the destination has more than 2
// characters and the type is "P" or "B", or until Esc. True when accepted.
// The values of the fields left are stored in `options` also when the dialog
// is cancelled, so that the next dialog starts from them.
bool AskSendOptions(Screen& screen, std::string_view name, SendOptions& options);

// Encodes `name` (a file of the current directory) with the encoder of
// `target` in the emptied work directory and appends one block for each file
// the encoder left there, in name order, to the mail-import file:
//   "SB " or "SP ", destination, " < ", callsign up to its first "."
//   output file name, " [", count of output files, " file(s)]"
//   an empty line, then the output file's lines (CR LF line ends).
// While appending it holds the lock file of `target`, made so that it must
// not exist yet, waiting up to 30 seconds for
// the BBS to let go of one that exists (Esc gives up at once, Ctrl-C ends the
// program); one older than an hour is stale and removed. Once the lock is
// removed, an import path that no longer names the file written (the BBS, at
// the end of that file, unlinked it unread) gets the same blocks again in a
// new file, up to three writings in all.
// The encoder's standard error is kept off the terminal: the last line it
// wrote there is the reason in the notice of a failed encoding.
// kPosted when posted. kFailed when the encoder did not run, a signal ended
// it, it ended with a status other than 0 (whatever parts it wrote) or it
// wrote no file (then nothing is appended and no mail-import file is
// created; the notice is "Nothing posted: 7PLUS failed (N): REASON",
// "Nothing posted: 7PLUS: REASON" or, without a reason, "Nothing posted:
// 7PLUS wrote no file for NAME"), the work directory or the mail-import file
// could not be made, opened or written (also when every writing was
// unlinked), an output file could not be read, or the lock stayed; each of
// these shows a timed notice first (the runner's own for the encoder) except
// the unreadable output file.
// The browsed directory is current again on return and holds no work
// directory; whole blocks appended before a failure stay, and a block that
// could not be written whole is taken back.
[[nodiscard]] PostResult PostFile(Screen& screen, Dos& dos, const PostTarget& target,
                                  const SendOptions& options, std::string_view name);

// PostFile telling `report` what the send dialog shows: the same steps, the
// same files and blocks, the same lock and wait (`report` waits, and may give
// up), the failure texts above as the notices read, and the number of
// messages once posted.
[[nodiscard]] PostResult PostFile(PostReport& report, Dos& dos, const PostTarget& target,
                                  const SendOptions& options, std::string_view name);

}  // namespace vorrand
