#include "labels/label_save_check.h"

#include <string>

#include "util/boxes.h"

namespace vorrand {

ReplaceProblem PrepareLabelSave(Screen& screen, const HostFilePath& label_file,
                                std::string_view name) {
  // Nothing can be done about a left-over that cannot be removed; the check
  // below names what stands in the way of saving.
  (void)Dos::RemoveLeftOverReplacements(label_file);
  const ReplaceProblem problem = Dos::CheckReplace(label_file);
  const std::string shown(name);
  switch (problem) {
    case ReplaceProblem::kReadOnly:
      ErrorBox(screen, shown + " is read-only - changes cannot be saved - Press any key");
      break;
    case ReplaceProblem::kDirectoryNotWritable:
      ErrorBox(screen, shown + " cannot be saved: its directory is not writable - Press any key");
      break;
    case ReplaceProblem::kOwnerOnly:
      ErrorBox(screen, shown + " cannot be saved: only its owner may replace it - Press any key");
      break;
    case ReplaceProblem::kNone:
      break;
  }
  return problem;
}

}  // namespace vorrand
