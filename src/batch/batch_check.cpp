// vorrand check: the labels of the file area against its files.

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "batch/batch_bbs.h"
#include "batch/batch_commands.h"
#include "dos/signals_held.h"
#include "labels/label_list.h"
#include "util/text.h"

namespace vorrand {

namespace {

// Directories nested deeper than this are not walked: a DOS path of the
// program holds at most 255 characters.
constexpr std::size_t kMaxWalkedPath = 255;

struct Finding {
  std::string kind;   // "gone", "orphan", "too-long", "duplicate"
  std::string path;   // CP437
  std::string extra;  // the label of a gone record, the count of duplicates
};

// The records of the label list by the file each names.
using RecordsByFile = std::map<std::string, std::vector<LabelNode*>>;

bool Within(std::string_view path, std::string_view dir) {
  return path.size() > dir.size() && UpperCopy(path.substr(0, dir.size())) == UpperCopy(dir);
}

// Walks `dir` (a directory value) and the directories below it, in name
// order, adding the findings of its files.
void WalkDirectory(Dos& dos, const std::string& dir, const RecordsByFile& records,
                   std::vector<Finding>& findings) {
  DosResult<std::vector<DosDirEntry>> entries = dos.FindAll(dir + "*.*", kAttrAll);
  if (!entries.ok()) return;
  std::sort(
      entries.value.begin(), entries.value.end(),
      [](const DosDirEntry& a, const DosDirEntry& b) { return ComparePaths(a.name, b.name) < 0; });
  for (const DosDirEntry& entry : entries.value) {
    if (entry.name == "." || entry.name == "..") continue;
    const std::string path = dir + entry.name;
    if ((entry.attribute & kAttrDirectory) != 0) {
      if (path.size() + 1 < kMaxWalkedPath) WalkDirectory(dos, path + "\\", records, findings);
      continue;
    }
    const auto found = records.find(path);
    if (path.size() >= kPathFieldSize) {
      findings.push_back({"too-long", path, ""});
    } else if (found == records.end()) {
      // The browser marks no entry whose name begins with "." as an orphan.
      if (entry.name[0] != '.') findings.push_back({"orphan", path, ""});
    } else if (found->second.size() > 1) {
      findings.push_back({"duplicate", path, std::to_string(found->second.size())});
    }
  }
}

void PrintFinding(const Finding& finding) {
  std::string line = finding.kind + "\t" + PlainText(finding.path);
  if (finding.kind == "gone" || finding.kind == "duplicate")
    line += "\t" + PlainText(finding.extra);
  line += "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace

int BatchCheck(LineScreen& screen, const CheckArgs& args) {
  BatchBbs bbs = OpenBatchBbs(screen);
  Dos& dos = *bbs.dos;
  const std::string area = bbs.bbs.file_area;
  std::string dir = area;
  if (args.dir) {
    std::string problem;
    const std::optional<std::string> placed =
        PlaceDirectory(dos, bbs.start_dir, *args.dir, &problem);
    if (!placed) {
      screen.SayLine(problem);
      return 2;
    }
    if (UpperCopy(*placed) != UpperCopy(area) && !Within(*placed, area)) {
      screen.SayLine(PlainText(*placed) + " is not in the file area " + area);
      return 2;
    }
    dir = *placed;
  }

  LabelList labels;
  LoadLabelFile(screen, dos, bbs.bbs.label_file, labels);
  SortLabelList(screen, labels);
  RecordsByFile records;
  std::vector<LabelNode*> gone;
  labels.LabelCursorFirst();
  for (LabelNode* node = labels.cursor(); node != nullptr; node = node->next) {
    const std::string path = FieldText(node->record.path);
    records[path].push_back(node);
    if (Within(path, dir) && dos.Identity(path).error != DosError::kNone) gone.push_back(node);
  }

  std::vector<Finding> findings;
  for (const LabelNode* node : gone) {
    findings.push_back({"gone", FieldText(node->record.path), FieldText(node->record.label)});
  }
  WalkDirectory(dos, dir, records, findings);
  std::map<std::string, int> counts;
  for (const Finding& finding : findings) {
    PrintFinding(finding);
    ++counts[finding.kind];
  }
  std::fflush(stdout);
  screen.SayLine(std::to_string(counts["gone"]) + " gone, " + std::to_string(counts["orphan"]) +
                 " orphan, " + std::to_string(counts["too-long"]) + " too-long, " +
                 std::to_string(counts["duplicate"]) + " duplicate");

  int status = findings.empty() ? 0 : 1;
  if (args.prune && !gone.empty()) {
    // A signal waits until the label file is saved or left as it was.
    const SignalsHeld held;
    for (LabelNode* node : gone) labels.Remove(node);
    const SaveResult saved = SaveLabelFile(screen, dos, bbs.bbs.label_file, labels);
    if (saved == SaveResult::kSaved || saved == SaveResult::kMerged) {
      screen.SayLine(std::to_string(gone.size()) + (gone.size() == 1 ? " record" : " records") +
                     " of gone files removed");
    } else {
      status = 1;
    }
  }
  return status;
}

}  // namespace vorrand
