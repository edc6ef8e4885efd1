#include "labels/label_list.h"

#include <algorithm>
#include <array>
#include <vector>

#include "util/boxes.h"
#include "util/text.h"

namespace vorrand {

namespace {

std::string_view PathOf(const LabelNode* node) { return FieldView(node->record.path); }

// The order of the sort: the Path texts byte by byte as unsigned values, a
// proper prefix first. Bytes after a text's ending zero (other programs may
// leave some there) take no part: records of one path keep their order, as
// the journal, which names records by their text and place among the records
// of that text, needs when the sort moves records it does not journal.
int ComparePathFields(const LabelRecord& a, const LabelRecord& b) {
  return ComparePaths(FieldView(a.path), FieldView(b.path));
}

// The Path text of `record` from `offset` on (empty when it is shorter).
std::string_view TextFrom(const LabelRecord& record, std::size_t offset) {
  const std::string_view text = FieldView(record.path);
  return text.size() > offset ? text.substr(offset) : std::string_view();
}

struct SortKey {
  std::uint64_t key;    // 8 Path bytes from some offset, the first most significant
  std::uint32_t index;  // the record's position in the list
};

// The 8 Path text bytes of `record` from `offset` as one number that orders
// as they do; zeros past the end of the text.
std::uint64_t KeyAt(const LabelRecord& record, std::size_t offset) {
  const std::string_view text = FieldView(record.path);
  std::uint64_t key = 0;
  for (std::size_t b = 0; b < 8; ++b) {
    const std::size_t at = offset + b;
    key = key << 8 | (at < text.size() ? static_cast<unsigned char>(text[at]) : 0u);
  }
  return key;
}

// Sorts by key, keeping the order of equal keys: byte by byte from the least
// significant, skipping the bytes that every key has alike.
void RadixSort(std::vector<SortKey>& keys) {
  std::array<std::array<std::size_t, 256>, 8> counts{};
  for (const SortKey& entry : keys) {
    for (std::size_t digit = 0; digit < 8; ++digit)
      ++counts[digit][(entry.key >> (8 * digit)) & 0xFF];
  }
  std::vector<SortKey> other(keys.size());
  for (std::size_t digit = 0; digit < 8; ++digit) {
    std::array<std::size_t, 256>& count = counts[digit];
    if (std::find(count.begin(), count.end(), keys.size()) != count.end()) continue;
    std::size_t offset = 0;
    for (std::size_t& bucket : count) {
      const std::size_t size = bucket;
      bucket = offset;
      offset += size;
    }
    for (const SortKey& entry : keys) other[count[(entry.key >> (8 * digit)) & 0xFF]++] = entry;
    keys.swap(other);
  }
}

}  // namespace

LabelList::~LabelList() { FreeLabelList(); }

LabelNode* LabelList::First() const {
  LabelNode* node = cursor_;
  if (node == nullptr) return nullptr;
  while (node->previous != nullptr) node = node->previous;
  return node;
}

std::size_t LabelList::Count() const {
  std::size_t count = 0;
  for (const LabelNode* node = First(); node != nullptr; node = node->next) ++count;
  return count;
}

void LabelList::LabelCursorFirst() {
  if (cursor_ == nullptr) return;
  while (cursor_->previous != nullptr) cursor_ = cursor_->previous;
}

void LabelList::LabelCursorLast() {
  if (cursor_ == nullptr) return;
  while (cursor_->next != nullptr) cursor_ = cursor_->next;
}

int LabelList::OccurrenceOf(const LabelNode* node) const {
  const std::string_view path = PathOf(node);
  int occurrence = 0;
  if (sorted_) {
    // Records of one path stand together in a sorted list.
    for (const LabelNode* p = node->previous; p != nullptr && PathOf(p) == path; p = p->previous) {
      ++occurrence;
    }
  } else {
    for (const LabelNode* p = node->previous; p != nullptr; p = p->previous) {
      if (PathOf(p) == path) ++occurrence;
    }
  }
  return occurrence;
}

bool LabelList::InOrder(const LabelNode* node) {
  if (node->previous != nullptr && ComparePathFields(node->previous->record, node->record) > 0) {
    return false;
  }
  return node->next == nullptr || ComparePathFields(node->record, node->next->record) <= 0;
}

void LabelList::Journal(LabelChange::Kind kind, const LabelNode* node, std::string_view path,
                        int occurrence) {
  LabelChange change;
  change.kind = kind;
  change.path = std::string(path);
  change.occurrence = occurrence;
  change.occurrence_after = kind == LabelChange::Kind::kRemove ? occurrence : OccurrenceOf(node);
  change.record = node->record;
  journal_.push_back(std::move(change));
}

LabelNode* LabelList::Insert(LabelNode* before, const LabelRecord& record) {
  LabelNode* node = new LabelNode{nullptr, nullptr, record};
  if (cursor_ == nullptr) {
    cursor_ = node;
  } else if (before == nullptr) {
    LabelNode* last = cursor_;
    while (last->next != nullptr) last = last->next;
    last->next = node;
    node->previous = last;
  } else {
    node->previous = before->previous;
    node->next = before;
    if (before->previous != nullptr) before->previous->next = node;
    before->previous = node;
  }
  if (sorted_ && !InOrder(node)) sorted_ = false;
  const int occurrence = OccurrenceOf(node);
  Journal(LabelChange::Kind::kCreate, node, PathOf(node), occurrence);
  return node;
}

void LabelList::Remove(LabelNode* node) {
  const std::string path(PathOf(node));
  Journal(LabelChange::Kind::kRemove, node, path, OccurrenceOf(node));
  if (node->previous != nullptr) node->previous->next = node->next;
  if (node->next != nullptr) node->next->previous = node->previous;
  cursor_ = node->previous != nullptr ? node->previous : node->next;
  delete node;
}

void LabelList::SetLabel(LabelNode* node, std::string_view text) {
  const int occurrence = OccurrenceOf(node);
  SetFieldText(node->record.label, text);
  Journal(LabelChange::Kind::kSetLabel, node, PathOf(node), occurrence);
}

void LabelList::SetLabelBytes(LabelNode* node, const std::array<char, 40>& bytes) {
  const int occurrence = OccurrenceOf(node);
  node->record.label = bytes;
  Journal(LabelChange::Kind::kSetLabel, node, PathOf(node), occurrence);
}

void LabelList::SetPath(LabelNode* node, std::string_view path) {
  const std::string old_path(PathOf(node));
  const int occurrence = OccurrenceOf(node);
  SetFieldText(node->record.path, path);
  if (sorted_ && !InOrder(node)) sorted_ = false;
  Journal(LabelChange::Kind::kSetPath, node, old_path, occurrence);
}

void LabelList::SetStamp(LabelNode* node, TimeStamp stamp) {
  const int occurrence = OccurrenceOf(node);
  node->record.stamp = stamp;
  Journal(LabelChange::Kind::kSetStamp, node, PathOf(node), occurrence);
}

void LabelList::AppendLoaded(const LabelRecord& record) {
  LabelNode* node = new LabelNode{nullptr, nullptr, record};
  if (cursor_ != nullptr) {
    LabelNode* last = cursor_;
    while (last->next != nullptr) last = last->next;
    last->next = node;
    node->previous = last;
    if (sorted_ && ComparePathFields(last->record, record) > 0) sorted_ = false;
  }
  cursor_ = node;
}

void LabelList::ReplaceAllRecords(const std::vector<LabelRecord>& records) {
  LabelNode* node = First();
  LabelNode* last = nullptr;
  std::size_t index = 0;
  for (; node != nullptr && index < records.size(); node = node->next, ++index) {
    node->record = records[index];
    last = node;
  }
  // Nodes left over go; records left over get new nodes.
  while (node != nullptr) {
    LabelNode* next = node->next;
    delete node;
    node = next;
  }
  if (last != nullptr) last->next = nullptr;
  cursor_ = last;
  for (; index < records.size(); ++index) AppendLoaded(records[index]);
  sorted_ = true;
  for (LabelNode* p = First(); p != nullptr && p->next != nullptr && sorted_; p = p->next) {
    sorted_ = ComparePathFields(p->record, p->next->record) <= 0;
  }
  LabelCursorLast();
}

void LabelList::FreeLabelList() {
  LabelCursorLast();
  while (cursor_ != nullptr) {
    LabelNode* previous = cursor_->previous;
    delete cursor_;
    cursor_ = previous;
  }
  sorted_ = true;
}

void LabelList::SortByPath() {
  // One walk collects the nodes, sees whether they are in order already and
  // finds the beginning that all paths share.
  std::vector<LabelNode*> nodes;
  bool in_order = true;
  std::size_t common = kPathFieldSize;
  const LabelNode* previous = nullptr;
  for (LabelNode* node = First(); node != nullptr; node = node->next) {
    nodes.push_back(node);
    if (previous != nullptr) {
      if (in_order) in_order = ComparePathFields(previous->record, node->record) <= 0;
      const char* first_path = nodes[0]->record.path.data();
      common = static_cast<std::size_t>(
          std::mismatch(first_path, first_path + common, node->record.path.data()).first -
          first_path);
    }
    previous = node;
  }
  const std::size_t count = nodes.size();
  if (!in_order) {
    // Paths of one file area share a long beginning; the 8 bytes after it
    // decide most comparisons without touching the records again, which
    // keeps the sort within the cache.
    std::vector<SortKey> keys(count);
    for (std::size_t i = 0; i < count; ++i) {
      keys[i] = SortKey{KeyAt(nodes[i]->record, common), static_cast<std::uint32_t>(i)};
    }
    RadixSort(keys);
    // Records whose keys are equal go by the rest of the path, and when that
    // is equal too by their position, which gives the stable order of
    // exchanging neighbours.
    const std::size_t rest_from = std::min(common + 8, kPathFieldSize);
    if (rest_from < kPathFieldSize) {
      for (std::size_t run = 0; run < count;) {
        std::size_t end = run + 1;
        while (end < count && keys[end].key == keys[run].key) ++end;
        if (end - run > 1) {
          std::sort(keys.begin() + static_cast<std::ptrdiff_t>(run),
                    keys.begin() + static_cast<std::ptrdiff_t>(end),
                    [&](const SortKey& a, const SortKey& b) {
                      const int order = ComparePaths(TextFrom(nodes[a.index]->record, rest_from),
                                                     TextFrom(nodes[b.index]->record, rest_from));
                      return order != 0 ? order < 0 : a.index < b.index;
                    });
        }
        run = end;
      }
    }
    // Position k receives the record that stood at keys[k].index: follow
    // each cycle of that permutation with one record held aside.
    std::vector<bool> placed(count, false);
    for (std::size_t start = 0; start < count; ++start) {
      if (placed[start]) continue;
      const LabelRecord held = nodes[start]->record;
      std::size_t at = start;
      while (true) {
        placed[at] = true;
        const std::size_t from = keys[at].index;
        if (from == start) {
          nodes[at]->record = held;
          break;
        }
        nodes[at]->record = nodes[from]->record;
        at = from;
      }
    }
  }
  sorted_ = true;
  LabelCursorFirst();
}

void SortLabelList(Screen& screen, LabelList& labels) {
  MessageBox(screen, "Sorting YAPPLBL.SYS records");
  labels.SortByPath();
  screen.CloseWindow();
}

LabelNode* FindLabel(LabelList& labels, std::string_view dir_path, std::string_view name) {
  LabelNode* node = labels.cursor();
  if (node == nullptr) return nullptr;
  std::string target;
  target.reserve(dir_path.size() + name.size());
  target.append(dir_path).append(name);
  if (ComparePaths(target, PathOf(node)) <= 0) {
    while (node->previous != nullptr && ComparePaths(target, PathOf(node)) < 0) {
      node = node->previous;
    }
  } else {
    while (node->next != nullptr && ComparePaths(target, PathOf(node)) > 0) node = node->next;
  }
  labels.set_cursor(node);
  return ComparePaths(target, PathOf(node)) == 0 ? node : nullptr;
}

}  // namespace vorrand
