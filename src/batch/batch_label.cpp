// vorrand label: one file's label read, set or deleted in the label file,
// saved as at F10 Y.

#include <cstdio>
#include <string>
#include <vector>

#include "batch/batch_bbs.h"
#include "batch/batch_commands.h"
#include "batch/file_records.h"
#include "dos/cp437.h"
#include "labels/label_list.h"
#include "util/calendar.h"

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

  LabelList labels;
  LoadLabelFile(screen, *bbs.dos, bbs.bbs.label_file, labels);
  SortLabelList(screen, labels);
  std::vector<LabelNode*> records = RecordsOfFile(labels, path);

  if (args.remove) {
    if (records.empty()) return 1;
    for (LabelNode* node : records) labels.Remove(node);
    return SaveBatchLabels(screen, bbs, labels);
  }
  if (!args.text) {
    const LabelNode* shown = ShownRecordOf(records);
    if (shown == nullptr) return 1;
    const std::string line = PlainText(FieldText(shown->record.label)) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  SetLabelOfFile(labels, path, *args.text, NowStamp());
  return SaveBatchLabels(screen, bbs, labels);
}

}  // namespace vorrand
