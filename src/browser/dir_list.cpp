#include "browser/dir_list.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "browser/view_state.h"
#include "util/boxes.h"
#include "util/text.h"

namespace vorrand {

namespace {

// The order of the directory list: unsigned bytes, a proper prefix first.
bool NameLess(const DirData& a, const DirData& b) { return ComparePaths(a.name, b.name) < 0; }

}  // namespace

DirList::~DirList() { FreeDirectoryList(); }

DirEntry* DirList::FirstEntry() {
  if (cursor_ == nullptr) return nullptr;
  while (cursor_->previous != nullptr) cursor_ = cursor_->previous;
  return cursor_;
}

DirEntry* DirList::LastEntry() {
  if (cursor_ == nullptr) return nullptr;
  while (cursor_->next != nullptr) cursor_ = cursor_->next;
  return cursor_;
}

DirEntry* DirList::Append(DirData data) {
  auto* entry = new DirEntry;
  entry->data = std::move(data);
  DirEntry* last = LastEntry();
  if (last != nullptr) {
    last->next = entry;
    entry->previous = last;
  }
  cursor_ = entry;
  return entry;
}

void DirList::FreeDirectoryList() {
  DirEntry* entry = LastEntry();
  while (entry != nullptr) {
    DirEntry* previous = entry->previous;
    delete entry;
    entry = previous;
  }
  cursor_ = nullptr;
}

void ScanDirectory(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirList& list) {
  MessageBox(screen, "Processing directory, please wait");
  // The page table names entries of the old list; none of them outlives it.
  view.page.fill(nullptr);
  list.FreeDirectoryList();

  // A failed search leaves the list empty, like a directory without entries.
  DosResult<std::vector<DosDirEntry>> found = dos.FindAll("*.*", kAttrAll);
  if (found.ok() && !found.value.empty()) {
    std::vector<DirData> entries;
    entries.reserve(found.value.size());
    for (DosDirEntry& item : found.value) {
      entries.push_back(DirData{item.attribute, item.packed_time, item.size, std::move(item.name),
                                item.host_size});
    }
    // A stable sort gives exactly what passes of neighbour exchanges give,
    // equal names included; a listing already in order costs one check.
    if (!std::is_sorted(entries.begin(), entries.end(), NameLess)) {
      std::stable_sort(entries.begin(), entries.end(), NameLess);
    }
    for (DirData& data : entries) list.Append(std::move(data));

    // Both lists ascend, so each lookup starts where the last one stopped and
    // the whole directory walks the label list about once.
    for (DirEntry* entry = list.FirstEntry(); entry != nullptr; entry = entry->next) {
      if (!labels.empty()) entry->label = FindLabel(labels, view.current_path, entry->data.name);
    }
    list.LastEntry();
  }

  screen.CloseWindow();
  view.tagged_count = 0;
}

std::int16_t CountFiles(Dos& dos) {
  DosResult<std::vector<DosDirEntry>> found = dos.FindAll("*.*", kAttrAll);
  if (!found.ok()) return 0;
  const auto files = std::count_if(
      found.value.begin(), found.value.end(),
      [](const DosDirEntry& entry) { return (entry.attribute & kAttrDirectory) == 0; });
  return static_cast<std::int16_t>(
      std::min<std::ptrdiff_t>(files, std::numeric_limits<std::int16_t>::max()));
}

}  // namespace vorrand
