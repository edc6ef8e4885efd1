#pragma once
// What the two test BBSs share (BbsFixture for FBB 5.15, LinFbbFixture for
// LinFBB): a temporary tree that holds the whole installation, its label
// file, and runs of vorrand in a pseudo-terminal with the environment that
// names the BBS. Each kind lays out its own tree and names its own
// variables.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty_terminal.h"
#include "support/temp_tree.h"

namespace vorrand::test {

class BbsTree {
 public:
  virtual ~BbsTree() = default;
  BbsTree(const BbsTree&) = delete;
  BbsTree& operator=(const BbsTree&) = delete;

  TempTree& tree() { return tree_; }
  const TempTree& tree() const { return tree_; }

  // The label file: its host path, and its bytes written or read whole.
  std::string LabelFilePath() const;
  void WriteLabelFile(std::string_view bytes) const;
  std::string ReadLabelFile() const;

  // The environment for a run: the variables that name this BBS, plus
  // `extra` ("NAME=value"; "NAME=" removes NAME), which come after them and
  // so override them.
  std::vector<std::string> Env(const std::vector<std::string>& extra = {}) const;
  // Starts vorrand in a pseudo-terminal with Env(extra_env), in the tree's
  // root unless `options` names a working directory.
  std::unique_ptr<PtyTerminal> Start(const std::vector<std::string>& extra_env = {},
                                     PtyOptions options = {}) const;

 protected:
  // A BBS whose label file is `label_file`, a path relative to the tree's
  // root.
  explicit BbsTree(std::string label_file) : label_file_(std::move(label_file)) {}

  // The variables that make vorrand serve this BBS.
  virtual std::vector<std::string> BbsEnv() const = 0;

 private:
  TempTree tree_;
  std::string label_file_;
};

}  // namespace vorrand::test
