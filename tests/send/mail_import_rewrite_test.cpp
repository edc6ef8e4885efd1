// The BBS unlinks its mail-import file when it has read it to the end, and
// does so without its lock: blocks appended in that moment go with the file.
// PostFile then writes them again into a new mail-import file. The unlink is
// made here by the screen, while the progress notice of a block closes: the
// lock is held and the block written, the moment the BBS's unlink can strike.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "send/send.h"
#include "support/env_setting.h"
#include "support/linfbb_fixture.h"
#include "support/memory_screen.h"
#include "support/temp_tree.h"

namespace vorrand {
namespace {

namespace fs = std::filesystem;
using test::MemoryScreen;
using test::TempTree;

constexpr std::string_view kP01 = " go_7+. 001 of 002 TEST.ZIP\r\nAAAA\r\n/EX\r\n";
constexpr std::string_view kP02 = " go_7+. 002 of 002 TEST.ZIP\r\nBBBB\r\n/EX\r\n";

std::string Blocks() {
  return "SB ALL < BBSCALL\r\nTEST.P01 [2 file(s)]\r\n\r\n" + std::string(kP01) +
         "SB ALL < BBSCALL\r\nTEST.P02 [2 file(s)]\r\n\r\n" + std::string(kP02);
}

// A screen on which the BBS takes the mail-import file away as the notice of
// a block closes: in each of the first `rounds` writings, after block
// `after_block` (1-based). With `replacement`, another program has already
// begun a new mail-import file with those bytes.
class UnlinkingScreen : public MemoryScreen {
 public:
  static constexpr int kBlocksPerRound = 2;

  UnlinkingScreen(std::string mail_import, std::string lock, int after_block, int rounds,
                  std::optional<std::string> replacement = std::nullopt)
      : mail_import_(std::move(mail_import)),
        lock_(std::move(lock)),
        after_block_(after_block),
        rounds_(rounds),
        replacement_(std::move(replacement)) {}

  void CloseWindow() override {
    const std::vector<test::WindowRecord> opened = windows();
    const bool block_notice =
        !opened.empty() && !opened.back().closed && opened.back().text.starts_with("Moving ");
    MemoryScreen::CloseWindow();
    if (!block_notice) return;
    const int block = blocks_ % kBlocksPerRound + 1;
    const int round = blocks_ / kBlocksPerRound + 1;
    ++blocks_;
    if (block != after_block_ || round > rounds_) return;
    lock_held_ = lock_held_ && fs::exists(lock_);
    fs::remove(mail_import_);
    if (replacement_) std::ofstream(mail_import_, std::ios::binary) << *replacement_;
  }

  // Whether the lock file existed at every unlink.
  bool lock_held() const { return lock_held_; }

 private:
  std::string mail_import_;
  std::string lock_;
  int after_block_;
  int rounds_;
  std::optional<std::string> replacement_;
  int blocks_ = 0;
  bool lock_held_ = true;
};

class MailImportRewriteTest : public testing::Test {
 protected:
  MailImportRewriteTest() {
    tree_.MakeDir("FBB");
    tree_.Write("FILES/TEST.ZIP", "PK zip bytes");
    tree_.Write("FBB/encoder_out/P01", std::string(kP01));
    tree_.Write("FBB/encoder_out/P02", std::string(kP02));
    fs::create_symlink(VORRAND_PROGRAM_stand_in_encoder, tree_.Path("FBB/7PLUS.EXE"));
    EXPECT_EQ(dos_.ChangeDir("C:\\FILES"), DosError::kNone);
  }
  ~MailImportRewriteTest() override {
    std::error_code error;
    fs::current_path(start_, error);
  }

  void ExpectLeftClean() {
    EXPECT_FALSE(tree_.Exists("FBB/MAIL.LCK"));
    EXPECT_FALSE(tree_.Exists("FILES/$$TEMP$$.DIR"));
    EXPECT_EQ(dos_.CurrentDirectory().value, "C:\\FILES");
  }

