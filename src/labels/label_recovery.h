#pragma once
// The recovery file of a label file: the change journal of a run that ended
// with label changes unsaved (SIGHUP, SIGTERM, a save at quitting that
// failed), kept so that the next run can replay it through the merge onto
// the label file as it is then, as an editor keeps its unsaved text on a
// hang-up.
//
// It lies beside the label file, named as the label file with
// ".vorrand-recovery" appended, or, when that directory cannot be written,
// in the user's state directory ($XDG_STATE_HOME/vorrand, else
// ~/.local/state/vorrand) named after the label file's whole host path
// (Dos::InStateDirectory). At most one of the two is kept: writing one
// removes the other, so that no change is ever offered twice.
//
// The file: the line "VORRAND RECOVERY 1", then each change in journal order
// as its kind (1 byte), occurrence and occurrence_after (4 bytes each, least
// significant first), the length of its path (1 byte, at most 80), the path
// and the 128 bytes of its record as YAPPLBL.SYS holds them. A journal whose
// records carry fields of the label file's own (yapplbl.dat's, record_codec.h)
// has the line "VORRAND RECOVERY 2" instead, and after each record one byte:
// 0 for a record without them, else 1 and their 128 bytes as the codec puts
// them (RecordCodec::PutOwnFields).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "dos/file_ref.h"
#include "labels/label_list.h"
#include "labels/record_codec.h"
#include "screen/screen.h"

namespace vorrand {

inline constexpr char kRecoverySuffix[] = ".vorrand-recovery";

// The bytes of the file for `journal`, whose records are those of `codec`,
// and back, the own fields read given to `codec` (a codec without own fields
// passes them over): nullopt when `bytes` are not such a file (a wrong first
// line, a cut change, an unknown kind, a path longer than 80 bytes, a marker
// of own fields other than 0 or 1).
std::string EncodeJournal(const std::vector<LabelChange>& journal, const RecordCodec& codec);
std::optional<std::vector<LabelChange>> DecodeJournal(std::string_view bytes, RecordCodec& codec);

// Writes `journal` (records of `codec`) as the recovery file of `label_file`,
// beside it or else in the state directory, each place written whole or not
// at all; the place written, nullopt when neither could be (or the journal
// is empty: nothing to keep). Shows nothing, so that it serves after the
// terminal has gone.
std::optional<HostFilePath> WriteRecoveryFile(Dos& dos, const HostFilePath& label_file,
                                              const std::vector<LabelChange>& journal,
                                              const RecordCodec& codec);

// Removes the recovery files of `label_file` in both places.
void RemoveRecoveryFiles(Dos& dos, const HostFilePath& label_file);

// What OfferRecovery did.
enum class RecoveryOffer : std::uint8_t {
  kNone,        // no recovery file
  kApplied,     // Y: the changes are in the list and its journal
  kDiscarded,   // N: the recovery file is removed
  kUnreadable,  // the file could not be read; it is left where it is
};

// At start-up, with `labels` just loaded from `label_file` and sorted, and
// before the first edit: when a recovery file of `label_file` exists (beside
// it first), asks with AskYesNo "Apply the unsaved label changes of an
// earlier run ? [Y/N]: ". Y replays its journal (read with the list's codec)
// through MergeJournal onto the list, which takes the journal as its own (so that a save merges it
// again if the BBS writes meanwhile); the file stays until the run ends
// well, so that a run killed before its save loses nothing. N removes it.
// Nothing is written to the label file. A file that cannot be read: ErrorBox
// "The unsaved label changes of an earlier run cannot be read - Press any
// key", and it stays.
RecoveryOffer OfferRecovery(Screen& screen, Dos& dos, const HostFilePath& label_file,
                            LabelList& labels);

}  // namespace vorrand
