#pragma once
// The label list: the records of the label file in memory as a doubly
// linked chain of nodes with one shared cursor, in ascending order of path
// once sorted. It may be empty (an empty label file, or every labelled file
// deleted); the cursor is then none.
//
// Every change goes through the methods below, which also keep a journal of
// the changes made since loading, so that a save can merge them into a label
// file that another program changed meanwhile. The list owns the codec of
// its file (record_codec.h), which keeps the file's own fields of its
// records and of its journal's, and lets them go with the list.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "labels/label_file.h"
#include "labels/record_codec.h"
#include "screen/screen.h"

namespace vorrand {

struct LabelNode {
  LabelNode* next = nullptr;
  LabelNode* previous = nullptr;
  LabelRecord record;
};

// One change of the list, as the journal keeps it. `path` and `occurrence`
// (0-based among the records of equal path, in list order) name the record
// the change applies to, as they were just before the change; for kCreate
// they name the place the new record takes. `occurrence_after` is the
// record's occurrence among the records of its path after the change (the
// same as `occurrence` except for kSetPath).
struct LabelChange {
  enum class Kind : std::uint8_t { kCreate, kSetLabel, kRemove, kSetPath, kSetStamp };
  Kind kind = Kind::kCreate;
  std::string path;
  int occurrence = 0;
  int occurrence_after = 0;
  LabelRecord record;  // the record after the change (the removed one for kRemove)
};

// What the label file held when it was loaded.
struct LoadedFileFacts {
  bool existed = false;
  FileFacts facts;
  std::uint64_t hash = 0;  // of the file's bytes
};

// Where the nodes of one list live: blocks of many nodes, so that loading a
// large label file takes a few allocations and its nodes lie in list order,
// and a list of nodes given back for reuse.
class LabelNodePool {
 public:
  LabelNode* New(const LabelRecord& record);
  void Release(LabelNode* node);
  // Releases every node at once: no node of the pool may be used after.
  void ReleaseAll();
  // The number of nodes in use.
  std::size_t live() const { return live_; }
  // The number of nodes made in the blocks so far, and the `index`-th of
  // them (index below made()), in the order they were first handed out.
  std::size_t made() const;
  LabelNode* At(std::size_t index) const;

 private:
  // A block's memory is taken raw and each node is made in it when first
  // handed out, so that a node's bytes are written once, not zeroed first.
  struct FreeBlock {
    void operator()(LabelNode* nodes) const { ::operator delete(nodes); }
  };
  std::vector<std::unique_ptr<LabelNode, FreeBlock>> blocks_;
  std::size_t used_in_last_ = 0;
  std::size_t live_ = 0;
  LabelNode* released_ = nullptr;  // chained through next
};

class LabelList {
 public:
  LabelList() = default;
  ~LabelList();
  LabelList(const LabelList&) = delete;
  LabelList& operator=(const LabelList&) = delete;

  bool empty() const { return cursor_ == nullptr; }
  LabelNode* cursor() const { return cursor_; }
  void set_cursor(LabelNode* node) { cursor_ = node; }
  // Number of nodes (walks the list).
  std::size_t Count() const;

  // Moves the cursor to the first / last node; nothing on an empty list.
  void LabelCursorFirst();
  void LabelCursorLast();

  // Links a new node holding `record` before `before` (nullptr: after the last
  // node, or as the only node of an empty list). The cursor does not move,
  // except that an empty list's cursor becomes the new node. Journals kCreate.
  // The codec gives the record the file's own fields of a record made when
  // it has none (RecordCodec::Made).
  LabelNode* Insert(LabelNode* before, const LabelRecord& record);
  // Insert at the place where a stable sort by Path puts a record appended
  // at the end: after every record whose Path is not greater than its own,
  // found by walking from the cursor, so that a sorted list stays sorted.
  // A list not known to be sorted takes it at the end. The cursor does not
  // move (an empty list's becomes the new node). Journals kCreate.
  LabelNode* InsertInPathOrder(const LabelRecord& record);
  // Unlinks and releases `node`. The cursor moves to its previous node if it
  // has one, else to its next node (none when the list becomes empty).
  // Journals kRemove.
  void Remove(LabelNode* node);
  // Change one field of a node's record (through SetFieldText for texts).
  void SetLabel(LabelNode* node, std::string_view text);
  void SetLabelBytes(LabelNode* node, const std::array<char, 40>& bytes);
  // The codec alters the file's own fields as a move (RecordCodec::Moved)
  // and a touch (RecordCodec::Touched) leave them.
  void SetPath(LabelNode* node, std::string_view path);
  void SetStamp(LabelNode* node, TimeStamp stamp);