  fs::path start_ = fs::current_path();
  TempTree tree_;
  Dos dos_{{DriveMapping{'C', tree_.root()}}};
  PostTarget target_{"BBSCALL.REGION.NET", FileRef::OnDrives("C:\\FBB\\MAIL.IN"),
                     FileRef::OnDrives("C:\\FBB\\MAIL.LCK"),
                     ProgramRef::OnDrives("C:\\FBB\\7PLUS.EXE")};
  SendOptions options_{"ALL", "B", 5000};
};

const std::vector<std::string> kOneRound = {"Moving TEST.P01 to mail-import file",
                                            "Moving TEST.P02 to mail-import file"};

std::vector<std::string> Rounds(int count) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.insert(texts.end(), kOneRound.begin(), kOneRound.end());
  return texts;
}

TEST_F(MailImportRewriteTest, WritesTheBlocksAgainWhenTheBbsUnlinkedTheFile) {
  // Unlinked after the last block or between the two: either way the blocks
  // written went with the file, and the new file holds each block once.
  for (const int after_block : {2, 1}) {
    SCOPED_TRACE(after_block);
    std::error_code error;
    fs::remove(tree_.Path("FBB/MAIL.IN"), error);
    tree_.Write("FBB/MAIL.IN", "SP F6ABC < BBSCALL\r\nEARLIER\r\n\r\nread by the BBS\r\n/EX\r\n");
    UnlinkingScreen screen(tree_.Path("FBB/MAIL.IN"), tree_.Path("FBB/MAIL.LCK"), after_block, 1);
    EXPECT_EQ(PostFile(screen, dos_, target_, options_, "TEST.ZIP"), PostResult::kPosted);
    EXPECT_TRUE(screen.lock_held());
    EXPECT_EQ(tree_.Read("FBB/MAIL.IN"), Blocks());
    EXPECT_EQ(screen.WindowTexts(), Rounds(2));
    ExpectLeftClean();
  }
}

TEST_F(MailImportRewriteTest, AppendsToTheNewFileAnotherProgramBegan) {
  const std::string other = "SP F6ABC < F6DEF\r\nOTHER\r\n\r\nposted meanwhile\r\n/EX\r\n";
  UnlinkingScreen screen(tree_.Path("FBB/MAIL.IN"), tree_.Path("FBB/MAIL.LCK"), 2, 1, other);
  EXPECT_EQ(PostFile(screen, dos_, target_, options_, "TEST.ZIP"), PostResult::kPosted);
  EXPECT_EQ(tree_.Read("FBB/MAIL.IN"), other + Blocks());
  ExpectLeftClean();
}

TEST_F(MailImportRewriteTest, GivesUpWhenEveryWritingIsTakenAway) {
  UnlinkingScreen screen(tree_.Path("FBB/MAIL.IN"), tree_.Path("FBB/MAIL.LCK"), 2, 3);
  EXPECT_EQ(PostFile(screen, dos_, target_, options_, "TEST.ZIP"), PostResult::kFailed);
  std::vector<std::string> texts = Rounds(3);
  texts.push_back("Could not write: C:\\FBB\\MAIL.IN");
  EXPECT_EQ(screen.WindowTexts(), texts);
  ExpectLeftClean();
}

TEST_F(MailImportRewriteTest, WritesOnceWhenTheFileStays) {
  tree_.Write("FBB/MAIL.IN", "kept\r\n");
  UnlinkingScreen screen(tree_.Path("FBB/MAIL.IN"), tree_.Path("FBB/MAIL.LCK"), 2, 0);
  EXPECT_EQ(PostFile(screen, dos_, target_, options_, "TEST.ZIP"), PostResult::kPosted);
  EXPECT_EQ(tree_.Read("FBB/MAIL.IN"), "kept\r\n" + Blocks());
  EXPECT_EQ(screen.WindowTexts(), Rounds(1));
  ExpectLeftClean();
}

TEST(LinFbbMailImportRewriteTest, WritesMailInAgainWhenLinFbbUnlinkedIt) {
  const fs::path start = fs::current_path();
  test::LinFbbFixture bbs;
  bbs.WriteYappFile("test.zip", "PK zip bytes");
  bbs.tree().Write("bin/encoder_out/P01", std::string(kP01));
  bbs.tree().Write("bin/encoder_out/P02", std::string(kP02));
  fs::create_symlink(VORRAND_PROGRAM_stand_in_encoder, bbs.tree().Path("bin/7plus"));
  const test::EnvSetting path("PATH", bbs.tree().Path("bin").c_str());
  Dos dos({DriveMapping{'C', bbs.DiskC()}});
  ASSERT_EQ(dos.ChangeDir("C:\\YAPP"), DosError::kNone);
  const std::string mail_dir = fs::path(bbs.ImportPath()).parent_path().string();

  UnlinkingScreen screen(bbs.ImportPath(), mail_dir + "/mail.lck", 2, 1);
  const PostTarget target{"BBSCALL.REGION.NET", FileRef::OnHost(HostFilePath{bbs.ImportPath()}),
                          FileRef::OnHost(HostFilePath{bbs.ImportPath()}).WithExtension(".lck"),
                          ProgramRef::OnPath("7plus")};
  EXPECT_EQ(PostFile(screen, dos, target, {"ALL", "B", 5000}, "TEST.ZIP"), PostResult::kPosted);
  EXPECT_TRUE(screen.lock_held());
  EXPECT_EQ(screen.WindowTexts(), Rounds(2));
  EXPECT_EQ(bbs.tree().Read("var/ax25/fbb/mail/mail.in"), Blocks());
  EXPECT_EQ(std::distance(fs::directory_iterator(mail_dir), fs::directory_iterator()), 1);
  fs::current_path(start);
}

}  // namespace
}  // namespace vorrand
