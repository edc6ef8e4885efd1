#pragma once
// The browser screen and its key loop: the fixed frame, the page of 19 rows,
// the cursor bar and the keys that move through the list and start the
// commands.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "browser/dir_list.h"
#include "browser/view_state.h"
#include "dos/dos.h"
#include "labels/label_list.h"
#include "screen/screen.h"

namespace vorrand {

inline constexpr Colour kPageColour{15, 0};
inline constexpr Colour kBarColour{1, 2};
inline constexpr Colour kTitleColour{15, 1};
inline constexpr Colour kHeaderColour{0, 7};
inline constexpr Colour kPathColour{0, 6};
inline constexpr Colour kHelpColour{15, 1};
inline constexpr Colour kCounterColour{14, 1};

// The commands the key loop starts; main() fills them in. Each runs to its end
// before the loop reads the next key.
struct BrowserCommands {
  std::function<void()> edit_label;    // F2, and Enter on a file
  std::function<bool()> delete_files;  // F3: true when files were deleted
  std::function<void()> copy_files;    // F5
  std::function<void()> move_files;    // F6
  std::function<void()> touch_files;   // F8
  std::function<void()> send_files;    // F9, on a file or with files tagged
  // F10: true ends the key loop (in the program it ends the program instead
  // of returning); false when the user stays, and the loop redraws the page.
  std::function<bool()> quit;
};

// A file's size as a page row shows it, right-aligned in six columns (15 to
// 20): up to 999,999 in bytes, above that in whole units rounded down, "K"
// (KiB) up to 99999K, then "M" (MiB) and "G" (GiB), and past 99999G "T" and
// "P", so that column 21 stays blank for every size a host file can have.
std::string SizeText(std::int64_t bytes);

// The width of the name column of a page row (columns 2 to 13).
inline constexpr std::size_t kNameWidth = 12;
// The mark at the cut of a name too long for the name column. No shown name
// holds it: a host name cannot contain "/", and no host character becomes
// one in a DOS name, so a cut name never reads as another file's whole name.
inline constexpr char kNameCutMark = '/';

// A name as the name column shows it: up to kNameWidth characters as they
// are; a longer name keeps its start and its end around kNameCutMark,
// kNameWidth characters in all. The end holds the extension with at least
// one character before it (at most the last 8 characters), so that
// "NET_RECORDING_2025-12-24_A.MP3" shows as "NET_RE/A.MP3" and its "_B"
// neighbour as "NET_RE/B.MP3".
std::string ColumnName(std::string_view name);
// True when the name column cuts `name`.
bool ColumnCutsName(std::string_view name);

// The 80 CP437 bytes a page row shows for `entry`: tag mark, name
// (ColumnName), size or " <DIR>", date, time, and the label, "[ Orphan ]"
// (not for names beginning with ".") or nothing.
std::string EntryRowText(const DirEntry& entry);

// What the path row shows: the current directory path (a longer path than
// the row holds is cut at column 80), and while the bar is on an entry whose
// name the column cuts, that whole name after it; that text, when longer
// than the row, is shortened by ShortenText (text.h), the directories in its
// middle giving way first, so that the name stays whole wherever it fits.
std::string PathRowText(const ViewState& view);

// Clears the screen and draws the title, header, path row background and the
// three help lines.
void DrawFixedScreen(Screen& screen);
// Fills the page table from `top`, draws page rows 1 to 19 and the path row,
// and corrects the cursor row. Does not draw the bar.
void DrawPage(Screen& screen, ViewState& view, DirEntry* top);
// What the key loop shows as it starts: the page from the list's first entry
// with the bar on its first row (no bar on an empty list) and the cursor
// hidden. The page's top entry.
DirEntry* DrawListTop(Screen& screen, ViewState& view, DirList& list);
// Draws the bar on the cursor row and the path row for its entry
// (PathRowText); with cursor row 0 nothing.
void CursorBarOn(Screen& screen, const ViewState& view);
void CursorBarOff(Screen& screen, const ViewState& view);
// Writes the tagged count at column 73 of row 23.
void RefreshCounter(Screen& screen, const ViewState& view);

// The key loop; returns only when `commands.quit` returns true (it does not
// in the program).
void BrowseKeys(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirList& list,
                const BrowserCommands& commands);

}  // namespace vorrand
