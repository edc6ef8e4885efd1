#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "dos/child_process.h"
#include "support/env_setting.h"
#include "support/temp_tree.h"

namespace vorrand {
namespace {

namespace fs = std::filesystem;
using test::TempTree;

class FindProgramOnPathTest : public testing::Test {
 protected:
  FindProgramOnPathTest() {
    Program("bin/7plus", fs::perms::owner_all);
    Program("other/7plus", fs::perms::owner_all);
    Program("plain/7plus", fs::perms::owner_read | fs::perms::owner_write);
    tree_.MakeDir("dir/7plus");
    Program("7plus", fs::perms::owner_all);  // in the working directory
    fs::current_path(tree_.root());
  }
  ~FindProgramOnPathTest() override {
    std::error_code error;
    fs::current_path(start_, error);
  }

  void Program(const std::string& relative, fs::perms perms) {
    tree_.Write(relative, "#!/bin/sh\n");
    fs::permissions(tree_.Path(relative), perms);
  }

  // An earlier test of the same process may have left it in a directory
  // that is gone since; then the root is where it goes back to.
  static fs::path StartDirectory() {
    std::error_code error;
    fs::path start = fs::current_path(error);
    return error ? fs::path("/") : start;
  }

  fs::path start_ = StartDirectory();
  TempTree tree_;
  test::EnvSetting path_{"PATH", nullptr};
};

TEST_F(FindProgramOnPathTest, TakesTheFirstAbsoluteDirectoryHoldingAnExecutableFile) {
  const std::string bin = tree_.Path("bin");
  const std::string other = tree_.Path("other");
  const std::string plain = tree_.Path("plain");
  const std::string dir = tree_.Path("dir");
  const struct {
    std::string path;
    std::optional<std::string> found;
  } cases[] = {
      {bin + ":" + other, bin + "/7plus"},
      {other + ":" + bin, other + "/7plus"},
      {bin + "/", bin + "/7plus"},
      {plain + ":" + dir + ":" + other, other + "/7plus"},  // not executable, a directory
      // Empty and relative entries mean the working directory to a shell:
      // never searched, though it holds a 7plus.
      {":" + bin, bin + "/7plus"},
      {".:bin:" + other, other + "/7plus"},
      {"", std::nullopt},
      {".", std::nullopt},
      {plain + ":" + dir, std::nullopt},
      {tree_.Path("missing"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    path_.Set(c.path.c_str());
    EXPECT_EQ(FindProgramOnPath("7plus"), c.found);
  }
}

TEST_F(FindProgramOnPathTest, FindsOnlyAPlainProgramName) {
  path_.Set((tree_.root() + ":" + tree_.Path("bin")).c_str());
  EXPECT_EQ(FindProgramOnPath("bin/7plus"), std::nullopt);
  EXPECT_EQ(FindProgramOnPath(""), std::nullopt);
  path_.Set(nullptr);
  EXPECT_EQ(FindProgramOnPath("7plus"), std::nullopt);
}

}  // namespace
}  // namespace vorrand
