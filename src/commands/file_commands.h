#pragma once
// Delete, copy, move and touch on the selected entries (the tagged ones in
// list order, else the one under the cursor), keeping the label list in step.
// Nothing here ends the program: failures are timed notices and the entry is
// skipped.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/dir_list.h"
#include "browser/view_state.h"
#include "dos/dos.h"
#include "labels/label_list.h"
#include "screen/screen.h"

namespace vorrand {

// F3. Asks at column 22 of row 13 (further left when a long name would not
// fit) "Delete all tagged files? [Y/N]: " when entries are tagged, else
// "Delete " + name + " ? [Y/N]: ", a name too long for the screen shortened
// in its middle (ShortenText, text.h) so that the box with its answer field
// stays inside the 80 columns. False at once for a directory under the
// cursor or a page without entries, and for any answer but Y; after Y,
// DeleteEntry on each selected entry and true. The question box stays on
// the screen for the caller's redraw.
bool DeleteCommand(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirList& list);
// F5 and F6. AskDestination; after Esc nothing happens. A destination that is
// the browsed directory (the same text, or the same host directory named
// another way) is refused with "Cannot copy file(s) to the same directory!!"
// or "Cannot move file(s) to the same directory!!" and nothing is sorted.
// Otherwise CopyEntry or MoveEntry on each selected entry, then
// SortLabelList. The destination is taken as a full DOS path ("..\UP" from
// C:\FILES\ is C:\UP\), so that the records made name their files in full.
// The caller rescans afterwards.
void CopyCommand(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirList& list);
void MoveCommand(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirList& list);
// F8. TouchEntry on each selected entry. The caller rescans afterwards.
void TouchCommand(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirList& list);

// The destination dialog: a saved window at columns 18 to 62, rows 12 to 14,
// with `title` on its top line and one field of 40 positions starting from
// the current path (typed letters turn upper case). The field scrolls
// sideways and takes up to 79 characters, the most a record's Path holds; a
// character past them is refused with the form's tone. Enter gives the text with a
// backslash appended unless it ends with one ("\" for an empty text); Esc
// gives nullopt. The window is closed either way.
std::optional<std::string> AskDestination(Screen& screen, const ViewState& view,
                                          std::string_view title);

// The selected entries: the tagged ones in list order (walked from
// FirstEntry) when view.tagged_count is not 0, else the entry under the
// cursor; none on a page without entries.
std::vector<DirEntry*> SelectedEntries(const ViewState& view, DirList& list);

// True when `destination` (ending with a backslash) is the browsed directory:
// the same text, or the same host directory named another way.
bool IsSameDirectory(const Dos& dos, const ViewState& view, std::string_view destination);

// The per-entry steps of the commands, each under its own notices. The file
// is current path + the entry's name. Each returns true when it did its work
// on the file; on a failure it shows a notice of 1,200 ms and changes no
// label.
//
// Erases the file; its record is removed (LabelList::Remove), the label link
// cleared and the dirty flag set. "Cannot delete: " + name when the erase is
// refused; the record then stays.
bool DeleteEntry(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirEntry& entry);
// Copies the file to destination + name (by the host's own copy where it
// can, else in large blocks), overwriting a file there; a new file takes the
// source's host spelling ("keps.zip" stays "keps.zip"). A labelled file gets a second record
// appended after the last node (same label bytes, NowStamp, zero Reserved). Refusals: "Cannot
// create: " (source not openable for reading and writing, destination not
// creatable), "Cannot write: " (a read, write or close failure; the partial
// destination is removed), "Path too long: " (the new path of a labelled
// file exceeds 79 characters), each followed by destination + name; and the
// same-directory notice when destination + name is the source file itself.
bool CopyEntry(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirEntry& entry,
               std::string_view destination);
// As CopyEntry, then erases the source and points the record's Path at the
// new file (Label, Stamp, Reserved and the node's place kept). Where the
// destination is new and on the source's host file system, the file is
// renamed there instead, with the same result: its date and time become
// those of the move. A source that
// cannot be erased gives "Cannot delete: " + name, and the move then counts
// as a copy: the copy gets a record as CopyEntry gives it. Any failure of
// the copy keeps the source and its record.
bool MoveEntry(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirEntry& entry,
               std::string_view destination);
// Sets the file's DOS date and time to now (seconds halved) and restamps its
// record with NowStamp, setting the dirty flag. "Cannot open: " + name when
// the file cannot be opened for reading and writing (a directory, a
// read-only file).
bool TouchEntry(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirEntry& entry);

}  // namespace vorrand
