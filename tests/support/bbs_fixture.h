#pragma once
// A small FBB 5.15 BBS in a temporary tree for whole-program runs (see
// bbs_tree.h for what it shares with the LinFBB one): drive C is the tree, the FBB directory C:\FBB
// with its INIT.SRV, the label directory C:\FBB\SYSTEM\ (YAPPLBL.SYS), the file area C:\FILES\ and
// the mail-import file C:\FBB\MAIL\MAIL.IN.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/bbs_tree.h"
#include "support/pty_terminal.h"
#include "support/temp_tree.h"

namespace vorrand::test {

// The 29 value lines of an INIT.SRV, indexed from 1; lines not given are
// plausible values.
struct InitValues {
  std::string version = "FBB5.15 - Configuration file";
  std::string callsign = "F6XYZ.FRPA.FRA.EU";
  std::string label_dir = "C:\\FBB\\SYSTEM\\";
  std::string file_area = "C:\\FILES\\";
  std::string mail_import = "C:\\FBB\\MAIL\\MAIL.IN";
};

// INIT.SRV text with CR LF line ends: the version line, a comment, then the
// 29 value lines.
std::string InitSrvText(const InitValues& values);

class BbsFixture : public BbsTree {
 public:
  // Writes INIT.SRV from `values` and makes the directories; writes an empty
  // YAPPLBL.SYS unless `label_file` is given.
  explicit BbsFixture(const InitValues& values = {}, std::string_view label_file = "");

  // The host path of a DOS path on drive C ("C:\FILES\A.ZIP").
  std::string HostOf(std::string_view dos_path) const;
  // Writes a file by DOS path.
  void WriteFile(std::string_view dos_path, std::string_view bytes) const;
  std::string ReadFile(std::string_view dos_path) const;

 protected:
  // FBB=C:\FBB and VORRAND_DRIVES mapping C to the tree.
  std::vector<std::string> BbsEnv() const override;
};

// A BBS whose C:\FILES\A.ZIP and B.ZIP are labelled "Alpha" and "Beta".
std::unique_ptr<BbsFixture> TwoLabelledFiles();

// F10, then Y when the save question comes up (a run with nothing to save
// ends at once); the exit status.
int QuitSavingIfAsked(PtyTerminal& vt);

// The names in the label directory C:\FBB\SYSTEM\ that begin with the name of
// YAPPLBL.SYS's recovery files, in name order.
std::vector<std::string> RecoveryNames(const BbsFixture& bbs);

}  // namespace vorrand::test
