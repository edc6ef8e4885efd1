#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "send/send.h"
#include "support/memory_screen.h"
#include "support/releasing_screen.h"
#include "support/temp_tree.h"

namespace vorrand {
namespace {

namespace fs = std::filesystem;
using test::MemoryScreen;
using test::TempTree;

// Both part texts end with their own /EX line, the string the tests expect after -t in the
// encoder's arguments; Block adds none.
constexpr std::string_view kP01 = " go_7+. 001 of 002 TEST.ZIP\r\nAAAA\r\n/EX\r\n";
constexpr std::string_view kP02 = " go_7+. 002 of 002 TEST.ZIP\r\nBBBB\r\n/EX\r\n";

// The block PostFile appends for one output file.
std::string Block(std::string_view header, std::string_view title, std::string_view body) {
  // Header line, title line, an empty line, then the body unchanged. A body without a closing /EX
  // line would therefore give a block without one.
  return std::string(header) + "\r\n" + std::string(title) + "\r\n\r\n" + std::string(body);
}

// A test BBS on drive C: the FBB directory with the stand-in encoder as its
// 7PLUS.EXE, and the browsed directory C:\FILES holding TEST.ZIP.
class PostFileTest : public testing::Test {
 protected:
  // The encoder is a symlink, so a test can remove or rename it without touching the program it
  // points to. ChangeDir comes last because FILES must exist by then.
  PostFileTest() {
    tree_.MakeDir("FBB");
    tree_.Write("FILES/TEST.ZIP", "PK zip bytes");
    fs::create_symlink(VORRAND_PROGRAM_stand_in_encoder, tree_.Path("FBB/7PLUS.EXE"));
    EXPECT_EQ(dos_.ChangeDir("C:\\FILES"), DosError::kNone);
  }
  // The body runs before the members are destroyed, so the process is out of the tree before tree_
  // goes. The error_code form keeps a failed change from throwing out of a destructor.
  ~PostFileTest() override {
    std::error_code error;
    fs::current_path(start_, error);
  }

  // The encoder's output files: an extension (or "=NAME" for a whole name)
  // and the bytes.
  void EncoderWrites(const std::vector<std::pair<std::string, std::string>>& outputs) {
    // Each call replaces the whole set: without the removal, parts of an earlier call would be
    // posted too and change the "[n file(s)]" count. The set stays in place between posts, so one
    // call can serve a loop.
    std::error_code error;
    fs::remove_all(tree_.Path("FBB/encoder_out"), error);
    tree_.MakeDir("FBB/encoder_out");
    for (const auto& [name, bytes] : outputs) tree_.Write("FBB/encoder_out/" + name, bytes);
  }

  // Uses the fixture's screen_. Tests that compare window texts over several rounds call PostFile
  // with a screen of their own instead, since screen_ lives for the whole test.
  PostResult Post(std::string_view name = "TEST.ZIP") {
    return PostFile(screen_, dos_, target_, options_, name);
  }

  // The state every way out of PostFile leaves.
  void ExpectWorkDirLeft() {
    // Looks at screen_ alone, and demands that both MAIL.LCK and the work directory are gone.
    // Tests where the BBS's lock stays, or where a plain file holds the work directory's name,
    // make their own checks.
    EXPECT_FALSE(tree_.Exists("FILES/$$TEMP$$.DIR"));
    const DosResult<std::string> current = dos_.CurrentDirectory();
    EXPECT_EQ(current.value, "C:\\FILES");
    EXPECT_FALSE(tree_.Exists("FBB/MAIL.LCK"));
    EXPECT_EQ(screen_.open_windows(), 0u);
  }

