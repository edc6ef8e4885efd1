#pragma once
// The label list: the records of YAPPLBL.SYS in memory as a doubly linked
// chain of nodes with one shared cursor, in ascending order of path once
// sorted. It may be empty (an empty label file, or every labelled file
// deleted); the cursor is then none.
//
// Every change goes through the methods below, which also keep a journal of
// the changes made since loading, so that a save can merge them into a label
// file that another program changed meanwhile.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "labels/label_file.h"
#include "platform/dos.h"
#include "platform/screen.h"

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
  LabelNode* Insert(LabelNode* before, const LabelRecord& record);
  // Unlinks and releases `node`. The cursor moves to its previous node if it
  // has one, else to its next node (none when the list becomes empty).
  // Journals kRemove.
  void Remove(LabelNode* node);
  // Change one field of a node's record (through SetFieldText for texts).
  void SetLabel(LabelNode* node, std::string_view text);
  void SetLabelBytes(LabelNode* node, const std::array<char, 40>& bytes);
  void SetPath(LabelNode* node, std::string_view path);
  void SetStamp(LabelNode* node, TimeStamp stamp);

  // Appends a node at the end without journalling and makes it the cursor
  // node: used while loading (cheap when the cursor is on the last node).
  void AppendLoaded(const LabelRecord& record);
  // Releases every node from the last to the first; the cursor becomes none.
  // The journal stays.
  void FreeLabelList();

  // Puts the records in ascending order of their 80 Path bytes, stably, by
  // moving records between the nodes; the nodes and links stay. The cursor
  // ends on the first node. SortLabelList is this under its notice.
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
  LoadedFileFacts& loaded() { return loaded_; }
  const LoadedFileFacts& loaded() const { return loaded_; }

 private:
  int OccurrenceOf(const LabelNode* node) const;
  // Whether `node` stands in path order with its neighbours.
  static bool InOrder(const LabelNode* node);
  void Journal(LabelChange::Kind kind, const LabelNode* node, std::string_view path,
               int occurrence);
  LabelNode* First() const;
  LabelNode* cursor_ = nullptr;
  bool sorted_ = true;
  std::vector<LabelChange> journal_;
  LoadedFileFacts loaded_;
};

// Builds `labels` from label_dir + "YAPPLBL.SYS" (label_dir ends with a
// backslash), in the file's order, with a new journal; labels.loaded() then
// holds the file's size, time and hash. The file cannot be opened for reading
// and writing: ErrorBox "Could not open YAPPLBL.SYS - Press any key to exit",
// a line end, status 1. A length that is not a multiple of 128: run-time
// error 100 before a record is taken (nothing is written); a failing read:
// run-time error with its DOS code. A 0-byte file gives an empty list. The
// cursor ends on the first node.
void LoadLabelFile(Screen& screen, Dos& dos, std::string_view label_dir, LabelList& labels);

// Sorts by Path under the notice "Sorting YAPPLBL.SYS records": exactly the
// result of repeated neighbour-exchange passes (stable; records move between
// nodes, nodes and links stay), in O(n log n), one pass when already sorted.
// The cursor ends on the first node.
void SortLabelList(Screen& screen, LabelList& labels);

// The node whose Path equals dir_path + name, walking from the cursor
// (backward while the target is less, forward while it is greater) and
// leaving the cursor where the walk stopped; nullptr when there is none.
LabelNode* FindLabel(LabelList& labels, std::string_view dir_path, std::string_view name);

// How a save ended.
enum class SaveResult : std::uint8_t {
  kSaved,
  kMerged,        // the file had changed on disk; this run's changes were merged in
  kCannotCreate,  // "Could not open YAPPLBL.SYS - Press any key to exit" shown
  kWriteFailed,   // "Could not write YAPPLBL.SYS - Press any key to exit" shown
};

// Writes the list to label_dir + "YAPPLBL.SYS" atomically: a new file in the
// label directory, forced to the disk, given the old file's permission bits
// and renamed over the old one, so that the old file stays whole until the
// new one is. An empty list gives a 0-byte file. The cursor is left on the
// last node. *failure (when given) gets the DOS error of a failed save and
// kNone otherwise.
// - The new file cannot be created (a read-only label file, a wrong
//   directory): ErrorBox "Could not open YAPPLBL.SYS - Press any key to
//   exit", nothing written, kCannotCreate.
// - A write fails (a full disk): the new file is removed, the old one stays,
//   ErrorBox "Could not write YAPPLBL.SYS - Press any key to exit",
//   kWriteFailed.
// - The file on disk is no longer the one loaded (another program wrote it):
//   the journal is replayed on the file as it is now, so that the records the
//   other program added or changed and this run did not touch stay; the
//   result is saved sorted as above, the notice "YAPPLBL.SYS was changed by
//   another program - changes merged" shows for 1,200 ms, kMerged. A file
//   removed meanwhile is written anew from the list (kSaved).
// - The file is looked at once more just before the rename; when the other
//   program wrote it while the new file was being written, the new file is
//   dropped and the journal replayed on the file as it is then, up to 8
//   rounds in all. A file still changing after them is left as it is:
//   the "Could not write" ErrorBox, kWriteFailed with kAccessDenied.
// After kSaved and kMerged, the list holds what the file holds (after a
// merge its nodes hold other records: links to them are made again before
// use), labels.loaded() describes the file and the journal is empty.
[[nodiscard]] SaveResult SaveLabelFile(Screen& screen, Dos& dos, std::string_view label_dir,
                                       LabelList& labels, DosError* failure = nullptr);

// Points of a save round at which tests may act, as another program would.
enum class SaveStage : std::uint8_t {
  kWriting,          // the new file is created and about to be written
  kBeforeReplacing,  // it is written; the last look at the old file follows
  kDone,             // it has replaced the old file, or has been dropped
};
using SaveHook = std::function<void(SaveStage stage, int round)>;
// For tests: `hook` is called at each stage of every save round (an empty
// function: none, as in the program).
void SetSaveHook(SaveHook hook);

}  // namespace vorrand