  // The label file the list belongs to: the list takes a codec of its own
  // made from `codec` (RecordCodec::ForNewList), which holds the file's own
  // fields of its records, and `name` for its messages. Until told, a list
  // is of YAPPLBL.SYS (Fbb515Codec).
  void SetFile(const RecordCodec& codec, std::string_view name);
  RecordCodec& codec() { return *codec_; }
  const RecordCodec& codec() const { return *codec_; }
  const std::string& file_name() const { return file_name_; }

  // Appends a node at the end without journalling and makes it the cursor
  // node: used while loading (cheap when the cursor is on the last node).
  void AppendLoaded(const LabelRecord& record);
  // Releases every node; the cursor becomes none.
  // The journal stays.
  void FreeLabelList();

  // Puts the records in ascending order of their Path texts (bytes after the
  // ending zero take no part), stably, by moving records between the nodes;
  // the nodes and links stay. The cursor ends on the first node. SortLabelList is this under its
  // notice.
  void SortByPath();
  // True when the records are known to be in that order.
  bool sorted() const { return sorted_; }

  // Makes the list hold `records` in this order, reusing its nodes from the
  // first (adding or releasing nodes at the end), without journalling; the
  // cursor ends on the last node. Used when the list becomes what a merge
  // wrote.
  void ReplaceAllRecords(const std::vector<LabelRecord>& records);

  const std::vector<LabelChange>& journal() const { return journal_; }
  // Forgets the changes journalled so far: the file on disk holds them.
  void ClearJournal() { journal_.clear(); }
  // Takes `journal` as the changes made since loading: those of an earlier
  // run that this list already holds replayed (label_recovery.h).
  void AdoptJournal(std::vector<LabelChange> journal) { journal_ = std::move(journal); }
  LoadedFileFacts& loaded() { return loaded_; }
  const LoadedFileFacts& loaded() const { return loaded_; }

 private:
  int OccurrenceOf(const LabelNode* node) const;
  // Whether `node` stands in path order with its neighbours.
  static bool InOrder(const LabelNode* node);
  void Journal(LabelChange::Kind kind, const LabelNode* node, std::string_view path,
               int occurrence);
  LabelNode* First() const;
  LabelNodePool pool_;
  LabelNode* cursor_ = nullptr;
  // The ends of the list (none when it is empty).
  LabelNode* first_ = nullptr;
  LabelNode* last_ = nullptr;
  bool sorted_ = true;
  std::vector<LabelChange> journal_;
  LoadedFileFacts loaded_;
  std::unique_ptr<RecordCodec> codec_ = std::make_unique<Fbb515Codec>();
  std::string file_name_ = kLabelFileName;
};

// Sorts by Path under the notice "Sorting YAPPLBL.SYS records": exactly the
// result of repeated neighbour-exchange passes (stable; records move between
// nodes, nodes and links stay), in O(n log n), one pass when already sorted.
// The cursor ends on the first node.
void SortLabelList(Screen& screen, LabelList& labels);

// The node whose Path equals dir_path + name, walking from the cursor
// (backward while the target is less, forward while it is greater) and
// leaving the cursor where the walk stopped; nullptr when there is none.
LabelNode* FindLabel(LabelList& labels, std::string_view dir_path, std::string_view name);

}  // namespace vorrand
