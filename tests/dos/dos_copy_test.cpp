// The DOS layer's file copy, its move by rename and the listings it keeps
// for a command that makes many files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "dos/dos.h"
#include "support/small_disk.h"
#include "support/temp_tree.h"

namespace vorrand {
namespace {

using test::SmallDisk;
using test::TempTree;

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13 + i / 4093) % 251);
  return bytes;
}

// Writes `pieces` at their offsets into a new file of `size` bytes at
// `path`, the rest left as holes.
void WriteSparse(const std::string& path, std::int64_t size,
                 const std::vector<std::pair<std::int64_t, std::string>>& pieces) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  for (const auto& [at, bytes] : pieces) {
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
  }
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

// The bytes `path` takes on the disk.
std::int64_t DiskBytes(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_blocks) * 512 : -1;
}

class DosCopyTest : public testing::Test {
 protected:
  DosCopyTest() : dos_({DriveMapping{'C', tree_.root()}}) {}
  TempTree tree_;
  Dos dos_;
};

TEST_F(DosCopyTest, CopyFromWritesTheRestOfTheSourceFromItsPosition) {
  const std::string bytes = Pattern(3 * 1024 * 1024 + 17);  // more than one block
  tree_.Write("SOURCE.DAT", "line one\r\n" + bytes);
  for (const bool after_line : {false, true}) {
    SCOPED_TRACE(after_line ? "after ReadLine" : "after Read");
    DosResult<DosFile> source = dos_.Open("C:\\SOURCE.DAT", false);
    ASSERT_TRUE(source.ok());
    if (after_line) {
      // ReadLine reads ahead: the bytes it holds are copied first.
      const auto line = source.value.ReadLine();
      ASSERT_TRUE(line.ok());
      EXPECT_EQ(line.value, "line one");
    } else {
      char skipped[10];
      const DosResult<std::size_t> got = source.value.Read(skipped);
      ASSERT_TRUE(got.ok());
      ASSERT_EQ(got.value, sizeof skipped);
    }
    DosResult<DosFile> target = dos_.Create("C:\\TARGET.DAT");
    ASSERT_TRUE(target.ok());
    ASSERT_EQ(target.value.Write("head:"), DosError::kNone);
    EXPECT_EQ(target.value.CopyFrom(source.value), DosError::kNone);
    ASSERT_EQ(target.value.Close(), DosError::kNone);
    EXPECT_EQ(tree_.Read("TARGET.DAT"), "head:" + bytes);
  }
}

