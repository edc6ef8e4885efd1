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

// Links `from` and the entries after it to their labels, going on with the
// forward sweep.
void LinkLabels(LabelList& labels, const ViewState& view, DirEntry* from) {
  if (labels.empty()) return;
  for (DirEntry* entry = from; entry != nullptr; entry = entry->next) {
    entry->label = FindLabelOfFile(labels, view.current_path, entry->data.name);
  }
}

// Appends the entries of keys[from, to) that the search found, in that
// order; the first of them, or nullptr.
DirEntry* AppendFound(DirList& list, DosSearch& search, const std::vector<ListKey>& keys,
                      std::size_t from, std::size_t to) {
  DirEntry* first = nullptr;
  for (std::size_t k = from; k < to; ++k) {
    if (!search.Found(keys[k].index)) continue;  // gone since the listing
    DosDirEntry& item = search.entry(keys[k].index);
    DirEntry* entry = list.Append(
        DirData{item.attribute, item.packed_time, item.size, std::move(item.name), item.host_size});
    if (first == nullptr) first = entry;
  }
  return first;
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

void ScanDirectory(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirList& list,
                   const std::function<void()>& show_page) {
  MessageBox(screen, "Processing directory, please wait");
  // The page table names entries of the old list; none of them outlives it.
  view.page.fill(nullptr);
  list.FreeDirectoryList();
  view.tagged_count = 0;

  // A failed search leaves the list empty, like a directory without entries.
  DosResult<DosSearch> found = dos.FindNames("*.*", kAttrAll);
  DosSearch& search = found.value;
  std::vector<ListKey> keys;
  keys.reserve(search.size());
  for (std::size_t i = 0; i < search.size(); ++i) keys.push_back(KeyOf(search.entry(i).name, i));
  // This gives exactly what passes of neighbour exchanges give, equal names
  // included.
  const auto before = [&search](const ListKey& a, const ListKey& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    const std::string& a_name = search.entry(a.index).name;
    const std::string& b_name = search.entry(b.index).name;
    if (a_name.size() > kKeyBytes || b_name.size() > kKeyBytes) {
      if (const int order = ComparePaths(a_name, b_name); order != 0) return order < 0;
    }
    return a.index < b.index;
  };

  // keys[0, placed) are in their places in the list and have their facts.
  std::size_t placed = 0;
  if (show_page) {
    // The page's entries first: the first ones in list order that are
    // still missing, until a page is found or no entry is left.
    for (std::size_t shown = 0; shown < kPageRows && placed < keys.size();) {
      const std::size_t next = std::min(keys.size(), placed + (kPageRows - shown));
      std::partial_sort(keys.begin() + static_cast<std::ptrdiff_t>(placed),
                        keys.begin() + static_cast<std::ptrdiff_t>(next), keys.end(), before);
      std::vector<std::size_t> asked;
      for (std::size_t k = placed; k < next; ++k) asked.push_back(keys[k].index);
      search.TakeFacts(asked);
      for (const std::size_t index : asked) shown += search.Found(index) ? 1 : 0;
      placed = next;
    }
    LinkLabels(labels, view, AppendFound(list, search, keys, 0, placed));
    screen.CloseWindow();
    show_page();
  }
  std::sort(keys.begin() + static_cast<std::ptrdiff_t>(placed), keys.end(), before);
  search.TakeAllFacts();
  LinkLabels(labels, view, AppendFound(list, search, keys, placed, keys.size()));
  list.LastEntry();
  if (!show_page) screen.CloseWindow();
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
