#include "labels/label_list.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <tuple>
#include <type_traits>
#include <vector>

#include "dos/side_by_side.h"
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

// A record's place in the sort: 20 Path bytes from some depth (zeros past
// the end of the text) and the record's position in the list, which orders
// records of equal paths as exchanging neighbours leaves them, held as three
// numbers that order as the bytes and then the position do: two of 8 bytes,
// and the last 4 bytes above the position. Keys are made for one run of
// records at a time (kRunRecords), so they add little to a large list.
constexpr std::size_t kKeyBytes = 20;
struct SortKey {
  std::array<std::uint64_t, 3> words;

  std::uint32_t index() const { return static_cast<std::uint32_t>(words[2]); }
  // Whether the Path bytes held are those `other` holds.
  bool SameBytes(const SortKey& other) const {
    return words[0] == other.words[0] && words[1] == other.words[1] &&
           (words[2] >> 32) == (other.words[2] >> 32);
  }
  // Whether the Path bytes held come before those `other` holds.
  bool BytesBefore(const SortKey& other) const {
    if (words[0] != other.words[0]) return words[0] < other.words[0];
    if (words[1] != other.words[1]) return words[1] < other.words[1];
    return (words[2] >> 32) < (other.words[2] >> 32);
  }
};

static_assert(sizeof(SortKey) == 24);

// The `count` (at most 8) Path bytes of `record` at `at` as a number that
// orders as they do, for a Path text of `length` bytes.
std::uint64_t WordAt(const LabelRecord& record, std::size_t length, std::size_t at,
                     std::size_t count) {
  std::uint64_t word = 0;
  if (count == 8 && at + 8 <= length) {
    std::memcpy(&word, record.path.data() + at, 8);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
  }
  for (std::size_t b = at; b < at + count; ++b) {
    word = word << 8 | (b < length ? static_cast<unsigned char>(record.path[b]) : 0u);
  }
  return word;
}

// Loads into `key` the 20 Path bytes of `record` from `depth` on, for a
// Path text of `length` bytes, and the position `index`.
void LoadKey(SortKey& key, const LabelRecord& record, std::size_t length, std::size_t depth,
             std::uint32_t index) {
  key.words[0] = WordAt(record, length, depth, 8);
  key.words[1] = WordAt(record, length, depth + 8, 8);
  key.words[2] = WordAt(record, length, depth + 16, 4) << 32 | index;
}

void LoadKey(SortKey& key, const LabelRecord& record, std::size_t depth) {
  LoadKey(key, record, FieldView(record.path).size(), depth, key.index());
}

// Sorts `keys` by the Path bytes from `depth` on, then by position: by the
// 20 bytes held in the keys, and within each run of keys whose 20 bytes are
// equal, by the next 20 loaded into them. Only the records whose paths
// share a beginning are visited again, and only for as far as they do.
template <typename Nodes>
void SortKeysFrom(std::span<SortKey> keys, const Nodes& nodes, std::size_t depth) {
  std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
    for (std::size_t w = 0; w < a.words.size(); ++w) {
      if (a.words[w] != b.words[w]) return a.words[w] < b.words[w];
    }
    return false;
  });
  const std::size_t next_depth = depth + kKeyBytes;
  if (next_depth >= kPathFieldSize) return;
  for (std::size_t run = 0; run < keys.size();) {
    std::size_t end = run + 1;
    while (end < keys.size() && keys[end].SameBytes(keys[run])) ++end;
    if (end - run > 1) {
      const std::span<SortKey> equal = keys.subspan(run, end - run);
      for (SortKey& key : equal) LoadKey(key, nodes[key.index()]->record, next_depth);
      SortKeysFrom(equal, nodes, next_depth);
    }
    run = end;
  }
}

