#pragma once
// The labels of one file, changed as the file is: every command that labels,
// deletes, copies, moves or touches a file changes its records through these
// functions, so that the browser's commands and any other front end keep the
// same rules.
//
// A label file whose codec lets one file have several records
// (RecordCodec::FileMayHaveSeveralRecords: LinFBB, whose own commands write
// a record in each of their spellings) gives a file every record whose Path
// is the file's path; they stand together in the list, which keeps the
// records of a path next to each other. Shown is the most recently dated of
// them (RecordCodec::DateOf; the last in list order among equal dates); an
// edit, a delete, a move and a touch act on them all. YAPPLBL.SYS gives a file
// the one record the browser links it to, which alone is changed.
//
// Each change goes through LabelList's methods, which journal it record by
// record.

#include <string_view>
#include <vector>

#include "labels/label_list.h"
#include "util/calendar.h"

namespace vorrand {

// The records of the file that `node` (one of them) names, in list order:
// `node` and its neighbours of equal Path where the codec lets a file have
// several, else `node` alone.
std::vector<LabelNode*> RecordsOfFile(const LabelList& labels, LabelNode* node);

// The record that stands for the file dir_path + name, the one shown: of
// the records FindLabel finds there the most recently dated where a file
// may have several, else FindLabel's. The cursor is left as FindLabel leaves
// it, so that a sweep through a directory's names goes on from there.
// nullptr when the file has no record.
LabelNode* FindLabelOfFile(LabelList& labels, std::string_view dir_path, std::string_view name);

// Labels the unlabelled file `path` (a full DOS path, shorter than the Path
// field) with `text`: one new record at its place in path order, the stamp
// the present time and the codec's fields of a record made. The new node;
// the cursor stays where the walk to its place stopped.
LabelNode* AddLabelOfFile(LabelList& labels, std::string_view path, std::string_view text);

// Sets the text of every record of `node`'s file to `text`. Where a file may
// have several records and none of them is one that the BBS's file server
// lists (RecordCodec::ListedByFileServer), a record is added for it with the
// text, so that LinFBB's LIST shows the label as its YI does. The record to
// show from now on.
LabelNode* SetLabelOfFile(LabelList& labels, LabelNode* node, std::string_view text);

// Removes every record of `node`'s file.
void RemoveLabelsOfFile(LabelList& labels, LabelNode* node);

// Gives every record of `node`'s file the Path `new_path`: the file moved
// there (the codec respells what names the file, RecordCodec::Moved). The
// records keep their place in the list until it is sorted.
void MoveLabelsOfFile(LabelList& labels, LabelNode* node, std::string_view new_path);

// Sets the stamp of every record of `node`'s file to `stamp`: a touch (the
// codec dates them too, RecordCodec::Touched).
void TouchLabelsOfFile(LabelList& labels, LabelNode* node, TimeStamp stamp);

// The record of a copy of `source`'s file at `new_path`: one new record with
// the 40 label bytes of `source` (the record shown) as they are, a new stamp
// and the codec's fields of a record made, where sorting the list with it
// appended at the end would put it (LabelList::InsertInPathOrder). The new
// node, which becomes the cursor.
LabelNode* AddCopiedLabel(LabelList& labels, const LabelNode& source, std::string_view new_path);

}  // namespace vorrand
