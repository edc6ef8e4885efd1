// What every batch command shares: help, misuse, the BBS's configuration,
// the bash completion, and the manual's crontab run as written.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/bbs_fixture.h"
#include "support/label_records.h"

namespace vorrand::test {
namespace {

namespace fs = std::filesystem;

// Runs the vorrand program, bash and sh as child processes and compares exit status, standard
// output and standard error with fixed text. Cases about help and misuse leave no BBS to be found,
// which shows how far a command got before it stopped. The completion case sources the completion
// script in bash and prints what it offers. The manual case takes the crontab out of the man page,
// puts the test tree's root in place of /srv/fbb and runs the commands in order on one shared
// tree, then reads the mail and label files they left.
int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(BatchConventionsTest, HelpListsTheCommandsAndEachCommandHasItsOwn) {
  const BatchRun help = RunVorrandBatch({"--help"}, {});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("vorrand post | label | check ...  (see vorrand COMMAND --help)"),
            std::string::npos)
      << help.out;
  for (const std::string command : {"post", "label", "check"}) {
    SCOPED_TRACE(command);
    // --help answers before the BBS is looked for, wherever it stands.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{command, "--help"},
          std::vector<std::string>{command, "x", "--help"}}) {
      // FBB is empty and FBBCONF names a missing file, so a command that read the configuration
      // first would end with status 1 here instead of 0.
      const BatchRun run = RunVorrandBatch(args, {"FBB=", "FBBCONF=/nonexistent/fbb.conf"});
      EXPECT_EQ(run.status, 0);
      // Only the start is compared, which ties the text to its command and leaves the rest of the
      // usage free to change.
      EXPECT_TRUE(run.out.starts_with("Usage: vorrand " + command)) << run.out;
      EXPECT_EQ(run.err, "");
    }
  }
}

