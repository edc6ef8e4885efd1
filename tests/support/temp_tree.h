#pragma once
// A temporary directory tree for one test: files written into it by relative
// host path, removed with everything in it when the tree goes.

#include <string>
#include <string_view>

namespace vorrand::test {

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The absolute host path of the tree's root (no trailing slash).
  const std::string& root() const { return root_; }
  // root() + "/" + relative.
  std::string Path(std::string_view relative) const;
  // Writes `bytes` to the file at `relative`, making its directories.
  void Write(std::string_view relative, std::string_view bytes) const;
  // Makes the directory `relative` and its parents.
  void MakeDir(std::string_view relative) const;
  // The bytes of the file at `relative`; empty when it does not exist.
  std::string Read(std::string_view relative) const;
  bool Exists(std::string_view relative) const;

 private:
  std::string root_;
};

}  // namespace vorrand::test