// The nodes of a list by their place in it: where the list holds every
// node of its pool in the order the pool made them (as a loaded list does),
// the pool finds them; else a table of them is kept.
class NodesByPlace {
 public:
  explicit NodesByPlace(const LabelNodePool& pool) : pool_(pool) {}
  // Notes the node at the next place, in list order.
  void Add(LabelNode* node) {
    if (in_pool_order_ && (count_ >= pool_.made() || node != pool_.At(count_))) {
      in_pool_order_ = false;
      table_.reserve(pool_.live());
      for (std::size_t i = 0; i < count_; ++i) table_.push_back(pool_.At(i));
    }
    if (!in_pool_order_) table_.push_back(node);
    ++count_;
  }
  std::size_t size() const { return count_; }
  LabelNode* operator[](std::size_t place) const {
    return in_pool_order_ ? pool_.At(place) : table_[place];
  }

 private:
  const LabelNodePool& pool_;
  bool in_pool_order_ = true;
  std::size_t count_ = 0;
  std::vector<LabelNode*> table_;
};

// Records sorted by keys at a time: the runs that the merge then joins.
constexpr std::size_t kRunRecords = std::size_t{1} << 14;

// The number of bytes `a` and `b` begin with alike, at most `limit`.
std::size_t SharedLength(std::string_view a, std::string_view b, std::size_t limit) {
  limit = std::min({limit, a.size(), b.size()});
  std::size_t length = 0;
  while (length < limit && a[length] == b[length]) ++length;
  return length;
}

// Asks the memory for the record of `node`, ahead of need.
void PrefetchRecord(const LabelNode* node) {
  const char* bytes = reinterpret_cast<const char*>(&node->record);
  for (std::size_t at = 0; at < sizeof(LabelRecord); at += 64) __builtin_prefetch(bytes + at, 1);
  __builtin_prefetch(bytes + sizeof(LabelRecord) - 1, 1);
}

// Moves the records of the places from `base` on so that place base + k
// receives the record that stood at base + source[k]: along the cycles of
// that exchange, each record is copied once. `source` is used up (each
// entry becomes its own place).
//
// A walk along one cycle waits for each record before it knows the next, so
// several walks go at once, each from a start of its own, taking a step in
// turn and asking for what its next step reads; a large list's records lie
// far apart in memory, and the walks wait for them together. A walk holds
// its start's record aside, marks the start in `source`, and ends where it
// reaches another walk's start, whose held record fills its last place.
template <typename Nodes>
void MoveRecords(const Nodes& nodes, std::size_t base, std::span<std::uint32_t> source) {
  // Places stay below 2^31: that many records would be a label file of
  // 256 GiB.
  constexpr std::uint32_t kStartMark = std::uint32_t{1} << 31;
  constexpr unsigned kWalks = 16;
  struct Walk {
    std::uint32_t place;  // the place the walk fills next, taken already
    std::uint32_t from;   // the place whose record that is
  };
  const auto record = [&nodes, base](std::size_t place) -> LabelRecord& {
    return nodes[base + place]->record;
  };
  const auto ask = [&nodes, base, &source](std::uint32_t place) {
    __builtin_prefetch(&source[place], 1);
    PrefetchRecord(nodes[base + place]);
  };
  // A walk ends only where another began (perhaps itself), so no more
  // records are held aside than walks are going: one slot each.
  std::array<LabelRecord, kWalks> held;
  std::array<unsigned, kWalks> free_slots;
  unsigned free_count = kWalks;
  for (unsigned slot = 0; slot < kWalks; ++slot) free_slots[slot] = slot;
  std::size_t scan = 0;
  // Begins a walk at the next place not in its place yet and taken by no
  // walk; false when there is none.
  const auto begin = [&](Walk& walk) {
    while (scan < source.size() && (source[scan] == scan || (source[scan] & kStartMark) != 0)) {
      ++scan;
    }
    if (scan == source.size()) return false;
    const unsigned slot = free_slots[--free_count];
    walk.place = static_cast<std::uint32_t>(scan);
    walk.from = source[scan];
    source[scan] = kStartMark | slot;
    held[slot] = record(scan);
    ask(walk.from);
    return true;
  };
  std::array<Walk, kWalks> walks;
  unsigned going = 0;
  while (going < kWalks && begin(walks[going])) ++going;
  while (going > 0) {
    for (unsigned w = 0; w < going;) {
      Walk& walk = walks[w];
      const std::uint32_t next = source[walk.from];
      if ((next & kStartMark) != 0) {
        // `from` began a walk: its record is held aside.
        const unsigned slot = next & ~kStartMark;
        record(walk.place) = held[slot];
        free_slots[free_count++] = slot;
        source[walk.from] = walk.from;
        if (!begin(walk)) {
          walk = walks[--going];
          continue;
        }
      } else {
        source[walk.from] = walk.from;
        record(walk.place) = record(walk.from);
        walk.place = walk.from;
        walk.from = next;
        ask(next);
      }
      ++w;
    }
  }
}

