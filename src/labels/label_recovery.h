#pragma once
// The recovery files of a label file: the change journal of a run that ended
// with label changes unsaved (Ctrl-C, SIGHUP, SIGTERM, a save at quitting
// that failed), kept so that a later run can replay it through the merge
// onto the label file as it is then, as an editor keeps its unsaved text on
// a hang-up.
//
// Each run that keeps its changes writes a file of its own, so that runs
// ended together never replace each other's: the label file's name with
// ".vorrand-recovery-", the time it was made (nanoseconds, 19 digits) and
// "-" and the process number appended. It lies beside the label file, or,
// when that directory cannot be written, in the user's state directory
// ($XDG_STATE_HOME/vorrand, else ~/.local/state/vorrand), or, last, in
// $TMPDIR (else /tmp) below "vorrand-" and the user number, named in both
// after the label file's whole host path (Dos::InStateDirectory).
//
// The file: the line "VORRAND RECOVERY 3"; the line "label-file ", the byte
// count of the label file's host path, a blank and that path; the line
// "changes " and their count; the line "fields none" or, for a journal whose
// records carry fields of the label file's own (yapplbl.dat's,
// record_codec.h), "fields own"; then each change in journal order as its
// kind (1 byte), occurrence and occurrence_after (4 bytes each, least
// significant first), the length of its path (1 byte, at most 80), the path
// and the 128 bytes of its record as YAPPLBL.SYS holds them, with "fields
// own" followed by one byte: 0 for a record without them, else 1 and their
// 128 bytes as the codec puts them (RecordCodec::PutOwnFields). Last the end
// mark: "end ", the CRC-32 of every byte before it in 8 lower-case
// hexadecimal digits, and a line end.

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

// What a recovery file holds: the label file its changes belong to, by host
// path, and the changes.
struct RecoveryContent {
  HostFilePath label_file;
  std::vector<LabelChange> journal;
};

// The bytes of the recovery file of `content`, whose records are those of
// `codec`, and back, the own fields read given to `codec` (a codec without
// own fields passes them over): nullopt when `bytes` are not a whole such
// file (a wrong first line or header line, a cut change, an unknown kind, a
// path longer than 80 bytes, a marker of own fields other than 0 or 1, a
// count other than the changes there,
// no end mark, bytes after it, a checksum that does not match), or when a
// label it sets could not have been typed (a control byte: 1 to 31 or 127
// before its end).
std::string EncodeRecoveryFile(const RecoveryContent& content, const RecordCodec& codec);
std::optional<RecoveryContent> DecodeRecoveryFile(std::string_view bytes, RecordCodec& codec);

// What WriteRecoveryFile did: the file written, nullopt when no place could
// hold it (or the journal is empty: nothing to keep); and every file tried,
// in the order tried.
struct RecoveryWrite {
  std::optional<HostFilePath> kept;
  std::vector<HostFilePath> tried;
};

// Writes `journal` (records of `codec`) as this run's recovery file of
// `label_file`: beside it,
// else in the state directory, else in the temporary directory, each place
// written whole or not at all; a second call in one run replaces the
// first's file. Shows nothing, so that it serves after the terminal has
// gone.
RecoveryWrite WriteRecoveryFile(Dos& dos, const HostFilePath& label_file,
                                const std::vector<LabelChange>& journal, const RecordCodec& codec);

// Removes `files` (the recovery files OfferRecovery applied).
void RemoveRecoveryFiles(Dos& dos, const std::vector<HostFilePath>& files);

// At start-up, with `labels` just loaded from `label_file` and sorted, and
// before the first edit: offers the recovery files of `label_file` in the
// three places, oldest first, each with AskYesNo "Apply N label change(s)
// of an earlier run to NAME ? [Y/N]: " (NAME the label file's name as
// `labels` gives it). Y replays its journal (read with the list's codec)
// through MergeJournal onto the list, which takes the journal on after
// those already taken (so that a save merges them again if the BBS writes
// meanwhile), and appends the file to `applied` at once, so that a run that
// ends at the next question keeps it in step; the file stays until the run
// ends well, so that a run killed before its save loses nothing. N removes
// it. Nothing is written to the label file. Never applied, each
// with an ErrorBox that names it:
// - a file that cannot be read: "Cannot read the recovery file FILE", and
//   it stays;
// - a damaged file (DecodeRecoveryFile fails): renamed with ".damaged"
//   appended, "Damaged recovery file set aside: FILE";
// - the file of another label file (one that is not the same host file):
//   renamed with ".other-label-file" appended, "Recovery file of another
//   label file set aside: FILE".
void OfferRecovery(Screen& screen, Dos& dos, const HostFilePath& label_file, LabelList& labels,
                   std::vector<HostFilePath>& applied);

}  // namespace vorrand
