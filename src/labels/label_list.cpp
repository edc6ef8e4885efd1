#include "labels/label_list.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "util/boxes.h"
#include "util/text.h"

namespace vorrand {

namespace {

std::string_view PathOf(const LabelNode* node) { return FieldView(node->record.path); }

// The order of the sort: all 80 bytes of Path as unsigned values. The zero
// padding makes this the order of the texts themselves.
int ComparePathFields(const LabelRecord& a, const LabelRecord& b) {
  return std::memcmp(a.path.data(), b.path.data(), kPathFieldSize);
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
  std::vector<LabelNode*> nodes;
  for (LabelNode* node = First(); node != nullptr; node = node->next) nodes.push_back(node);
  const std::size_t count = nodes.size();

  bool in_order = true;
  for (std::size_t i = 1; i < count && in_order; ++i) {
    in_order = ComparePathFields(nodes[i - 1]->record, nodes[i]->record) <= 0;
  }
  if (!in_order) {
    // Paths of one file area share a long beginning; the 8 bytes after the
    // part common to all of them decide most comparisons without touching
    // the records, which keeps the sort within the cache.
    const char* first_path = nodes[0]->record.path.data();
    std::size_t common = kPathFieldSize;
    for (const LabelNode* node : nodes) {
      const char* path = node->record.path.data();
      std::size_t same = 0;
      while (same < common && path[same] == first_path[same]) ++same;
      common = same;
    }
    struct SortKey {
      std::uint64_t key;
      std::uint32_t index;
    };
    std::vector<SortKey> keys(count);
    for (std::size_t i = 0; i < count; ++i) {
      const char* path = nodes[i]->record.path.data();
      std::uint64_t key = 0;
      for (std::size_t b = 0; b < 8; ++b) {
        const std::size_t at = common + b;
        key = key << 8 | (at < kPathFieldSize ? static_cast<unsigned char>(path[at]) : 0u);
      }
      keys[i] = SortKey{key, static_cast<std::uint32_t>(i)};
    }
    const std::size_t rest_from = std::min(common + 8, kPathFieldSize);
    // Ties of the whole path go by the original position, which gives the
    // stable order of exchanging neighbours.
    std::sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
      if (a.key != b.key) return a.key < b.key;
      const int order =
          std::memcmp(nodes[a.index]->record.path.data() + rest_from,
                      nodes[b.index]->record.path.data() + rest_from, kPathFieldSize - rest_from);
      if (order != 0) return order < 0;
      return a.index < b.index;
    });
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
