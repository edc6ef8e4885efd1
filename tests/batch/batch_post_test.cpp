// vorrand post, the real program run without a terminal: the same message
// blocks as the send dialog for the same file and answers, its failures one
// line each, the BBS's import lock.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dos/child_process.h"
#include "support/batch_run.h"
#include "support/bbs_fixture.h"
#include "support/linfbb_fixture.h"
#include "support/pty_terminal.h"
#include "support/send_run.h"

namespace vorrand::test {
namespace {

namespace fs = std::filesystem;

// Posts files through the real command and compares the mail import file, the encoder's recorded
// arguments and the printed lines. For the main comparison the send dialog and the batch command
// each work on a fresh tree with the same file, encoder and answers, and each returns its import
// file and encoder arguments as one string, so a single equality check covers both. The lock cases
// use the appearance of encoder_args as their clock: the encoder runs before the command waits for
// the lock, so the file tells the other side when to act.
void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Gives the stand-in encoder two parts to write for every file.
void TwoParts(const std::string& encoder_dir) {
  fs::create_directories(encoder_dir + "/encoder_out");
  WriteHostFile(encoder_dir + "/encoder_out/P01", " go_7+. 001 of 002\r\npart one\r\n/EX\r\n");
  WriteHostFile(encoder_dir + "/encoder_out/P02", " go_7+. 002 of 002\r\npart two\r\n/EX\r\n");
}

// An FBB 5.15 tree whose file area holds TEST.ZIP, with `encoder` as its
// 7PLUS.EXE.
std::unique_ptr<BbsFixture> FbbTree(const std::string& encoder) {
  auto bbs = std::make_unique<BbsFixture>();
  // The content has to match what SendByDialog writes, since the two results are compared byte for
  // byte.
  bbs->WriteFile("C:\\FILES\\TEST.ZIP", std::string(3000, 'z') + "PK end");
  // The link stands in the tree's FBB directory, and the record of the encoder's arguments is
  // later read from beside it.
  fs::create_symlink(encoder, bbs->HostOf("C:\\FBB\\7PLUS.EXE"));
  return bbs;
}

// F9 on TEST.ZIP with the answers ALL, B and the chunk size 2000.
std::string SendByDialog(const std::string& encoder, bool two_parts) {
  BbsFixture bbs;
  bbs.WriteFile("C:\\FILES\\TEST.ZIP", std::string(3000, 'z') + "PK end");
  if (two_parts) TwoParts(bbs.HostOf("C:\\FBB"));
  std::unique_ptr<PtyTerminal> vt = OpenSendDialog(bbs, encoder.c_str(), "TEST.ZIP", false);
  // No Tab follows the b, so the keys rely on the type field moving on after its one letter. Alt-D
  // then empties the chunk size before 2000 is typed.
  vt->SendKeys({"all", "Tab", "b", "Alt-D", "2000", "F10"});
  EXPECT_TRUE(vt->WaitForText("TEST.ZIP sent to ALL")) << vt->ScreenText();
  EXPECT_TRUE(vt->WaitUntilReady()) << vt->ScreenText();
  // The program is closed before the files are read, so the result is what a finished run leaves.
  vt->SendKeys({"F10"});
  EXPECT_EQ(vt->WaitForExit(), 0);
  return bbs.ReadFile("C:\\FBB\\MAIL\\MAIL.IN") + "|" + bbs.ReadFile("C:\\FBB\\encoder_args");
}

std::string SendByBatch(const std::string& encoder, bool two_parts, const std::string& file,
                        std::string* out) {
  std::unique_ptr<BbsFixture> bbs = FbbTree(encoder);
  if (two_parts) TwoParts(bbs->HostOf("C:\\FBB"));
  // The recipient and type are given in lower case, as they are typed in the dialog, so both ways
  // have to turn them into the same header.
  const BatchRun run =
      RunVorrandBatch({"post", "--to", "all", "--type", "b", "--chunk", "2000", file}, bbs->Env(),
                      bbs->tree().root());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  *out = run.out;
  // The encoder's argument begins with "../", so it works in a directory below the file's own.
  // That temporary directory must be gone once the command ends.
  EXPECT_FALSE(bbs->tree().Exists("FILES/$$TEMP$$.DIR"));
  return bbs->ReadFile("C:\\FBB\\MAIL\\MAIL.IN") + "|" + bbs->ReadFile("C:\\FBB\\encoder_args");
}

TEST(BatchPostTest, AppendsTheBlocksTheSendDialogAppends) {
  const std::string dialog = SendByDialog(VORRAND_PROGRAM_stand_in_encoder, true);
  // Two empty results would also be equal, so the dialog's text is first checked for a real
  // two-part bulletin.
  EXPECT_NE(dialog.find("SB ALL < F6XYZ\r\nTEST.P01 [2 file(s)]\r\n"), std::string::npos) << dialog;
  for (const std::string file : {"FILES/TEST.ZIP", "C:\\FILES\\TEST.ZIP", "c:\\files\\test.zip"}) {
    SCOPED_TRACE(file);
    std::string out;
    EXPECT_EQ(SendByBatch(VORRAND_PROGRAM_stand_in_encoder, true, file, &out), dialog);
    // The report repeats the file argument as it was typed, while the posted blocks are the same
    // for all three spellings.
    EXPECT_EQ(out, file + " posted in 2 parts to ALL\n");
  }
}

TEST(BatchPostTest, AppendsTheBlocksTheSendDialogAppendsWithTheReal7Plus) {
  const std::optional<std::string> seven_plus = FindProgramOnPath("7plus");
  if (!seven_plus) GTEST_SKIP() << "no 7plus on PATH";
  const std::string dialog = SendByDialog(*seven_plus, false);
  std::string out;
  EXPECT_EQ(SendByBatch(*seven_plus, false, "FILES/TEST.ZIP", &out), dialog);
  // Finding the text at position 0 means the output starts with it. The number of parts is left
  // open, as it is up to the installed 7plus.
  EXPECT_EQ(out.rfind("FILES/TEST.ZIP posted in ", 0), 0u) << out;
}

TEST(BatchPostTest, PostsIntoLinFbbsMailIn) {
  LinFbbFixture bbs;
  bbs.WriteYappFile("keps.zip", "PK zip bytes");
  bbs.tree().MakeDir("bin");
  // On LinFBB the encoder is found through PATH under the name 7plus, so the link's directory is
  // put first in the PATH handed to the command.
  fs::create_symlink(VORRAND_PROGRAM_stand_in_encoder, bbs.tree().Path("bin/7plus"));
  const BatchRun run = RunVorrandBatch(
      {"post", "--to", "ALL", "--type", "B", bbs.YappDir() + "/keps.zip"},
      bbs.Env({"PATH=" + bbs.tree().Path("bin") + ":/usr/bin:/bin"}), bbs.tree().root());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, bbs.YappDir() + "/keps.zip posted in 1 part to ALL\n");
  // As F9 writes it (LinFbbSendTest).
  EXPECT_EQ(bbs.tree().Read("var/ax25/fbb/mail/mail.in"),
            "SB ALL < F6XYZ\r\nKEPS.7PL [1 file(s)]\r\n\r\n go_7+. 001 of 001 keps.zip\r\n/EX\r\n");
  // Without --chunk the encoder is given 5000.
  EXPECT_EQ(bbs.tree().Read("bin/encoder_args"), "../keps.zip|-sb|5000|-t|/EX\n");
  // The command's own lock must be gone afterwards, or the BBS could not import the mail.
  EXPECT_FALSE(bbs.tree().Exists("var/ax25/fbb/mail/mail.lck"));
}

TEST(BatchPostTest, PostsTheOthersWhenOneFileFails) {
  std::unique_ptr<BbsFixture> bbs = FbbTree(VORRAND_PROGRAM_stand_in_encoder);
  bbs->WriteFile("C:\\FILES\\B.ZIP", "B");
  // The encoder's own chatter stays out of the command's output.
  bbs->WriteFile("C:\\FBB\\encoder_pause", "");
  // Three of the five arguments fail, each in its own way: a missing file, a path on no drive and
  // a directory. They stand between two good files, so the last post shows that the command went
  // on.
  bbs->tree().MakeDir("FILES/DIR");
  const BatchRun run = RunVorrandBatch({"post", "--to", "ALL", "FILES/TEST.ZIP", "FILES/NONE.ZIP",
                                        "/elsewhere/A.ZIP", "FILES/DIR", "C:\\FILES\\B.ZIP"},
                                       bbs->Env(), bbs->tree().root());
  // One failed file is enough for status 1, even though the others were posted.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "FILES/TEST.ZIP posted in 1 part to ALL\nC:\\FILES\\B.ZIP posted in 1 part to ALL\n");
  EXPECT_EQ(run.err,
            "vorrand post: \"FILES/NONE.ZIP\": no such file\n"
            "vorrand post: \"/elsewhere/A.ZIP\": on none of the drives\n"
            "vorrand post: \"FILES/DIR\": is a directory\n");
  // Without --type the message is private, hence SP where a bulletin has SB. Each file gets a
  // block of its own, in the order of the arguments.
  EXPECT_EQ(bbs->ReadFile("C:\\FBB\\MAIL\\MAIL.IN"),
            "SP ALL < F6XYZ\r\nTEST.7PL [1 file(s)]\r\n\r\n go_7+. 001 of 001 TEST.ZIP\r\n/EX\r\n"
            "SP ALL < F6XYZ\r\nB.7PL [1 file(s)]\r\n\r\n go_7+. 001 of 001 B.ZIP\r\n/EX\r\n");
}

TEST(BatchPostTest, SaysTheEncodersFailure) {
  {
    BbsFixture bbs;  // no 7PLUS.EXE
    bbs.WriteFile("C:\\FILES\\A.ZIP", "A");
    const BatchRun run =
        RunVorrandBatch({"post", "--to", "ALL", "FILES/A.ZIP"}, bbs.Env(), bbs.tree().root());
    EXPECT_EQ(run.status, 1);
    // With no encoder in the tree the failure appears as a DOS error and no import file is
    // created.
    EXPECT_EQ(run.err, "vorrand post: \"FILES/A.ZIP\": Dos-shell error 2: File not found\n");
    EXPECT_FALSE(bbs.tree().Exists("FBB/MAIL/MAIL.IN"));
  }
  {
    // An encoder that writes no file and says why on its standard error.
    BbsFixture bbs;
    bbs.WriteFile("C:\\FILES\\A.ZIP", "A");
    // The script ends with status 0 but leaves no part, so the command has to go by the missing
    // output. The reason it reports is the line from standard error, not the version line from
    // standard output.
    bbs.WriteFile("C:\\FBB\\7PLUS.EXE",
                  "#!/bin/sh\necho '7PLUS v2.2'\necho 'too many parts' >&2\n");
    // The file was written as plain data and needs the execute permission before it can be run.
    fs::permissions(bbs.HostOf("C:\\FBB\\7PLUS.EXE"), fs::perms::owner_all);
    const BatchRun run =
        RunVorrandBatch({"post", "--to", "ALL", "FILES/A.ZIP"}, bbs.Env(), bbs.tree().root());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vorrand post: \"FILES/A.ZIP\": Nothing posted: 7PLUS: too many parts\n");
    EXPECT_FALSE(bbs.tree().Exists("FBB/MAIL/MAIL.IN"));
    // The temporary directory is removed after a failure as well.
    EXPECT_FALSE(bbs.tree().Exists("FILES/$$TEMP$$.DIR"));
  }
}