// Places of one run still to merge: from `begin` up to `end`.
struct PlaceRange {
  std::uint32_t begin;
  std::uint32_t end;
};

// Merges `ranges`, each in order: order[k] becomes the place of the record
// that comes k-th, records of equal paths in the order of their places
// (`order` holds as many as the ranges do). The ranges' first records wait
// in a heap, each with 24 Path bytes from `shared` on (the bytes all paths
// begin with take no part).
template <typename Nodes>
void MergeRanges(const Nodes& nodes, std::size_t shared, std::span<const PlaceRange> ranges,
                 std::span<std::uint32_t> order) {
  struct Head {
    std::array<std::uint64_t, 3> words;
    std::uint32_t length;  // of the Path text
    std::uint32_t place;
    std::uint32_t end;  // of its range
  };
  const auto load = [&nodes, shared](Head& head) {
    const LabelRecord& record = nodes[head.place]->record;
    const std::size_t length = FieldView(record.path).size();
    head.length = static_cast<std::uint32_t>(length);
    for (std::size_t w = 0; w < head.words.size(); ++w) {
      head.words[w] = WordAt(record, length, shared + 8 * w, 8);
    }
  };
  // Equal words of paths that end within them are equal paths.
  const std::size_t held_bytes = shared + 8 * std::tuple_size_v<decltype(Head::words)>;
  const auto before = [&nodes, held_bytes](const Head& a, const Head& b) {
    for (std::size_t w = 0; w < a.words.size(); ++w) {
      if (a.words[w] != b.words[w]) return a.words[w] < b.words[w];
    }
    if (a.length > held_bytes || b.length > held_bytes) {
      const int compared = ComparePathFields(nodes[a.place]->record, nodes[b.place]->record);
      if (compared != 0) return compared < 0;
    }
    return a.place < b.place;
  };
  std::vector<Head> heap;
  for (const PlaceRange& range : ranges) {
    if (range.begin == range.end) continue;
    Head& head = heap.emplace_back();
    head.place = range.begin;
    head.end = range.end;
    load(head);
  }
  const auto sift_down = [&heap, &before](std::size_t at) {
    for (;;) {
      std::size_t least = at;
      for (const std::size_t child : {2 * at + 1, 2 * at + 2}) {
        if (child < heap.size() && before(heap[child], heap[least])) least = child;
      }
      if (least == at) return;
      std::swap(heap[at], heap[least]);
      at = least;
    }
  };
  for (std::size_t at = heap.size() / 2; at-- > 0;) sift_down(at);
  for (std::uint32_t& next : order) {
    Head& top = heap.front();
    next = top.place;
    if (++top.place < top.end) {
      if (top.place + 2 < top.end) PrefetchRecord(nodes[top.place + 2]);
      load(top);
    } else {
      top = heap.back();
      heap.pop_back();
    }
    if (!heap.empty()) sift_down(0);
  }
}

