/*
 * Builds a small BBS in a temporary tree and gives tests access to it by DOS path. The constructor
 * writes the configuration, makes the directories and then the label file; the path helpers turn
 * names on drive C into host paths below the tree's root. The free functions prepare a labelled
 * BBS, end a terminal run and list recovery files.
 */
#include "support/bbs_fixture.h"

#include <algorithm>
#include <filesystem>

#include "support/label_records.h"

namespace vorrand::test {

std::string InitSrvText(const InitValues& values) {
  std::map<int, std::string> lines = {{1, values.callsign},
                                      {2, "1"},
                                      {3, "F6XYZ"},
                                      {4, "0"},
                                      {5, values.label_dir},
                                      {6, "C:\\FBB\\MAIL\\"},
                                      {7, "C:\\FBB\\BIN\\"},
                                      {8, "C:\\FBB\\DOC\\"},
                                      {9, values.file_area},
                                      {10, "1"},
                                      {11, "30"},
                                      {12, "C:\\FBB\\WP\\"},
                                      {13, "0"},
                                      {14, values.mail_import},
                                      {15, "C:\\FBB\\MAIL\\MAIL.OUT"}};
  std::string text = values.version + "\r\n# Configuration of the test BBS\r\n";
  for (int line = 1; line <= 29; ++line) {
    if (line == 10) text += "#\r\n# The rest is the BBS's own\r\n";
    const auto it = lines.find(line);
    text += (it == lines.end() ? std::to_string(line * 10) : it->second) + "\r\n";
  }
  return text;
}

BbsFixture::BbsFixture(const InitValues& values, std::string_view label_file)
    : BbsTree("FBB/SYSTEM/YAPPLBL.SYS") {
  tree().Write("FBB/INIT.SRV", InitSrvText(values));
  tree().MakeDir("FBB/SYSTEM");
  tree().MakeDir("FBB/MAIL");
  tree().MakeDir("FILES");
  WriteLabelFile(label_file);
}

std::string BbsFixture::HostOf(std::string_view dos_path) const {
  // "C:\FILES\A.ZIP" becomes "FILES/A.ZIP": the drive goes, backslashes turn, and leading slashes
  // are dropped so that the rest is relative to the root.
  std::string rest(dos_path.substr(dos_path.size() >= 2 && dos_path[1] == ':' ? 2 : 0));
  std::replace(rest.begin(), rest.end(), '\\', '/');
  while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
  return tree().Path(rest);
}

void BbsFixture::WriteFile(std::string_view dos_path, std::string_view bytes) const {
  // Takes the root and the slash after it off again, as the tree's Write wants a relative path.
  std::string relative = HostOf(dos_path).substr(tree().root().size() + 1);
  tree().Write(relative, bytes);
}

std::string BbsFixture::ReadFile(std::string_view dos_path) const {
  return tree().Read(HostOf(dos_path).substr(tree().root().size() + 1));
}

std::vector<std::string> BbsFixture::BbsEnv() const {
  return {"FBB=C:\\FBB", "VORRAND_DRIVES=C=" + tree().root()};
}

std::unique_ptr<BbsFixture> TwoLabelledFiles() {
  auto bbs =
      std::make_unique<BbsFixture>(InitValues{}, RecordBytes("C:\\FILES\\A.ZIP", "Alpha") +
                                                     RecordBytes("C:\\FILES\\B.ZIP", "Beta"));
  bbs->WriteFile("C:\\FILES\\A.ZIP", "A");
  bbs->WriteFile("C:\\FILES\\B.ZIP", "B");
  return bbs;
}

int QuitSavingIfAsked(PtyTerminal& vt) {
  // The screen is searched only if the program became ready again, so y is not sent to a run that
  // has ended.
  vt.SendKeys({"F10"});
  // Ready again: the question is up; else the run has ended.
  if (vt.WaitUntilReady() && vt.ScreenText().find("Data has been updated") != std::string::npos) {
    vt.SendKeys({"y"});
  }
  return vt.WaitForExit();
}

std::vector<std::string> RecoveryNames(const BbsFixture& bbs) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(bbs.tree().Path("FBB/SYSTEM"))) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("YAPPLBL.SYS.vorrand-recovery")) names.push_back(name);
  }
  // directory_iterator gives no fixed order; sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vorrand::test