TEST(BatchPostTest, WaitsForTheBbsToReleaseItsLock) {
  std::unique_ptr<BbsFixture> bbs = FbbTree(VORRAND_PROGRAM_stand_in_encoder);
  const std::string lock = bbs->HostOf("C:\\FBB\\MAIL\\MAIL.LCK");
  WriteHostFile(lock, "");
  // The BBS lets go of it once the command waits on it.
  std::thread bbs_side([&] {
    // The encoder runs before the lock is waited for, so its record marks the moment from which
    // the wait is near. A fixed delay from the start would depend on the speed of the machine.
    while (!fs::exists(bbs->HostOf("C:\\FBB\\encoder_args"))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The extra 400 ms let the command reach the held lock before it is released.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    fs::remove(lock);
  });
  const BatchRun run =
      RunVorrandBatch({"post", "--to", "ALL", "FILES/TEST.ZIP"}, bbs->Env(), bbs->tree().root());
  // The thread uses the tree and the lock path by reference and must have ended before either goes
  // away. Destroying a thread that was not joined would also end the test program.
  bbs_side.join();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "FILES/TEST.ZIP posted in 1 part to ALL\n");
  // The BBS removed its lock and the command then took its own, so a missing file here means that
  // the second was given back too.
  EXPECT_FALSE(fs::exists(lock));
}