  // Declaration order matters here: start_ must record the directory before the constructor body
  // changes it, and dos_ takes its root from tree_, which has to be built first.
  fs::path start_ = fs::current_path();
  TempTree tree_;
  Dos dos_{{DriveMapping{'C', tree_.root()}}};
  MemoryScreen screen_;
  PostTarget target_{"BBSCALL.REGION.NET", FileRef::OnDrives("C:\\FBB\\MAIL.IN"),
                     FileRef::OnDrives("C:\\FBB\\MAIL.LCK"),
                     ProgramRef::OnDrives("C:\\FBB\\7PLUS.EXE")};
  SendOptions options_{"ALL", "B", 5000};
};

TEST_F(PostFileTest, AppendsOneBlockPerOutputFileToANewMailImportFile) {
  // P02 is listed first on purpose of the check below, which wants P01 ahead of it: the blocks
  // follow part order, not the order given here.
  EncoderWrites({{"P02", std::string(kP02)}, {"P01", std::string(kP01)}});
  // Text already on the page must still be there after the post, although two notice windows have
  // opened over the run.
  screen_.Put(1, 1, "The browser's page", Colour{15, 0});
  EXPECT_EQ(Post(), PostResult::kPosted);
  EXPECT_EQ(screen_.Text(1, 1, 18), "The browser's page");

  EXPECT_EQ(tree_.Read("FBB/MAIL.IN"), Block("SB ALL < BBSCALL", "TEST.P01 [2 file(s)]", kP01) +
                                           Block("SB ALL < BBSCALL", "TEST.P02 [2 file(s)]", kP02));
  EXPECT_EQ(tree_.Read("FBB/encoder_args"), "../TEST.ZIP|-sb|5000|-t|/EX\n");
  EXPECT_EQ(fs::path(tree_.Read("FBB/encoder_cwd")).filename(), "$$TEMP$$.DIR");
  EXPECT_EQ(screen_.WindowTexts(), (std::vector<std::string>{
                                       "Moving TEST.P01 to mail-import file",
                                       "Moving TEST.P02 to mail-import file",
                                   }));
  EXPECT_EQ(screen_.child_runs(), 1);
  ExpectWorkDirLeft();
  EXPECT_TRUE(tree_.Exists("FILES/TEST.ZIP"));
}

TEST_F(PostFileTest, AddressesEachBlockFromTheOptionsAndTheCallsign) {
  tree_.Write("FILES/README", "read me");
  // The header takes the callsign up to its first dot, so BBSCALL.REGION.NET gives BBSCALL, while
  // N0CALL has no dot and stays whole. The title swaps the extension for the part's: TEST.ZIP
  // gives TEST.P01, and README, with no extension, gives README.P01.
  const struct {
    std::string type, destination, callsign, name, chunk_text, header, title;
  } cases[] = {
      {"B", "ALL", "BBSCALL.REGION.NET", "TEST.ZIP", "5000", "SB ALL < BBSCALL",
       "TEST.P01 [1 file(s)]"},
      {"P", "F6ABC", "BBSCALL.REGION.NET", "TEST.ZIP", "5000", "SP F6ABC < BBSCALL",
       "TEST.P01 [1 file(s)]"},
      {"B", "ALL", "N0CALL", "TEST.ZIP", "5000", "SB ALL < N0CALL", "TEST.P01 [1 file(s)]"},
      {"B", "ALL", "BBSCALL.REGION.NET", "README", "5000", "SB ALL < BBSCALL",
       "README.P01 [1 file(s)]"},
      {"P", "ALL@WW", "BBSCALL", "TEST.ZIP", "100", "SP ALL@WW < BBSCALL", "TEST.P01 [1 file(s)]"},
  };
  EncoderWrites({{"P01", "body\r\n/EX\r\n"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header + " " + c.name);
    // PostFile appends, so the import file of the previous case must go or the comparison would
    // see two blocks.
    fs::remove(tree_.Path("FBB/MAIL.IN"));
    fs::remove(tree_.Path("FBB/encoder_args"));
    // The order differs from the case table: destination first, then type. chunk_text is kept as a
    // string because it is also compared literally in the encoder's arguments.
    options_ = {c.destination, c.type, static_cast<std::int16_t>(std::stoi(c.chunk_text))};
    target_.callsign = c.callsign;
    EXPECT_EQ(Post(c.name), PostResult::kPosted);
    EXPECT_EQ(tree_.Read("FBB/MAIL.IN"), Block(c.header, c.title, "body\r\n/EX\r\n"));
    EXPECT_EQ(tree_.Read("FBB/encoder_args"),
              "../" + c.name + "|-sb|" + c.chunk_text + "|-t|/EX\n");
    ExpectWorkDirLeft();
  }
}

TEST_F(PostFileTest, CopiesTheOutputLinesAsDosText) {
  // Three lines, the first with bytes above 127, the second too long for a
  // line of the BBS; what follows the Ctrl-Z is not text any more.
  const std::string long_line(300, 'x');
  // The literal is split after \x1A because a hex escape takes in all hex digits that follow, and
  // the "af" of "after" would be read as part of it.
  EncoderWrites({{"P01", "\x80\xE1\xFE high\n" + long_line +
                             "\r\n/EX\r\n\x1A"
                             "after the end\r\n"}});
  EXPECT_EQ(Post(), PostResult::kPosted);
  // The bare LF of the first line has become CR LF, the high bytes are unchanged, the 300
  // characters are cut to 255 with the other 45 dropped, and nothing from the Ctrl-Z on is copied.
  EXPECT_EQ(tree_.Read("FBB/MAIL.IN"),
            Block("SB ALL < BBSCALL", "TEST.P01 [1 file(s)]",
                  "\x80\xE1\xFE high\r\n" + long_line.substr(0, 255) + "\r\n/EX\r\n"));
}

TEST_F(PostFileTest, AppendsToAnExistingMailImportFileFromItsCtrlZ) {
  EncoderWrites({{"P01", "body\r\n/EX\r\n"}});
  const std::string block = Block("SB ALL < BBSCALL", "TEST.P01 [1 file(s)]", "body\r\n/EX\r\n");
  // Without a Ctrl-Z the block goes after the last byte. With one, the block starts in its place,
  // so the mark does not end up in the middle of the text. An empty file gives the same result as
  // a new one.
  const struct {
    std::string before, after;
  } cases[] = {
      {"SP SYSOP < F6XYZ\r\nold\r\n\r\n/EX\r\n", "SP SYSOP < F6XYZ\r\nold\r\n\r\n/EX\r\n" + block},
      {"old\r\n/EX\r\n\x1A", "old\r\n/EX\r\n" + block},
      {"", block},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    tree_.Write("FBB/MAIL.IN", c.before);
    EXPECT_EQ(Post(), PostResult::kPosted);
    EXPECT_EQ(tree_.Read("FBB/MAIL.IN"), c.after);
  }
}

TEST_F(PostFileTest, PostsEveryFileTheEncoderLeavesInPartOrder) {
  // 7PLUS names the parts of a long name in 8.3 lower case, whatever the
  // name sent; the part numbers run P01 ... P09, P0A ...
  tree_.Write("FILES/A LONG NAME FOR A PICTURE", "picture");
  // The "=" gives whole names, and they are listed out of order. The titles expected below are in
  // upper case and run 01, 02, 09, 0A, which is also character order, as digits sort before
  // letters.
  EncoderWrites({{"=a_long_n.p0a", "ten\r\n/EX\r\n"},
                 {"=a_long_n.p02", "two\r\n/EX\r\n"},
                 {"=a_long_n.p09", "nine\r\n/EX\r\n"},
                 {"=a_long_n.p01", "one\r\n/EX\r\n"}});
  EXPECT_EQ(Post("A LONG NAME FOR A PICTURE"), PostResult::kPosted);
  EXPECT_EQ(tree_.Read("FBB/MAIL.IN"),
            Block("SB ALL < BBSCALL", "A_LONG_N.P01 [4 file(s)]", "one\r\n/EX\r\n") +
                Block("SB ALL < BBSCALL", "A_LONG_N.P02 [4 file(s)]", "two\r\n/EX\r\n") +
                Block("SB ALL < BBSCALL", "A_LONG_N.P09 [4 file(s)]", "nine\r\n/EX\r\n") +
                Block("SB ALL < BBSCALL", "A_LONG_N.P0A [4 file(s)]", "ten\r\n/EX\r\n"));
  ExpectWorkDirLeft();
}

TEST_F(PostFileTest, PostsNothingAndSaysSoWhenTheEncoderWritesNothing) {
  // The round without an import file has to come first, because the second round writes one that
  // stays in the tree.
  for (const bool mail_import_exists : {false, true}) {
    SCOPED_TRACE(mail_import_exists);
    // A new screen for each round, so that the texts and delays compared below belong to this run
    // alone.
    MemoryScreen screen;
    if (mail_import_exists) tree_.Write("FBB/MAIL.IN", "earlier\r\n\x1A");
    EncoderWrites({});
    EXPECT_EQ(PostFile(screen, dos_, target_, options_, "TEST.ZIP"), PostResult::kFailed);
    EXPECT_EQ(screen.WindowTexts(),
              std::vector<std::string>{"Nothing posted: 7PLUS wrote no file for TEST.ZIP"});
    EXPECT_EQ(screen.delays(), std::vector<int>{1200});
    if (mail_import_exists) {
      // The closing Ctrl-Z is still there: an append would have started by writing over it, so the
      // file was left byte for byte as it was.
      EXPECT_EQ(tree_.Read("FBB/MAIL.IN"), "earlier\r\n\x1A");
    } else {
      EXPECT_FALSE(tree_.Exists("FBB/MAIL.IN"));
    }
    EXPECT_FALSE(tree_.Exists("FBB/MAIL.LCK"));
    ExpectWorkDirLeft();
  }
}

TEST_F(PostFileTest, PassesAFileNameWithABlankAsOneArgument) {
  tree_.Write("FILES/MY FILE.ZIP", "zip");
  EncoderWrites({{"P01", "one\r\n/EX\r\n"}});
  EXPECT_EQ(Post("MY FILE.ZIP"), PostResult::kPosted);
  // The "|" separators show that the blank did not split the name into two arguments.
  EXPECT_EQ(tree_.Read("FBB/encoder_args"), "../MY FILE.ZIP|-sb|5000|-t|/EX\n");
  EXPECT_EQ(tree_.Read("FBB/MAIL.IN"),
            Block("SB ALL < BBSCALL", "MY FILE.P01 [1 file(s)]", "one\r\n/EX\r\n"));
  ExpectWorkDirLeft();
}

TEST_F(PostFileTest, FindsTheEncoderInAnyCase) {
  // The target still names 7PLUS.EXE, so on a case-sensitive host file system the post succeeds
  // only if the lookup ignores case.
  fs::rename(tree_.Path("FBB/7PLUS.EXE"), tree_.Path("FBB/7plus.exe"));
  EncoderWrites({{"P01", "one\r\n/EX\r\n"}});
  EXPECT_EQ(Post(), PostResult::kPosted);
  EXPECT_EQ(tree_.Read("FBB/encoder_args"), "../TEST.ZIP|-sb|5000|-t|/EX\n");
}

TEST_F(PostFileTest, EmptiesAndReusesAWorkDirectoryLeftOver) {
  // One leftover has the stem of the file being posted and the other a different one. The "[1
  // file(s)]" below proves that neither was counted or copied.
  tree_.Write("FILES/$$TEMP$$.DIR/TEST.P07", "old part\r\n/EX\r\n");
  tree_.Write("FILES/$$TEMP$$.DIR/OTHER.P01", "old part\r\n/EX\r\n");
  EncoderWrites({{"P01", "new\r\n/EX\r\n"}});
  EXPECT_EQ(Post(), PostResult::kPosted);
  EXPECT_EQ(tree_.Read("FBB/MAIL.IN"),
            Block("SB ALL < BBSCALL", "TEST.P01 [1 file(s)]", "new\r\n/EX\r\n"));
  ExpectWorkDirLeft();
}

TEST_F(PostFileTest, FailsWithoutTheEncoderAndLeavesTheMailImportFileAlone) {
  fs::remove(tree_.Path("FBB/7PLUS.EXE"));
  EXPECT_EQ(Post(), PostResult::kFailed);
  EXPECT_EQ(screen_.WindowTexts(), std::vector<std::string>{"Dos-shell error 2: File not found"});
  EXPECT_FALSE(tree_.Exists("FBB/MAIL.IN"));
  ExpectWorkDirLeft();
}

TEST_F(PostFileTest, PostsNothingWhenASignalEndsTheEncoder) {
  // The encoder has written its first part when Ctrl-C (or a kill) ends it:
  // the part alone would be an incomplete set for the BBS.
  fs::remove(tree_.Path("FBB/7PLUS.EXE"));
  tree_.Write("FBB/7PLUS.EXE",
              "#!/bin/sh\n"
              "printf ' go_7+. 001 of 002 TEST.ZIP\\r\\n/EX\\r\\n' > TEST.P01\n"
              "kill -INT $$\n"
              "printf ' go_7+. 002 of 002 TEST.ZIP\\r\\n/EX\\r\\n' > TEST.P02\n");
  // A script needs execute permission to be started; without it the run would fail for another
  // reason than the signal.
  fs::permissions(tree_.Path("FBB/7PLUS.EXE"), fs::perms::owner_all);
  const struct {
    bool mail_exists;
    std::string before;
  } cases[] = {{false, ""}, {true, "SP SYSOP < F6XYZ\r\nold\r\n\r\n/EX\r\n\x1A"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    if (c.mail_exists) tree_.Write("FBB/MAIL.IN", c.before);
    MemoryScreen screen;
    EXPECT_EQ(PostFile(screen, dos_, target_, options_, "TEST.ZIP"), PostResult::kFailed);
    EXPECT_EQ(screen.WindowTexts(), std::vector<std::string>{"Dos-shell: Program interrupted"});
    EXPECT_EQ(screen.child_runs(), 1);
    EXPECT_EQ(tree_.Exists("FBB/MAIL.IN"), c.mail_exists);
    if (c.mail_exists) {
      EXPECT_EQ(tree_.Read("FBB/MAIL.IN"), c.before);
    }
    // ExpectWorkDirLeft counts the windows of screen_, so those of the local screen are checked
    // here.
    EXPECT_EQ(screen.open_windows(), 0u);
    ExpectWorkDirLeft();
  }
}

TEST_F(PostFileTest, FailsWhenTheWorkDirectoryCannotBeMade) {
  tree_.Write("FILES/$$TEMP$$.DIR", "a file in the way");
  EXPECT_EQ(Post(), PostResult::kFailed);
  EXPECT_EQ(screen_.WindowTexts(), std::vector<std::string>{"Could not create: $$TEMP$$.DIR"});
  EXPECT_EQ(screen_.delays(), std::vector<int>{1200});
  // No record of arguments means the encoder was not started. The file in the way must survive as
  // well, so clearing up may not delete what the post did not make.
  EXPECT_FALSE(tree_.Exists("FBB/encoder_args"));
  EXPECT_EQ(tree_.Read("FILES/$$TEMP$$.DIR"), "a file in the way");
  EXPECT_EQ(dos_.CurrentDirectory().value, "C:\\FILES");
}

TEST_F(PostFileTest, FailsWhenTheMailImportFileCannotBeCreated) {
  tree_.MakeDir("FBB/MAIL.DIR");
  // Two ways for creation to fail: the directory NOWHERE does not exist, and MAIL.DIR exists but
  // is itself a directory.
  const struct {
    std::string mail_import;
  } cases[] = {{"C:\\NOWHERE\\MAIL.IN"}, {"C:\\FBB\\MAIL.DIR"}};
  EncoderWrites({{"P01", "one\r\n/EX\r\n"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mail_import);
    MemoryScreen screen;
    target_.import_file = FileRef::OnDrives(c.mail_import);
    // The lock follows the import file, so for C:\FBB\MAIL.DIR it lies in C:\FBB, where the check
    // below would find one left behind.
    target_.lock_file = target_.import_file.WithExtension(".LCK");
    EXPECT_EQ(PostFile(screen, dos_, target_, options_, "TEST.ZIP"), PostResult::kFailed);
    EXPECT_EQ(screen.WindowTexts(), std::vector<std::string>{"Could not create: " + c.mail_import});
    EXPECT_EQ(screen.delays(), std::vector<int>{1200});
    EXPECT_FALSE(tree_.Exists("FBB/MAIL.LCK"));
    ExpectWorkDirLeft();
  }
}

// A screen that fills the disk at the second "Moving" notice: from then on
// the host's file size limit lets `file` grow by `room` bytes only, so that a
// write fails at once (room 0) or part way, as on a full disk.
class DiskFillingScreen : public MemoryScreen {
 public:
  explicit DiskFillingScreen(std::string file = "", std::uintmax_t room = 0)
      : file_(std::move(file)), room_(room) {
    // The limit and the signal action belong to the whole process, so both are saved for the
    // destructor. By default SIGXFSZ ends the process; when it is ignored, the write fails with an
    // error instead.
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
  }
  ~DiskFillingScreen() override {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, old_handler_);
  }
  bool OpenWindow(int left, int top, int right, int bottom) override {
    // Windows are counted, not read: the second one is the notice for part 2 as long as no other
    // window opens before it. The first block must have reached the file by then, since its size
    // is the base of the limit.
    if (++windows_ == 2) {
      std::error_code error;
      const std::uintmax_t size = file_.empty() ? 0 : fs::file_size(file_, error);
      rlimit tiny = saved_;
      // Block 1 of the test below is 82 bytes, so room 0 gives a limit of 82 and room 10 one of
      // 92. Only the soft limit is lowered, which lets the destructor raise it again without
      // privileges.
      tiny.rlim_cur = std::max<rlim_t>(1, (error ? 0 : size) + room_);
      setrlimit(RLIMIT_FSIZE, &tiny);
    }
    return MemoryScreen::OpenWindow(left, top, right, bottom);
  }

 private:
  std::string file_;
  std::uintmax_t room_ = 0;
  rlimit saved_{};
  sighandler_t old_handler_ = SIG_DFL;
  int windows_ = 0;
};

TEST_F(PostFileTest, KeepsTheBlocksWrittenBeforeAWriteFails) {
  // The disk fills before the second block, or 10 bytes into it: either way
  // only the first block stays, whole, and nothing of the second.
  for (const std::uintmax_t room : {0u, 10u}) {
    SCOPED_TRACE(room);
    EncoderWrites({{"P01", std::string(kP01)}, {"P02", std::string(kP02)}});
    std::error_code error;
    fs::remove(tree_.Path("FBB/MAIL.IN"), error);
    {
      // The inner scope ends the limit before the file is read back and before the next round
      // writes its own files.
      DiskFillingScreen screen(tree_.Path("FBB/MAIL.IN"), room);
      EXPECT_EQ(PostFile(screen, dos_, target_, options_, "TEST.ZIP"), PostResult::kFailed);
      EXPECT_EQ(screen.WindowTexts(), (std::vector<std::string>{
                                          "Moving TEST.P01 to mail-import file",
                                          "Moving TEST.P02 to mail-import file",
                                          "Could not write: C:\\FBB\\MAIL.IN",
                                      }));
      EXPECT_EQ(screen.delays(), std::vector<int>{1200});
    }
    // With 10 bytes of room, "SB ALL < B" of the second header can reach the disk before the write
    // fails; it must have been cut off again.
    EXPECT_EQ(tree_.Read("FBB/MAIL.IN"), Block("SB ALL < BBSCALL", "TEST.P01 [2 file(s)]", kP01));
    ExpectWorkDirLeft();
  }
}

// The lock file of the mail-import file, as the BBS makes it while it
// imports.
class MailLockTest : public PostFileTest {
 protected:
  // The lock is made last and is new, so a test that does not call AgeLock meets a lock that
  // counts as held.
  MailLockTest() {
    EncoderWrites({{"P01", "one\r\n/EX\r\n"}});
    tree_.Write("FBB/MAIL.IN", "");
    tree_.Write("FBB/MAIL.LCK", "");
  }

  // Sets the time back from the present clock, so the tests need no real waiting. The ages used,
  // 59 and 61 minutes, lie on either side of the one-hour limit.
  void AgeLock(std::chrono::minutes age) {
    fs::last_write_time(tree_.Path("FBB/MAIL.LCK"), fs::file_time_type::clock::now() - age);
  }
};

TEST_F(MailLockTest, GivesUpAfterThirtySecondsOfALockThatStays) {
  AgeLock(std::chrono::minutes(59));
  EXPECT_EQ(Post(), PostResult::kFailed);
  EXPECT_EQ(screen_.WindowTexts(),
            (std::vector<std::string>{
                "Waiting for the BBS to release C:\\FBB\\MAIL.LCK - Esc gives up",
                "Mail-import file is locked - try again later",
            }));
  // 120 waits of 250 ms make the 30 seconds. The single 1200 in the delays goes with the closing
  // message, not with the polling.
  EXPECT_EQ(screen_.key_waits(), std::vector<int>(120, 250));
  EXPECT_EQ(screen_.delays(), std::vector<int>{1200});
  EXPECT_EQ(tree_.Read("FBB/MAIL.IN"), "");
  // The lock is the BBS's: it stays.
  EXPECT_TRUE(tree_.Exists("FBB/MAIL.LCK"));
  EXPECT_FALSE(tree_.Exists("FILES/$$TEMP$$.DIR"));
  EXPECT_EQ(dos_.CurrentDirectory().value, "C:\\FILES");
}

TEST_F(MailLockTest, AppendsOnceTheBbsReleasesItsLock) {
  // The BBS removes its lock during the third wait.
  test::ReleasingScreen screen(tree_.Path("FBB/MAIL.LCK"), 3);
  EXPECT_EQ(PostFile(screen, dos_, target_, options_, "TEST.ZIP"), PostResult::kPosted);
  // Three waits and no fourth: the lock is looked at again after each one, and the post goes on as
  // soon as it is gone.
  EXPECT_EQ(screen.key_waits(), (std::vector<int>{250, 250, 250}));
  EXPECT_EQ(screen.WindowTexts(),
            (std::vector<std::string>{
                "Waiting for the BBS to release C:\\FBB\\MAIL.LCK - Esc gives up",
                "Moving TEST.P01 to mail-import file",
            }));
  EXPECT_EQ(tree_.Read("FBB/MAIL.IN"),
            Block("SB ALL < BBSCALL", "TEST.P01 [1 file(s)]", "one\r\n/EX\r\n"));
  ExpectWorkDirLeft();
}

TEST_F(MailLockTest, EscGivesUpTheWaitAtOnceAndOtherKeysDoNothing) {
  // x and F10 are read and ignored, Esc ends the wait, and y has to remain in the queue for
  // whoever reads keys next.
  screen_.PushKeys({CharKey('x'), ScanKey(kScanF10), CharKey(kKeyEsc), CharKey('y')});
  EXPECT_EQ(Post(), PostResult::kFailed);
  EXPECT_EQ(screen_.WindowTexts(),
            (std::vector<std::string>{
                "Waiting for the BBS to release C:\\FBB\\MAIL.LCK - Esc gives up",
                "Mail-import file is locked - try again later",
            }));
  EXPECT_TRUE(screen_.key_waits().empty());  // every poll found a key
  EXPECT_EQ(screen_.pending_keys(), 1u);     // the key after Esc is not read
  EXPECT_EQ(tree_.Read("FBB/MAIL.IN"), "");
  EXPECT_TRUE(tree_.Exists("FBB/MAIL.LCK"));
  EXPECT_FALSE(tree_.Exists("FILES/$$TEMP$$.DIR"));
  EXPECT_EQ(dos_.CurrentDirectory().value, "C:\\FILES");
  EXPECT_EQ(screen_.open_windows(), 0u);
}

TEST_F(MailLockTest, RemovesALockOlderThanAnHour) {
  AgeLock(std::chrono::minutes(61));
  EXPECT_EQ(Post(), PostResult::kPosted);
  // A stale lock costs no wait: there is no waiting notice and no delay, and ExpectWorkDirLeft
  // confirms that the lock file is gone.
  EXPECT_TRUE(screen_.delays().empty());
  EXPECT_EQ(screen_.WindowTexts(), std::vector<std::string>{"Moving TEST.P01 to mail-import file"});
  EXPECT_EQ(tree_.Read("FBB/MAIL.IN"),
            Block("SB ALL < BBSCALL", "TEST.P01 [1 file(s)]", "one\r\n/EX\r\n"));
  ExpectWorkDirLeft();
}

}  // namespace
}  // namespace vorrand
