// vorrand label: one file's label read, set or deleted in the label file,
// saved as at F10 Y.

#include <cstdio>
#include <string>
#include <vector>

#include "batch/batch_bbs.h"
#include "batch/batch_commands.h"
#include "dos/cp437.h"
#include "dos/signals_held.h"
#include "labels/file_labels.h"
#include "labels/label_list.h"

namespace vorrand {

namespace {

int SaveBatchLabels(LineScreen& screen, BatchBbs& bbs, LabelList& labels) {
  // A failed save has said why (its box's text); the label file is as it was.
  const SaveResult saved = SaveLabelFile(screen, *bbs.dos, bbs.bbs.label_file, labels);
  return saved == SaveResult::kSaved || saved == SaveResult::kMerged ? 0 : 1;
}

}  // namespace

int BatchLabel(LineScreen& screen, const LabelArgs& args) {
  BatchBbs bbs = OpenBatchBbs(screen);
  std::string problem;
  const std::optional<DosPlace> place = PlaceOnDrives(*bbs.dos, bbs.start_dir, args.file, &problem);
  if (!place) {
    screen.SayLine(problem);
    return 1;
  }
  const std::string path = place->Path();
  if (args.text && !place->exists) {
    screen.SayLine("\"" + Utf8ToCp437(args.file) + "\": no such file");
    return 1;
  }
  if (args.text && path.size() >= kPathFieldSize) {
    screen.SayLine(path + ": Path too long for " + bbs.bbs.label_file.name);
    return 1;
  }

  // A signal waits until the label file is saved or left as it was.
  const SignalsHeld held;
  LabelList labels;
  LoadLabelFile(screen, *bbs.dos, bbs.bbs.label_file, labels);
  SortLabelList(screen, labels);
  LabelNode* shown = FindLabelOfFile(labels, place->dir, place->name);

  if (args.remove) {
    if (shown == nullptr) return 1;
    // Every record of the file goes, also where the label file gives a file
    // one record at a time.
    for (; shown != nullptr; shown = FindLabelOfFile(labels, place->dir, place->name)) {
      RemoveLabelsOfFile(labels, shown);
    }
    return SaveBatchLabels(screen, bbs, labels);
  }
  if (!args.text) {
    if (shown == nullptr) return 1;
    const std::string line = PlainText(FieldText(shown->record.label)) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (shown != nullptr) {
    (void)SetLabelOfFile(labels, shown, *args.text);
  } else {
    (void)AddLabelOfFile(labels, path, *args.text);
  }
  return SaveBatchLabels(screen, bbs, labels);
}

}  // namespace vorrand