TEST(BatchPostTest, ASignalDuringTheLockWaitEndsTheCommandOnlyOnceTheFileIsPosted) {
  std::unique_ptr<BbsFixture> bbs = FbbTree(VORRAND_PROGRAM_stand_in_encoder);
  const std::string lock = bbs->HostOf("C:\\FBB\\MAIL\\MAIL.LCK");
  WriteHostFile(lock, "");
  const BatchRun run =
      RunVorrandBatch({"post", "--to", "ALL", "FILES/TEST.ZIP", "C:\\FILES\\TEST.ZIP"}, bbs->Env(),
                      bbs->tree().root(), [&](pid_t pid) {
                        // SIGTERM while the command waits for the lock; then the BBS lets go.
                        while (!fs::exists(bbs->HostOf("C:\\FBB\\encoder_args"))) {
                          std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        }
                        // The lock is still held at this point and for 300 ms more, so the signal
                        // arrives before the first file can be appended.
                        kill(pid, SIGTERM);
                        std::this_thread::sleep_for(std::chrono::milliseconds(300));
                        fs::remove(lock);
                      });
  // The status follows the shell's convention for a signal: 128 plus 15 for SIGTERM gives 143.
  EXPECT_EQ(run.status, 128 + SIGTERM);
  // The first file was posted whole and its lock given back; the second was
  // never begun.
  EXPECT_EQ(bbs->ReadFile("C:\\FBB\\MAIL\\MAIL.IN"),
            "SP ALL < F6XYZ\r\nTEST.7PL [1 file(s)]\r\n\r\n go_7+. 001 of 001 TEST.ZIP\r\n/EX\r\n");
  EXPECT_FALSE(fs::exists(lock));
  EXPECT_FALSE(bbs->tree().Exists("FILES/$$TEMP$$.DIR"));
  // The record is as long as one command line, so the encoder ran for the first file alone.
  EXPECT_EQ(bbs->ReadFile("C:\\FBB\\encoder_args").size(),
            std::string("../TEST.ZIP|-sb|5000|-t|/EX\n").size());
}

TEST(BatchPostTest, GivesUpALockHeldThroughTheWait) {
  std::unique_ptr<BbsFixture> bbs = FbbTree(VORRAND_PROGRAM_stand_in_encoder);
  // Nobody removes this lock, so the case takes as long as the full wait.
  WriteHostFile(bbs->HostOf("C:\\FBB\\MAIL\\MAIL.LCK"), "");
  // The whole wait of the send dialog, 30 s, passes first.
  const BatchRun run =
      RunVorrandBatch({"post", "--to", "ALL", "FILES/TEST.ZIP"}, bbs->Env(), bbs->tree().root());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "vorrand post: \"FILES/TEST.ZIP\": Mail-import file is locked - try again later\n");
  EXPECT_FALSE(bbs->tree().Exists("FBB/MAIL/MAIL.IN"));
  // The lock belongs to the BBS, so giving up must leave it in place. Only a lock that the command
  // took itself may be removed.
  EXPECT_TRUE(bbs->tree().Exists("FBB/MAIL/MAIL.LCK"));
}

}  // namespace
}  // namespace vorrand::test