TEST_F(DosCopyTest, CopyFromOntoAFullDiskIsDiskFullAndFailsTheReplacement) {
  tree_.MakeDir("FULL");
  SmallDisk disk;
  if (!disk.Mount(tree_.Path("FULL"), 16)) GTEST_SKIP() << disk.problem();
  tree_.Write("BIG.DAT", Pattern(100'000));
  tree_.Write("FULL/OLD.DAT", "old");
  DosResult<DosFile> source = dos_.Open("C:\\BIG.DAT", false);
  ASSERT_TRUE(source.ok());
  DosResult<DosReplacement> replacement = dos_.BeginReplace("C:\\FULL\\OLD.DAT");
  ASSERT_TRUE(replacement.ok());
  EXPECT_EQ(replacement.value.file().CopyFrom(source.value), DosError::kDiskFull);
  EXPECT_NE(replacement.value.Commit(), DosError::kNone);
  EXPECT_EQ(tree_.Read("FULL/OLD.DAT"), "old");
}

TEST_F(DosCopyTest, CopyFromKeepsTheHolesOfASparseFile) {
  constexpr std::int64_t kSize = std::int64_t{32} << 20;
  const std::string head = "line one\r\n" + Pattern(5'000);
  const std::string middle = Pattern(300'000);
  const std::string tail = Pattern(777);
  const std::string source_path = tree_.Path("SPARSE.DAT");
  // Data at the start, in the middle and at the very end; holes between.
  WriteSparse(source_path, kSize,
              {{0, head}, {std::int64_t{16} << 20, middle}, {kSize - 777, tail}});
  if (DiskBytes(source_path) >= kSize / 2) GTEST_SKIP() << "this file system keeps no holes";
  // And a file that ends in a hole.
  const std::string open_end_path = tree_.Path("OPENEND.DAT");
  WriteSparse(open_end_path, kSize, {{12'345, middle}});

  struct Case {
    const char* source;
    bool after_line;  // the source's first line read before the copy
    const char* target_head;
  };
  for (const Case& c : {Case{"C:\\SPARSE.DAT", false, ""}, Case{"C:\\SPARSE.DAT", true, "head:"},
                        Case{"C:\\OPENEND.DAT", false, ""}}) {
    SCOPED_TRACE(std::string(c.source) + (c.after_line ? " after ReadLine" : ""));
    DosResult<DosFile> source = dos_.Open(c.source, false);
    ASSERT_TRUE(source.ok());
    if (c.after_line) {
      ASSERT_TRUE(source.value.ReadLine().ok());
    }
    DosResult<DosFile> target = dos_.Create("C:\\TARGET.DAT");
    ASSERT_TRUE(target.ok());
    ASSERT_EQ(target.value.Write(c.target_head), DosError::kNone);
    EXPECT_EQ(target.value.CopyFrom(source.value), DosError::kNone);
    // Both positions stand past the copy.
    EXPECT_EQ(source.value.Position().value, kSize);
    EXPECT_EQ(target.value.Position().value, target.value.Size().value);
    ASSERT_EQ(target.value.Close(), DosError::kNone);

    std::string expected = tree_.Read(std::string(c.source).substr(3));
    if (c.after_line) expected.erase(0, 10);
    expected.insert(0, c.target_head);
    EXPECT_TRUE(tree_.Read("TARGET.DAT") == expected);
    EXPECT_LT(DiskBytes(tree_.Path("TARGET.DAT")), std::int64_t{4} << 20);
  }
}

TEST_F(DosCopyTest, CopyFromOfASparseFileOntoAFullDiskIsDiskFull) {
  tree_.MakeDir("FULL");
  SmallDisk disk;
  if (!disk.Mount(tree_.Path("FULL"), 64)) GTEST_SKIP() << disk.problem();
  // Holes of a gigabyte fit; the data of 100 KB does not.
  const std::string source_path = tree_.Path("SPARSE.DAT");
  WriteSparse(source_path, std::int64_t{1} << 30, {{std::int64_t{1} << 29, Pattern(100'000)}});
  DosResult<DosFile> source = dos_.Open("C:\\SPARSE.DAT", false);
  ASSERT_TRUE(source.ok());
  DosResult<DosReplacement> replacement = dos_.BeginReplace("C:\\FULL\\NEW.DAT");
  ASSERT_TRUE(replacement.ok());
  EXPECT_EQ(replacement.value.file().CopyFrom(source.value), DosError::kDiskFull);
  EXPECT_NE(replacement.value.Commit(), DosError::kNone);
  EXPECT_FALSE(tree_.Exists("FULL/NEW.DAT"));
}

TEST_F(DosCopyTest, MoveFileRenamesOnlyAPlainFileToANewName) {
  tree_.Write("FILES/keps.zip", "keps");
  tree_.Write("FILES/ro.dat", "read-only");
  std::filesystem::permissions(tree_.Path("FILES/ro.dat"), std::filesystem::perms::owner_read);
  tree_.Write("UP/TAKEN.DAT", "taken");
  tree_.Write("FILES/TAKEN.DAT", "mine");

  EXPECT_EQ(dos_.MoveFile("C:\\FILES\\KEPS.ZIP", "C:\\UP\\KEPS.ZIP"), DosError::kNone);
  EXPECT_EQ(tree_.Read("UP/keps.zip"), "keps");
  EXPECT_FALSE(tree_.Exists("FILES/keps.zip"));
  // Nothing changes where a copy and an erase must do the work.
  EXPECT_EQ(dos_.MoveFile("C:\\FILES\\TAKEN.DAT", "C:\\UP\\TAKEN.DAT"), DosError::kFileExists);
  EXPECT_EQ(dos_.MoveFile("C:\\FILES\\RO.DAT", "C:\\UP\\RO.DAT"), DosError::kAccessDenied);
  EXPECT_EQ(dos_.MoveFile("C:\\FILES\\NONE.DAT", "C:\\UP\\NONE.DAT"), DosError::kFileNotFound);
  EXPECT_EQ(dos_.MoveFile("C:\\FILES\\TAKEN.DAT", "C:\\UP\\*.DAT"), DosError::kPathNotFound);
  EXPECT_EQ(tree_.Read("UP/TAKEN.DAT"), "taken");
  EXPECT_EQ(tree_.Read("FILES/TAKEN.DAT"), "mine");
  EXPECT_TRUE(tree_.Exists("FILES/ro.dat"));
}

TEST_F(DosCopyTest, KeptListingsSeeTheFilesMadeHereAndElsewhere) {
  tree_.MakeDir("AREA");
  for (int i = 0; i < 50; ++i) tree_.Write("AREA/f" + std::to_string(i), "");
  const DosListingScope listings(dos_);
  EXPECT_FALSE(dos_.Identity("C:\\AREA\\NEW.DAT").ok());  // lists the directory

  // Made here: found, in the spelling given.
  DosResult<DosFile> made = dos_.Create("C:\\AREA\\Made.Dat");
  ASSERT_TRUE(made.ok());
  ASSERT_EQ(made.value.Close(), DosError::kNone);
  EXPECT_TRUE(dos_.Identity("C:\\AREA\\MADE.DAT").ok());

  // Made by another program: the directory's time shows it (set apart here,
  // as a coarse clock may give both changes one time).
  std::ofstream(tree_.Path("AREA/Other.Dat")) << "x";
  std::filesystem::last_write_time(
      tree_.Path("AREA"),
      std::filesystem::last_write_time(tree_.Path("AREA")) + std::chrono::seconds(5));
  EXPECT_TRUE(dos_.Identity("C:\\AREA\\OTHER.DAT").ok());

  // Erased here: gone, also from the kept listing.
  ASSERT_EQ(dos_.Erase("C:\\AREA\\MADE.DAT"), DosError::kNone);
  EXPECT_FALSE(dos_.Identity("C:\\AREA\\MADE.DAT").ok());
  DosResult<DosFile> again = dos_.Create("C:\\AREA\\MADE.DAT");
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(tree_.Exists("AREA/MADE.DAT"));
}

}  // namespace
}  // namespace vorrand