// The order of the whole list from its runs of kRunRecords places, each
// already in order, as MergeRanges gives it. The order is cut into parts
// at a few records sampled from the runs, each part the records from one
// cut up to the next, found in every run by halving it; the parts are
// merged side by side, each into its own stretch of `order`.
template <typename Nodes>
void MergeRuns(const Nodes& nodes, std::size_t shared, std::span<std::uint32_t> order,
               unsigned most_threads) {
  const std::size_t count = order.size();
  std::vector<PlaceRange> runs;
  for (std::size_t run = 0; run < count; run += kRunRecords) {
    runs.push_back({static_cast<std::uint32_t>(run),
                    static_cast<std::uint32_t>(std::min(count, run + kRunRecords))});
  }
  // The order of the records at two places: by path, then by place.
  const auto before = [&nodes](std::uint32_t a, std::uint32_t b) {
    const int compared = ComparePathFields(nodes[a]->record, nodes[b]->record);
    return compared != 0 ? compared < 0 : a < b;
  };
  // A few parts for each thread, so that a thread done early takes another.
  const unsigned threads = SideBySideThreads(runs.size(), most_threads);
  const std::size_t parts = threads == 1 ? 1 : 4 * std::size_t{threads};
  constexpr std::size_t kSamplesPerRun = 16;
  std::vector<std::uint32_t> samples;
  for (const PlaceRange& run : runs) {
    for (std::size_t k = 0; k < kSamplesPerRun; ++k) {
      samples.push_back(
          static_cast<std::uint32_t>(run.begin + (run.end - run.begin) * k / kSamplesPerRun));
    }
  }
  std::sort(samples.begin(), samples.end(), before);
  // cuts[p * runs + r]: where part p begins in run r (part `parts` is the end).
  std::vector<std::uint32_t> cuts((parts + 1) * runs.size());
  for (std::size_t r = 0; r < runs.size(); ++r) {
    cuts[r] = runs[r].begin;
    cuts[parts * runs.size() + r] = runs[r].end;
  }
  for (std::size_t p = 1; p < parts; ++p) {
    const std::uint32_t cut = samples[samples.size() * p / parts];
    for (std::size_t r = 0; r < runs.size(); ++r) {
      std::uint32_t low = cuts[(p - 1) * runs.size() + r], high = runs[r].end;
      while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        if (before(middle, cut)) {
          low = middle + 1;
        } else {
          high = middle;
        }
      }
      cuts[p * runs.size() + r] = low;
    }
  }
  std::vector<std::size_t> starts(parts + 1, 0);
  for (std::size_t p = 0; p < parts; ++p) {
    starts[p + 1] = starts[p];
    for (std::size_t r = 0; r < runs.size(); ++r) {
      starts[p + 1] += cuts[(p + 1) * runs.size() + r] - cuts[p * runs.size() + r];
    }
  }
  RunSideBySide(parts, most_threads, [&](std::size_t p, unsigned) {
    std::vector<PlaceRange> ranges(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
      ranges[r] = {cuts[p * runs.size() + r], cuts[(p + 1) * runs.size() + r]};
    }
    MergeRanges(nodes, shared, std::span<const PlaceRange>(ranges),
                order.subspan(starts[p], starts[p + 1] - starts[p]));
  });
}

}  // namespace

// Nodes per block: as many as fill a block of a little less than 1 MiB, so
// that a million records take a few hundred allocations and the memory
// allocator's own bytes (and the rounding of a large allocation up to whole
// pages) take no noticeable share. A short list touches only the pages its
// nodes lie on.
constexpr std::size_t kNodesPerBlock = ((std::size_t{1} << 20) - 4096) / sizeof(LabelNode);
// Blocks go without running the destructors of their nodes.
static_assert(std::is_trivially_destructible_v<LabelNode>);

LabelNode* LabelNodePool::New(const LabelRecord& record) {
  ++live_;
  if (LabelNode* node = released_; node != nullptr) {
    released_ = node->next;
    node->next = nullptr;
    node->previous = nullptr;
    node->record = record;
    return node;
  }
  if (blocks_.empty() || used_in_last_ == kNodesPerBlock) {
    blocks_.emplace_back(
        static_cast<LabelNode*>(::operator new(kNodesPerBlock * sizeof(LabelNode))));
    used_in_last_ = 0;
  }
  return ::new (blocks_.back().get() + used_in_last_++) LabelNode{nullptr, nullptr, record};
}

std::size_t LabelNodePool::made() const {
  return blocks_.empty() ? 0 : (blocks_.size() - 1) * kNodesPerBlock + used_in_last_;
}

