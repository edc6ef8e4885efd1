// Posting to LinFBB: the import file and its lock by their host paths,
// spelled exactly as fbb.conf gives them, and the encoder `7plus` from PATH.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "send/send.h"
#include "support/env_setting.h"
#include "support/linfbb_fixture.h"
#include "support/memory_screen.h"
#include "support/releasing_screen.h"

namespace vorrand {
namespace {

namespace fs = std::filesystem;
using test::LinFbbFixture;
using test::MemoryScreen;

// A screen that records, as each block's notice closes, which entries the
// mail directory holds: the block is written then, and the lock must be held.
class WatchingScreen : public MemoryScreen {
 public:
  explicit WatchingScreen(std::string mail_dir) : mail_dir_(std::move(mail_dir)) {}
  void CloseWindow() override {
    const std::vector<test::WindowRecord> opened = windows();
    if (!opened.empty() && !opened.back().closed && opened.back().text.starts_with("Moving ")) {
      seen_.push_back(Entries(mail_dir_));
    }
    MemoryScreen::CloseWindow();
  }
  const std::vector<std::set<std::string>>& seen() const { return seen_; }

  static std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

 private:
  std::string mail_dir_;
  std::vector<std::set<std::string>> seen_;
};

// A LinFBB tree whose yapp area C:\YAPP holds keps.zip, with the stand-in
// encoder as bin/7plus and PATH naming bin.
class LinFbbPostTest : public testing::Test {
 protected:
  LinFbbPostTest() {
    bbs_.WriteYappFile("keps.zip", "PK zip bytes");
    bbs_.tree().MakeDir("bin");
    fs::create_symlink(VORRAND_PROGRAM_stand_in_encoder, bbs_.tree().Path("bin/7plus"));
    EXPECT_EQ(dos_.ChangeDir("C:\\YAPP"), DosError::kNone);
  }
  ~LinFbbPostTest() override {
    std::error_code error;
    fs::current_path(start_, error);
  }

  std::string MailDir() const { return fs::path(bbs_.ImportPath()).parent_path().string(); }
  std::string Read(const std::string& host_path) const {
    return bbs_.tree().Read(fs::path(host_path).lexically_relative(bbs_.tree().root()).string());
  }

  fs::path start_ = fs::current_path();
  LinFbbFixture bbs_;
  test::EnvSetting path_{"PATH", bbs_.tree().Path("bin").c_str()};
  Dos dos_{{DriveMapping{'C', bbs_.DiskC()}}};
  PostTarget target_{"F6XYZ.FRPA.FRA.EU", FileRef::OnHost(HostFilePath{bbs_.ImportPath()}),
                     FileRef::OnHost(HostFilePath{bbs_.ImportPath()}).WithExtension(".lck"),
                     ProgramRef::OnPath("7plus")};
  SendOptions options_{"ALL", "B", 5000};
};

TEST_F(LinFbbPostTest, WritesMailInUnderMailLckWithPathsSevenPlus) {
  WatchingScreen screen(MailDir());
  EXPECT_EQ(PostFile(screen, dos_, target_, options_, "KEPS.ZIP"), PostResult::kPosted);

  // The encoder got the file by its host spelling, from the work directory.
  EXPECT_EQ(bbs_.tree().Read("bin/encoder_args"), "../keps.zip|-sb|5000|-t|/EX\n");
  EXPECT_EQ(screen.WindowTexts(), std::vector<std::string>{"Moving KEPS.7PL to mail-import file"});
  EXPECT_EQ(screen.seen(), (std::vector<std::set<std::string>>{{"mail.in", "mail.lck"}}));
  EXPECT_EQ(WatchingScreen::Entries(MailDir()), std::set<std::string>{"mail.in"});
  EXPECT_EQ(Read(bbs_.ImportPath()),
            "SB ALL < F6XYZ\r\nKEPS.7PL [1 file(s)]\r\n\r\n go_7+. 001 of 001 keps.zip\r\n/EX\r\n");
  EXPECT_FALSE(fs::exists(bbs_.YappDir() + "/$$TEMP$$.DIR"));
}

TEST_F(LinFbbPostTest, WaitsWhileLinFbbHoldsMailLck) {
  // LinFBB holds mail.lck while it reads a message; it removes it during
  // the second poll here.
  const std::string lock = MailDir() + "/mail.lck";
  bbs_.tree().Write(fs::path(lock).lexically_relative(bbs_.tree().root()).string(), "");
  test::ReleasingScreen screen(lock, 2);
  EXPECT_EQ(PostFile(screen, dos_, target_, options_, "KEPS.ZIP"), PostResult::kPosted);
  EXPECT_EQ(screen.key_waits(), (std::vector<int>{250, 250}));
  const std::vector<std::string> texts = screen.WindowTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[0].starts_with("Waiting for the BBS to release /")) << texts[0];
  EXPECT_EQ(texts[1], "Moving KEPS.7PL to mail-import file");
  EXPECT_EQ(WatchingScreen::Entries(MailDir()), std::set<std::string>{"mail.in"});
}

TEST_F(LinFbbPostTest, ShowsTheRunErrorWhenPathHoldsNoSevenPlus) {
  // A 7plus in the browsed directory is never run, though PATH names it
  // relatively.
  bbs_.WriteYappFile("7plus", "#!/bin/sh\ntouch ran\n");
  fs::permissions(bbs_.YappDir() + "/7plus", fs::perms::owner_all);
  for (const std::string& path : {bbs_.tree().Path("etc"), std::string(".:..:"), std::string()}) {
    SCOPED_TRACE(path);
    path_.Set(path.c_str());
    MemoryScreen screen;
    EXPECT_EQ(PostFile(screen, dos_, target_, options_, "KEPS.ZIP"), PostResult::kFailed);
    EXPECT_EQ(screen.WindowTexts(), std::vector<std::string>{"Dos-shell error 2: File not found"});
    EXPECT_EQ(screen.child_runs(), 0);
    EXPECT_TRUE(WatchingScreen::Entries(MailDir()).empty());
  }
}

TEST_F(LinFbbPostTest, NamesTheLockAfterTheImportPathsLastComponent) {
  // The extension of the file's own name is replaced, or ".lck" appended;
  // a dot in a directory's name is not an extension.
  const struct {
    std::string import, lock;
  } cases[] = {
      {"mail/Mail.In", "mail/Mail.lck"},
      {"mail/import", "mail/import.lck"},
      {"mail.d/import", "mail.d/import.lck"},
      {"mail.d/mail.in", "mail.d/mail.lck"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.import);
    const std::string import = bbs_.tree().Path(c.import);
    bbs_.tree().MakeDir(fs::path(c.import).parent_path().string());
    bbs_.tree().Write(c.lock, "");
    target_.import_file = FileRef::OnHost(HostFilePath{import});
    target_.lock_file = target_.import_file.WithExtension(".lck");
    // That lock is held throughout: the posting waits on it and gives up.
    MemoryScreen screen;
    EXPECT_EQ(PostFile(screen, dos_, target_, options_, "KEPS.ZIP"), PostResult::kFailed);
    EXPECT_EQ(screen.WindowTexts().back(), "Mail-import file is locked - try again later");
    EXPECT_FALSE(fs::exists(import));
    fs::remove(bbs_.tree().Path(c.lock));
    EXPECT_EQ(PostFile(screen, dos_, target_, options_, "KEPS.ZIP"), PostResult::kPosted);
    EXPECT_TRUE(fs::exists(import));
    EXPECT_FALSE(fs::exists(bbs_.tree().Path(c.lock)));
  }
}

}  // namespace
}  // namespace vorrand
