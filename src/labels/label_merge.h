#pragma once
// Replaying this run's label changes on a label file that another program
// (the BBS) wrote while the run went on.

#include <vector>

#include "labels/label_file.h"
#include "labels/label_list.h"
#include "labels/record_codec.h"

namespace vorrand {

// `current` (the records of the file as it is now) sorted by their Path
// texts (bytes after the zero take no part), stably, as SortLabelList sorts,
// with each change of `journal` applied in order. A change names its record
// by the text of its path (the bytes up to the zero) and its occurrence
// among the records of that text, counted in the sorted records as it goes:
// - kCreate inserts its record at that occurrence (after the last record of
//   its path when there are fewer);
// - kSetLabel and kSetStamp change only that field of the record named
//   (kSetStamp also the file's own fields a touch sets, through `codec`);
// - kSetPath moves the record named to its new path (and the own fields a
//   move sets, through `codec`), at occurrence_after;
// - kRemove removes the record named.
// Where the codec lets one file have several records (LinFBB), a change
// other than kCreate names the file instead, by its path: kSetLabel and
// kSetStamp change every record of the path, kSetPath moves them all (from
// occurrence_after on, in their order) and kRemove removes them all, so that
// a file's records the other program added meanwhile follow the run's
// change of the file, as they would have in the run.
// A change whose record the other program removed meanwhile is dropped. The
// records no change names stay as they are, Reserved included, and so do
// the bytes after the zero of a Path that no kSetPath replaces.
// The records of `current` and `journal` are those of `codec`, the codec of
// the list they belong to, which keeps the own fields the merge makes.
std::vector<LabelRecord> MergeJournal(std::vector<LabelRecord> current,
                                      const std::vector<LabelChange>& journal, RecordCodec& codec);

}  // namespace vorrand
