/*
 * Reads and writes the label file of a test BBS, puts together its environment and starts the
 * program on a pseudo-terminal.
 */
#include "support/bbs_tree.h"

namespace vorrand::test {

std::string BbsTree::LabelFilePath() const { return tree_.Path(label_file_); }

void BbsTree::WriteLabelFile(std::string_view bytes) const { tree_.Write(label_file_, bytes); }

std::string BbsTree::ReadLabelFile() const { return tree_.Read(label_file_); }

std::vector<std::string> BbsTree::Env(const std::vector<std::string>& extra) const {
  std::vector<std::string> env = BbsEnv();
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::unique_ptr<PtyTerminal> BbsTree::Start(const std::vector<std::string>& extra_env,
                                            PtyOptions options) const {
  // Replaces whatever env the caller put in options, so extra variables must come through
  // extra_env. An empty cwd becomes the tree's root.
  options.env = Env(extra_env);
  if (options.cwd.empty()) options.cwd = tree_.root();
  return std::make_unique<PtyTerminal>(VORRAND_BINARY, std::vector<std::string>{}, options);
}

}  // namespace vorrand::test
