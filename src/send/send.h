#pragma once
// Posting files to the BBS: the send dialog, the run of the 7PLUS encoder in a
// work directory and the blocks appended to the BBS's mail-import file.

#include <cstdint>
#include <string>
#include <string_view>

#include "browser/dir_list.h"
#include "browser/view_state.h"
#include "platform/dos.h"
#include "platform/screen.h"

namespace vorrand {

// The dialog's values, kept for the whole run.
struct SendOptions {
  std::string destination;
  std::string type = "P";
  std::int16_t chunk_size = 5000;
};

// What PostFile needs of the BBS's configuration.
struct PostTarget {
  std::string fbb_dir;      // ends with a backslash
  std::string callsign;     // the sender is its part before the first "."
  std::string mail_import;  // full DOS file name
};

// F9: sends the selected files, each after its own dialog; a file sent is
// untagged and the tagged count lowered. The caller redraws the page.
void SendCommand(Screen& screen, Dos& dos, const PostTarget& target, SendOptions& options,
                 ViewState& view, DirList& list);

// The dialog for `name`; true when accepted (options then hold the values).
bool AskSendOptions(Screen& screen, std::string_view name, SendOptions& options);

// Encodes `name` (a file of the current directory) and appends one block per
// output file to the mail-import file. 0 when posted, 255 when it failed.
int PostFile(Screen& screen, Dos& dos, const PostTarget& target, const SendOptions& options,
             std::string_view name);

}  // namespace vorrand
