// FileRef: one file named by DOS path or by host path, reached through the
// same calls; real files in a temporary tree.

#include "dos/file_ref.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_tree.h"

namespace vorrand {
namespace {

TEST(FileRefTest, WithExtensionReplacesTheLastComponentsExtensionOnly) {
  const struct {
    FileRef file;
    std::string extension, shown;
  } cases[] = {
      {FileRef::OnDrives("C:\\FBB\\MAIL.IN"), ".LCK", "C:\\FBB\\MAIL.LCK"},
      {FileRef::OnDrives("C:\\FBB\\IMPORT"), ".LCK", "C:\\FBB\\IMPORT.LCK"},
      {FileRef::OnDrives("C:\\FBB.D\\IMPORT"), ".LCK", "C:\\FBB.D\\IMPORT.LCK"},
      {FileRef::OnDrives("C:/FBB.D/IMPORT"), ".LCK", "C:/FBB.D/IMPORT.LCK"},
      {FileRef::OnDrives("C:MAIL.IN"), ".LCK", "C:MAIL.LCK"},
      {FileRef::OnHost(HostFilePath{"/var/mail/Mail.In"}), ".lck", "/var/mail/Mail.lck"},
      {FileRef::OnHost(HostFilePath{"/var/mail.d/import"}), ".lck", "/var/mail.d/import.lck"},
      // A backslash is a byte of a host name, not a separator.
      {FileRef::OnHost(HostFilePath{"/var/a.b\\import"}), ".lck", "/var/a.lck"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.Shown());
    EXPECT_EQ(c.file.WithExtension(c.extension).Shown(), c.shown);
  }
}

TEST(FileRefTest, ADosPathIsResolvedOnTheDrivesAndAHostPathIsTakenAsSpelled) {
  test::TempTree tree;
  tree.MakeDir("fbb");
  tree.Write("fbb/mail.in", "old");
  Dos dos({DriveMapping{'C', tree.root()}});

  // The DOS path finds the file whatever the case; the host path is the
  // file's own spelling.
  const FileRef on_drives = FileRef::OnDrives("C:\\FBB\\MAIL.IN");
  const FileRef on_host = FileRef::OnHost(HostFilePath{tree.Path("fbb/mail.in")});
  for (const FileRef& file : {on_drives, on_host}) {
    SCOPED_TRACE(file.Shown());
    EXPECT_TRUE(file.Facts(dos).ok());
    EXPECT_EQ(file.Identity(dos).value, on_host.Identity(dos).value);
    const DosResult<HostFilePath> host = file.HostFile(dos);
    ASSERT_TRUE(host.ok());
    EXPECT_EQ(host.value.path, tree.Path("fbb/mail.in"));
  }

  // A new file by host path gets exactly its spelling, also where a DOS
  // path would have found another file.
  const FileRef upper = FileRef::OnHost(HostFilePath{tree.Path("fbb/MAIL.IN")});
  EXPECT_EQ(upper.Facts(dos).error, DosError::kFileNotFound);
  DosResult<DosFile> made = upper.CreateNew(dos);
  ASSERT_TRUE(made.ok());
  (void)made.value.Close();
  EXPECT_TRUE(std::filesystem::exists(tree.Path("fbb/MAIL.IN")));
  EXPECT_EQ(upper.CreateNew(dos).error, DosError::kFileExists);
  EXPECT_EQ(upper.Erase(dos), DosError::kNone);
  EXPECT_EQ(tree.Read("fbb/mail.in"), "old");

  // A replacement left over beside either kind of file is found in the
  // directory that holds the file, and only it goes.
  for (const FileRef& file : {on_drives, on_host}) {
    SCOPED_TRACE(file.Shown());
    EXPECT_EQ(file.CheckReplace(dos), ReplaceProblem::kNone);
    tree.Write("fbb/.vorrand-123-abcdef", "a killed save's");
    const DosResult<int> removed = file.RemoveLeftOverReplacementsBeside(dos);
    ASSERT_TRUE(removed.ok());
    EXPECT_EQ(removed.value, 1);
    EXPECT_FALSE(std::filesystem::exists(tree.Path("fbb/.vorrand-123-abcdef")));
    EXPECT_EQ(tree.Read("fbb/mail.in"), "old");
  }
}

}  // namespace
}  // namespace vorrand