LabelNode* LabelNodePool::At(std::size_t index) const {
  return blocks_[index / kNodesPerBlock].get() + index % kNodesPerBlock;
}

void LabelNodePool::Release(LabelNode* node) {
  --live_;
  node->previous = nullptr;
  node->next = released_;
  released_ = node;
}

void LabelNodePool::ReleaseAll() {
  blocks_.clear();
  used_in_last_ = 0;
  live_ = 0;
  released_ = nullptr;
}

LabelList::~LabelList() { FreeLabelList(); }

LabelNode* LabelList::First() const { return first_; }

std::size_t LabelList::Count() const {
  std::size_t count = 0;
  for (const LabelNode* node = First(); node != nullptr; node = node->next) ++count;
  return count;
}

void LabelList::LabelCursorFirst() {
  if (cursor_ != nullptr) cursor_ = first_;
}

void LabelList::LabelCursorLast() {
  if (cursor_ != nullptr) cursor_ = last_;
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
  // Only a new path gives the record another place among its equals.
  change.occurrence_after = kind == LabelChange::Kind::kSetPath ? OccurrenceOf(node) : occurrence;
  change.record = node->record;
  journal_.push_back(std::move(change));
}

LabelNode* LabelList::Insert(LabelNode* before, const LabelRecord& record) {
  LabelNode* node = pool_.New(record);
  codec_->Made(node->record);
  if (cursor_ == nullptr) {
    cursor_ = node;
    first_ = last_ = node;
  } else if (before == nullptr) {
    last_->next = node;
    node->previous = last_;
    last_ = node;
  } else {
    node->previous = before->previous;
    node->next = before;
    if (before->previous != nullptr) before->previous->next = node;
    before->previous = node;
    if (before == first_) first_ = node;
  }
  if (sorted_ && !InOrder(node)) sorted_ = false;
  const int occurrence = OccurrenceOf(node);
  Journal(LabelChange::Kind::kCreate, node, PathOf(node), occurrence);
  return node;
}

LabelNode* LabelList::InsertInPathOrder(const LabelRecord& record) {
  if (cursor_ == nullptr || !sorted_) return Insert(nullptr, record);
  // The walk goes from the cursor to the last node whose Path is not
  // greater; the new node goes after it, or first when there is none.
  const std::string_view path = FieldView(record.path);
  LabelNode* node = cursor_;
  if (ComparePaths(PathOf(node), path) <= 0) {
    while (node->next != nullptr && ComparePaths(PathOf(node->next), path) <= 0) node = node->next;
    return Insert(node->next, record);
  }
  while (node->previous != nullptr && ComparePaths(PathOf(node->previous), path) > 0) {
    node = node->previous;
  }
  return Insert(node, record);
}

void LabelList::Remove(LabelNode* node) {
  const std::string path(PathOf(node));
  Journal(LabelChange::Kind::kRemove, node, path, OccurrenceOf(node));
  if (node->previous != nullptr) node->previous->next = node->next;
  if (node->next != nullptr) node->next->previous = node->previous;
  if (node == first_) first_ = node->next;
  if (node == last_) last_ = node->previous;
  cursor_ = node->previous != nullptr ? node->previous : node->next;
  pool_.Release(node);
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
  codec_->Moved(node->record);
  if (sorted_ && !InOrder(node)) sorted_ = false;
  Journal(LabelChange::Kind::kSetPath, node, old_path, occurrence);
}

void LabelList::SetStamp(LabelNode* node, TimeStamp stamp) {
  const int occurrence = OccurrenceOf(node);
  node->record.stamp = stamp;
  codec_->Touched(node->record);
  Journal(LabelChange::Kind::kSetStamp, node, PathOf(node), occurrence);
}

void LabelList::SetFile(const RecordCodec& codec, std::string_view name) {
  codec_ = codec.ForNewList();
  file_name_ = std::string(name);
}

