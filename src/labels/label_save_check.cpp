#include "labels/label_save_check.h"

#include <string>

#include "labels/label_file.h"
#include "util/boxes.h"

namespace vorrand {

ReplaceProblem PrepareLabelSave(Screen& screen, Dos& dos, const LabelFileSpec& spec) {
  // Nothing can be done about a left-over that cannot be removed; the check
  // below names what stands in the way of saving.
  (void)spec.file.RemoveLeftOverReplacementsBeside(dos);
  const ReplaceProblem problem = spec.file.CheckReplace(dos);
  const std::string& name = spec.name;
  switch (problem) {
    case ReplaceProblem::kReadOnly:
      ErrorBox(screen, name + " is read-only - changes cannot be saved - Press any key");
      break;
    case ReplaceProblem::kDirectoryNotWritable:
      ErrorBox(screen, name + " cannot be saved: its directory is not writable - Press any key");
      break;
    case ReplaceProblem::kOwnerOnly:
      ErrorBox(screen, name + " cannot be saved: only its owner may replace it - Press any key");
      break;
    case ReplaceProblem::kNone:
      break;
  }
  return problem;
}

}  // namespace vorrand
