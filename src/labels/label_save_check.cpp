#include "labels/label_save_check.h"

#include <string>

#include "labels/label_file.h"
#include "util/boxes.h"

namespace vorrand {

ReplaceProblem PrepareLabelSave(Screen& screen, Dos& dos, std::string_view label_dir) {
  return PrepareLabelSave(screen, dos, Fbb515LabelFile(label_dir));
}

ReplaceProblem PrepareLabelSave(Screen& screen, Dos& dos, const LabelFileSpec& spec) {
  // Nothing can be done about a left-over that cannot be removed; the check
  // below names what stands in the way of saving.
  ReplaceProblem problem = ReplaceProblem::kNone;
  if (spec.linfbb) {
    const std::string& host = spec.host_path.path;
    const std::size_t slash = host.rfind('/');
    const HostFilePath dir{slash == 0 ? std::string("/") : host.substr(0, slash)};
    (void)Dos::RemoveLeftOverReplacements(dir);
    problem = dos.CheckReplace(spec.host_path);
  } else {
    const std::string& path = spec.dos_path;
    (void)dos.RemoveLeftOverReplacements(path.substr(0, path.size() - spec.name.size()));
    problem = dos.CheckReplace(path);
  }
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