TEST(BatchConventionsTest, AMisuseGetsOneLineAndStatusTwo) {
  // The lengths and numbers sit just outside the accepted ranges. A recipient of 2 or 31
  // characters is refused where 3 and 30 pass, and a chunk of 99 or 32001 is refused where 100 and
  // 32000 pass. 1E3 shows that a chunk size has to be written in plain digits.
  const std::vector<std::vector<std::string>> cases = {
      {"post"},
      {"post", "A.ZIP"},
      {"post", "--to", "AB", "A.ZIP"},
      {"post", "--to", std::string(31, 'A'), "A.ZIP"},
      {"post", "--to", "ALL", "--type", "X", "A.ZIP"},
      {"post", "--to", "ALL", "--chunk", "99", "A.ZIP"},
      {"post", "--to", "ALL", "--chunk", "32001", "A.ZIP"},
      {"post", "--to", "ALL", "--chunk", "1E3", "A.ZIP"},
      {"post", "--to", "ALL"},
      {"post", "--to"},
      {"post", "--to", "ALL", "--bcc", "X", "A.ZIP"},
      {"label"},
      {"check", "A", "B"},
      {"check", "--prune=yes"},
      {"poste"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    // No BBS is needed to refuse them.
    const BatchRun run = RunVorrandBatch(args, {"FBB=", "FBBCONF=/nonexistent/fbb.conf"});
    // Status 2 keeps a misuse apart from a run that failed, since a missing BBS gives 1 for the
    // same environment.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Lines(run.err), 1) << run.err;
  }
}

// Reaching the missing BBS is the proof of acceptance, because a refused value would have ended
// with status 2. The cases cover lower-case answers, the form with an equals sign, a chunk of 0
// although it lies below 100, and a file name with a leading hyphen after the bare double hyphen.
TEST(BatchConventionsTest, TakesTheValuesTheSendDialogTakes) {
  // Accepted values get as far as the BBS, which is missing here.
  const std::vector<std::vector<std::string>> cases = {
      {"post", "--to", "all", "--type", "b", "--chunk", "0", "A.ZIP"},
      {"post", "--to=ALL", "--type=P", "--chunk=100", "--", "-A.ZIP"},
      {"post", "--to", std::string(30, 'A'), "--chunk", "32000", "A.ZIP", "B.ZIP"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const BatchRun run = RunVorrandBatch(args, {"FBB=", "FBBCONF=/nonexistent/fbb.conf"});
    EXPECT_EQ(run.status, 1);
    // The start-up's lines for a missing BBS.
    EXPECT_EQ(
        run.err,
        "vorrand post: Error! FBB enviroment variable not set. See the .DOC-file\n"
        "vorrand post: No LinFBB either: /nonexistent/fbb.conf (named by FBBCONF) not found\n");
  }
}

TEST(BatchConventionsTest, AConfigurationErrorGivesTheStartUpsMessageAndStatus) {
  BbsFixture bbs;
  // The environment still names the tree, so the run gets past choosing a BBS and fails on opening
  // this one file. The message gives its DOS path, not the host path.
  fs::remove(bbs.tree().Path("FBB/INIT.SRV"));
  const BatchRun run = RunVorrandBatch({"check"}, bbs.Env(), bbs.tree().root());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "vorrand check: Error! - Could not open: C:\\FBB\\INIT.SRV\n");

  // The drive map here is the bare letter C without an equals sign, so it is refused before any
  // tree is needed.
  const BatchRun drives = RunVorrandBatch({"label", "A.ZIP"}, {"FBB=C:\\FBB", "VORRAND_DRIVES=C"});
  EXPECT_EQ(drives.status, 1);
  EXPECT_TRUE(drives.err.starts_with("vorrand label: Error! - VORRAND_DRIVES: ")) << drives.err;
  EXPECT_EQ(Lines(drives.err), 1);
}

// The completion file as bash reads it: the words offered for a command line.
std::string Completed(const std::string& line) {
  // The line goes unquoted into a bash array, so bash splits it into words itself and a pair of
  // single quotes becomes an empty last word. The word being completed is the last one: "vorrand
  // post --t" gives three words and COMP_CWORD 2. The offers come back joined by spaces with one
  // newline at the end.
  const std::string script = "source '" + std::string(VORRAND_SOURCE_DIR) +
                             "/completion/vorrand'; COMP_WORDS=(" + line +
                             "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _vorrand; "
                             "echo \"${COMPREPLY[*]}\"";
  return RunWithoutTerminal("/bin/bash", {"-c", script}, {}).out;
}

TEST(BatchConventionsTest, BashCompletesTheCommandsAndTheirOptions) {
  if (!fs::exists("/bin/bash")) GTEST_SKIP() << "no /bin/bash";
  EXPECT_EQ(Completed("vorrand ''"), "post label check --help --version\n");
  EXPECT_EQ(Completed("vorrand p"), "post\n");
  EXPECT_EQ(Completed("vorrand post --t"), "--to --type\n");
  EXPECT_EQ(Completed("vorrand post --type ''"), "P B\n");
  EXPECT_EQ(Completed("vorrand label --"), "--delete --help\n");
  EXPECT_EQ(Completed("vorrand check --p"), "--prune\n");
}

// The crontab of the manual's EXAMPLE: the lines between the ".nf" and ".fi"
// that follow its "A crontab" paragraph, roff's escapes undone.
std::vector<std::string> ManualCrontab() {
  std::ifstream page(std::string(VORRAND_SOURCE_DIR) + "/docs/vorrand.1");
  std::vector<std::string> lines;
  std::string line;
  // Blocks before the crontab paragraph are passed over while seen is false, and in_block then
  // collects lines until the first closing .fi. If the page cannot be opened the loop never runs,
  // and the empty result fails the caller's check for 4 lines.
  bool seen = false, in_block = false;
  while (std::getline(page, line)) {
    if (line.starts_with("A crontab")) seen = true;
    if (!seen) continue;
    if (line == ".nf") {
      in_block = true;
      continue;
    }
    if (line == ".fi" && in_block) break;
    if (!in_block) continue;
    std::string plain;
    for (std::size_t at = 0; at < line.size(); ++at) {
      // A backslash followed by e becomes a backslash and one followed by a hyphen becomes a
      // hyphen, with the second character skipped. Other escapes, and a backslash that ends the
      // line, are copied as they stand.
      if (line[at] == '\\' && at + 1 < line.size() &&
          (line[at + 1] == 'e' || line[at + 1] == '-')) {
        plain += line[at + 1] == 'e' ? '\\' : '-';
        ++at;
      } else {
        plain += line[at];
      }
    }
    lines.push_back(plain);
  }
  return lines;
}

// The search goes on behind the inserted text, so a replacement that itself contains the searched
// text is not replaced again. The searched text must not be empty, since it would match at every
// position and the loop would not end.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(BatchConventionsTest, TheManualsCrontabRunsAsWritten) {
  const std::vector<std::string> crontab = ManualCrontab();
  ASSERT_EQ(crontab.size(), 4u);
  // The BBS of the example, with the test's tree standing for /srv/fbb.
  BbsFixture bbs({}, RecordBytes("C:\\FILES\\GONE.ZIP", "Gone"));
  bbs.WriteFile("C:\\FILES\\keps.txt", "elements");
  fs::create_symlink(VORRAND_PROGRAM_stand_in_encoder, bbs.HostOf("C:\\FBB\\7PLUS.EXE"));
  const std::string root = bbs.tree().root();

  // As cron runs each line: variable lines set the environment, a command
  // line runs in sh after its five time fields, with a plain PATH that
  // holds vorrand.
  std::vector<std::string> env = {
      "FBB=", "FBBCONF=", "VORRAND_DRIVES=",
      "PATH=" + fs::path(VORRAND_BINARY).parent_path().string() + ":/usr/bin:/bin"};
  std::vector<BatchRun> runs;
  for (const std::string& written : crontab) {
    const std::string line = Replaced(written, "/srv/fbb", root);
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    // A command line starts with its minute field, which has no equals sign, so the first word is
    // enough to tell the two kinds of line apart. A variable reaches only the commands below it.
    if (first.find('=') != std::string::npos) {
      env.push_back(line);
      continue;
    }
    std::string skipped;
    // The minute field was already read into first, so four more words make up the five time
    // fields. The rest of the line is the command, and sh ignores its leading blank.
    for (int i = 0; i < 4; ++i) fields >> skipped;
    std::string command;
    std::getline(fields, command);
    runs.push_back(RunWithoutTerminal("/bin/sh", {"-c", command}, env, "/"));
  }
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].status, 0) << runs[0].err;
  EXPECT_EQ(runs[0].out, "keps.txt posted in 1 part to ALL\n");
  EXPECT_EQ(runs[0].err, "");
  EXPECT_EQ(bbs.ReadFile("C:\\FBB\\MAIL\\MAIL.IN"),
            "SB ALL < F6XYZ\r\nKEPS.7PL [1 file(s)]\r\n\r\n go_7+. 001 of 001 keps.txt\r\n/EX\r\n");
  const std::string labels = bbs.ReadLabelFile();
  // Two records of 128 bytes: the one for GONE.ZIP that the tree began with, and the new one for
  // KEPS.TXT sorted behind it at offset 128. The last 8 bytes of the new record are left out of
  // the comparison.
  ASSERT_EQ(labels.size(), 256u);
  EXPECT_EQ(labels.substr(128, 120),
            RecordBytes("C:\\FILES\\KEPS.TXT", "Orbital elements of this week").substr(0, 120));

  // A finding makes the check end with status 1. The findings go to standard output, separated by
  // tabs, and the totals go to standard error.
  EXPECT_EQ(runs[1].status, 1);
  EXPECT_EQ(runs[1].out, "gone\tC:\\FILES\\GONE.ZIP\tGone\n");
  EXPECT_EQ(runs[1].err, "vorrand check: 1 gone, 0 orphan, 0 too-long, 0 duplicate\n");
}

}  // namespace
}  // namespace vorrand::test