void LabelList::AppendLoaded(const LabelRecord& record) {
  LabelNode* node = pool_.New(record);
  if (cursor_ != nullptr) {
    last_->next = node;
    node->previous = last_;
    if (sorted_ && ComparePathFields(last_->record, record) > 0) sorted_ = false;
  } else {
    first_ = node;
  }
  last_ = node;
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
    pool_.Release(node);
    node = next;
  }
  if (last != nullptr) last->next = nullptr;
  cursor_ = last;
  last_ = last;
  if (last == nullptr) first_ = nullptr;
  for (; index < records.size(); ++index) AppendLoaded(records[index]);
  sorted_ = true;
  for (LabelNode* p = First(); p != nullptr && p->next != nullptr && sorted_; p = p->next) {
    sorted_ = ComparePathFields(p->record, p->next->record) <= 0;
  }
  LabelCursorLast();
}

void LabelList::FreeLabelList() {
  // Every node of the list is the pool's.
  pool_.ReleaseAll();
  cursor_ = nullptr;
  first_ = last_ = nullptr;
  sorted_ = true;
}

void LabelList::SortByPath() {
  // One walk collects the nodes, sees whether they are in order already and
  // finds the beginning that all paths share, which no key needs to hold.
  NodesByPlace nodes(pool_);
  bool in_order = true;
  const LabelNode* previous = nullptr;
  std::string_view first_path;
  std::size_t shared = 0;
  for (LabelNode* node = First(); node != nullptr; node = node->next) {
    nodes.Add(node);
    const std::string_view path = PathOf(node);
    if (previous == nullptr) {
      first_path = path;
      shared = path.size();
    } else {
      shared = SharedLength(first_path, path, shared);
      if (in_order) in_order = ComparePathFields(previous->record, node->record) <= 0;
    }
    previous = node;
  }
  if (!in_order) {
    // The list is sorted in runs of a few tens of thousands of records, each
    // by keys and among its own nodes, and the runs are merged into the order
    // of the whole, which the records then take in one pass. Only the runs'
    // keys and a number a record are needed besides the nodes: a large
    // list sorts in little more memory than its nodes take.
    const std::size_t count = nodes.size();
    const std::size_t runs = (count + kRunRecords - 1) / kRunRecords;
    // Runs are sorted side by side, each thread with keys of its own.
    constexpr unsigned kMostThreads = 8;
    struct Room {
      std::vector<SortKey> keys;
      std::vector<std::uint32_t> source;
    };
    // Made here, so that the threads allocate nothing.
    std::vector<Room> rooms(SideBySideThreads(runs, kMostThreads));
    for (Room& room : rooms) {
      room.keys.reserve(std::min(count, kRunRecords));
      room.source.reserve(std::min(count, kRunRecords));
    }
    RunSideBySide(runs, kMostThreads, [&](std::size_t part, unsigned worker) {
      const std::size_t run = part * kRunRecords;
      const std::size_t end = std::min(count, run + kRunRecords);
      std::vector<SortKey>& keys = rooms[worker].keys;
      std::vector<std::uint32_t>& source = rooms[worker].source;
      keys.clear();
      for (std::size_t place = run; place < end; ++place) {
        const LabelRecord& record = nodes[place]->record;
        LoadKey(keys.emplace_back(), record, FieldView(record.path).size(), shared,
                static_cast<std::uint32_t>(place));
      }
      SortKeysFrom(std::span<SortKey>(keys), nodes, shared);
      source.resize(end - run);
      for (std::size_t k = 0; k < source.size(); ++k) {
        source[k] = static_cast<std::uint32_t>(keys[k].index() - run);
      }
      MoveRecords(nodes, run, source);
    });
    rooms = std::vector<Room>();
    std::vector<std::uint32_t> source;
    if (count > kRunRecords) {
      source.resize(count);
      MergeRuns(nodes, shared, source, kMostThreads);
      MoveRecords(nodes, 0, source);
    }
  }
  sorted_ = true;
  LabelCursorFirst();
}

void SortLabelList(Screen& screen, LabelList& labels) {
  MessageBox(screen, "Sorting " + labels.file_name() + " records");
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
