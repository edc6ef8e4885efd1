/*
 * Makes a uniquely named directory and resolves relative paths beneath it until the destructor
 * removes it.
 */
#include "support/temp_tree.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vorrand::test {

namespace fs = std::filesystem;

TempTree::TempTree() {
  std::string pattern = (fs::temp_directory_path() / "vorrand-test-XXXXXX").string();
  // mkdtemp replaces the X's in the string itself, so `pattern` then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

TempTree::~TempTree() {
  // Errors are collected here and ignored, since a destructor must not throw.
  std::error_code error;
  // Give back write permission first so that read-only fixtures go too.
  for (auto it = fs::recursive_directory_iterator(root_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // A directory is visited before it is entered, so the rights added here also let the walk go
    // down into it.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  fs::remove_all(root_, error);
}

std::string TempTree::Path(std::string_view relative) const {
  return root_ + "/" + std::string(relative);
}

void TempTree::Write(std::string_view relative, std::string_view bytes) const {
  const fs::path path = Path(relative);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TempTree::MakeDir(std::string_view relative) const { fs::create_directories(Path(relative)); }

std::string TempTree::Read(std::string_view relative) const {
  std::ifstream in(Path(relative), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool TempTree::Exists(std::string_view relative) const {
  std::error_code error;
  // Looks at the link itself, so a symlink whose target is missing still exists.
  return fs::exists(fs::symlink_status(Path(relative), error));
}

}  // namespace vorrand::test
