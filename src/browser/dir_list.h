#pragma once
// The directory list: one DirEntry for every entry of the browsed directory,
// sorted by name, each linked to the label list node of its path and carrying
// the tag flag of the multi-file commands. It is rebuilt whole by every scan.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "dos/dos.h"
#include "labels/label_list.h"
#include "screen/screen.h"

namespace vorrand {

struct ViewState;

// What the directory search returned for an entry; the sort exchanges it
// between entries as one unit.
struct DirData {
  std::uint8_t attribute = 0;
  std::uint32_t packed_time = 0;
  std::int32_t size = 0;  // capped at 2,147,483,647 as DOS gives it
  std::string name;       // the DOS name
  // The host's size in bytes, not capped; 0 where the host's size is not
  // known, and `size` then stands for it.
  std::int64_t host_size = 0;
  bool is_directory() const { return (attribute & kAttrDirectory) != 0; }
};

struct DirEntry {
  DirEntry* next = nullptr;
  DirEntry* previous = nullptr;
  DirData data;
  LabelNode* label = nullptr;  // the node of current path + name, or none
  std::uint8_t tagged = 0;     // 1 when tagged
};

class DirList {
 public:
  DirList() = default;
  ~DirList();
  DirList(const DirList&) = delete;
  DirList& operator=(const DirList&) = delete;

  bool empty() const { return cursor_ == nullptr; }
  DirEntry* cursor() const { return cursor_; }
  // Move the cursor to the first / last entry and return it (nullptr when the
  // list is empty).
  DirEntry* FirstEntry();
  DirEntry* LastEntry();
  // Appends an entry holding `data` at the end; the cursor moves to it.
  DirEntry* Append(DirData data);
  // Releases every entry; the cursor becomes none.
  void FreeDirectoryList();

 private:
  DirEntry* cursor_ = nullptr;
};

// Rebuilds `list` from the process's current directory (which is the one that
// view.current_path names) under the notice "Processing directory, please
// wait": every entry of the search "*.*" with mask 63, sorted by name in
// byte order, each linked to its label by FindLabel in one forward sweep.
// Sets view.tagged_count to 0; the cursor is left on the last entry.
//
// With `show_page`, the first entries in list order are found first: every
// entry's name is listed, and the facts are taken of those that the page
// shows. Once the notice is closed, show_page is called with the list
// holding those entries alone (a page's worth, or all when fewer), complete
// and linked, for it to draw them. When it returns, the facts of the rest
// are taken on the stat threads and they join the list; an entry gone since
// the listing is left out, as the search leaves it out. Either way the list
// is complete when ScanDirectory returns.
void ScanDirectory(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirList& list,
                   const std::function<void()>& show_page = {});

// The number of entries of the current directory whose directory bit is clear.
std::int16_t CountFiles(Dos& dos);

}  // namespace vorrand
