#include "browser/dir_list.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "browser/view_state.h"
#include "labels/file_labels.h"
#include "util/boxes.h"
#include "util/text.h"

namespace vorrand {

namespace {

// An entry's place in the order of the directory list (unsigned bytes, a
// proper prefix first, equal names in the order of the search, as a stable
// sort leaves them): the first 16 bytes of its name as two numbers that
// order as the bytes do (zeros past its end), and its place in the search.
// Names of up to 16 bytes, which DOS names are but for tagged ones, are
// ordered by the numbers alone.
constexpr std::size_t kKeyBytes = 16;
struct ListKey {
  std::uint64_t high = 0, low = 0;
  std::uint32_t index = 0;
};

ListKey KeyOf(std::string_view name, std::size_t index) {
  ListKey key;
  key.index = static_cast<std::uint32_t>(index);
  for (std::size_t i = 0; i < kKeyBytes && i < name.size(); ++i) {
    const std::uint64_t byte = static_cast<unsigned char>(name[i]);
    (i < 8 ? key.high : key.low) |= byte << (56 - 8 * (i % 8));
  }
  return key;
}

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
    std::vector<DosDirEntry>& items = found.value;
    std::vector<ListKey> keys;
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) keys.push_back(KeyOf(items[i].name, i));
    // This gives exactly what passes of neighbour exchanges give, equal
    // names included.
    std::sort(keys.begin(), keys.end(), [&items](const ListKey& a, const ListKey& b) {
      if (a.high != b.high) return a.high < b.high;
      if (a.low != b.low) return a.low < b.low;
      const std::string& a_name = items[a.index].name;
      const std::string& b_name = items[b.index].name;
      if (a_name.size() > kKeyBytes || b_name.size() > kKeyBytes) {
        if (const int order = ComparePaths(a_name, b_name); order != 0) return order < 0;
      }
      return a.index < b.index;
    });
    for (const ListKey& key : keys) {
      DosDirEntry& item = items[key.index];
      list.Append(DirData{item.attribute, item.packed_time, item.size, std::move(item.name),
                          item.host_size});
    }

    // Both lists ascend, so each lookup starts where the last one stopped and
    // the whole directory walks the label list about once.
    for (DirEntry* entry = list.FirstEntry(); entry != nullptr; entry = entry->next) {
      if (!labels.empty())
        entry->label = FindLabelOfFile(labels, view.current_path, entry->data.name);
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
