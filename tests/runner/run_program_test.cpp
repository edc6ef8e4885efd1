/*
 * Runs small shell scripts as DOS programs and checks what reaches the child and what comes back.
 * A script leaves its arguments, directory and ignored signals in a file that the test reads after
 * the run. The results fall into three groups: a child that ran, whatever its exit status, one
 * ended by a signal, and one that never started; the last two show a message. The fixture changes
 * the working directory of the whole process, so it has to put it back.
 */
#include "runner/run_program.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/memory_screen.h"
#include "support/temp_tree.h"

namespace vorrand {
namespace {

namespace fs = std::filesystem;
using test::MemoryScreen;
using test::TempTree;

// A child that records its arguments, one a line, then its working directory
// and the signals it starts with ignored, beside itself; then ends with 3.
constexpr std::string_view kRecorder =
    "#!/bin/sh\n"
    "out=\"$(dirname \"$0\")/record\"\n"
    "printf '%s\\n' \"$@\" > \"$out\"\n"
    "pwd >> \"$out\"\n"
    "grep SigIgn /proc/$$/status >> \"$out\"\n"
    "exit 3\n";

class RunProgramTest : public testing::Test {
 protected:
  // The script can be started only with its execute permission. The current directory lies two
  // levels down, so that relative arguments and the directory the child sees can be told from the
  // root.
  RunProgramTest() {
    tree_.Write("BIN/RECORD.EXE", kRecorder);
    fs::permissions(tree_.Path("BIN/RECORD.EXE"), fs::perms::owner_all);
    tree_.Write("DATA/A.TXT", "a");
    tree_.MakeDir("DATA/WORK");
    EXPECT_EQ(dos_.ChangeDir("C:\\DATA\\WORK"), DosError::kNone);
  }
  // The body runs before the members are destroyed, so the process has left the tree when tree_
  // goes. The error_code form keeps a failure from throwing out of a destructor.
  ~RunProgramTest() override {
    std::error_code error;
    fs::current_path(start_, error);
  }

  // Cuts the record at each line end. Empty lines are kept, and text after the last line end is
  // dropped.
  std::vector<std::string> RecordLines() const {
    std::vector<std::string> lines;
    std::string text = tree_.Read("BIN/record");
    for (std::string::size_type end; (end = text.find('\n')) != std::string::npos;) {
      lines.push_back(text.substr(0, end));
      text.erase(0, end + 1);
    }
    return lines;
  }

  // Initialised before the constructor's body calls ChangeDir, so it holds the directory the
  // process came from.
  fs::path start_ = fs::current_path();
  TempTree tree_;
  Dos dos_{{DriveMapping{'C', tree_.root()}}};
  MemoryScreen screen_;
};

// A relative path stays relative with its slashes turned, while one with a drive becomes a full
// host path. The switch /EX passes unchanged, and the two blanks after A.TXT make no empty
// argument.
TEST_F(RunProgramTest, SplitsTheCommandLineAndHandsPathsOverInHostForm) {
  EXPECT_EQ(RunProgram(screen_, dos_, "C:\\BIN\\RECORD.EXE",
                       "..\\A.TXT  -sb 5000 C:\\DATA\\A.TXT -t /EX"),
            RunResult::kRan);
  const std::vector<std::string> expected = {
      "../A.TXT", "-sb", "5000", tree_.Path("DATA/A.TXT"), "-t", "/EX", tree_.Path("DATA/WORK")};
  std::vector<std::string> lines = RecordLines();
  // Six arguments and the directory make seven lines; the eighth holds the ignored signals, which
  // depend on the environment and are left out of the comparison.
  ASSERT_EQ(lines.size(), expected.size() + 1);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1), expected);
  // The child's exit code 3 is not a failure, and nothing is shown for it.
  EXPECT_TRUE(screen_.WindowTexts().empty());
  EXPECT_EQ(screen_.child_runs(), 1);
}

// The arguments arrive already split, so the blank in the name must not divide it again, though
// the path is still turned into host form.
TEST_F(RunProgramTest, PassesAnArgumentWithBlanksWhole) {
  tree_.Write("DATA/MY FILE.ZIP", "z");
  EXPECT_EQ(RunProgramArgs(screen_, dos_, "C:\\BIN\\RECORD.EXE", {"..\\MY FILE.ZIP", "-t"}),
            RunResult::kRan);
  const std::vector<std::string> lines = RecordLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "../MY FILE.ZIP");
  EXPECT_EQ(lines[1], "-t");
}

// An ignored signal stays ignored across exec, whereas a handler falls back to the default. If the
// runner ignores Ctrl-C while it waits, that must not pass to the child, and the handler must be
// back afterwards.
TEST_F(RunProgramTest, TheChildGetsCtrlCAndThisProgramKeepsItsHandler) {
  struct sigaction mine {};
  mine.sa_handler = [](int) {};
  sigemptyset(&mine.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGINT, &mine, &before), 0);

  EXPECT_EQ(RunProgram(screen_, dos_, "C:\\BIN\\RECORD.EXE", ""), RunResult::kRan);

  struct sigaction after {};
  // One call puts the old handler back and reads the one that RunProgram left in place.
  sigaction(SIGINT, &before, &after);
  EXPECT_EQ(after.sa_handler, mine.sa_handler);
  const std::vector<std::string> lines = RecordLines();
  ASSERT_FALSE(lines.empty());
  // SigIgn is a hexadecimal mask; bit 1 is SIGINT, bit 2 SIGQUIT.
  const std::string mask = lines.back().substr(lines.back().find_last_of(" \t") + 1);
  // Signal n has bit n-1, so SIGINT (2) gives 2 and SIGQUIT (3) gives 4, together 6.
  EXPECT_EQ(std::stoull(mask, nullptr, 16) & 0x6, 0u) << lines.back();
}

TEST_F(RunProgramTest, MapsAFailedStartToItsCodeAndShowsItsMessage) {
  // A valid script without execute permission can be refused before any start. NOSHEBANG.EXE has
  // the permission but no format the system knows, so it fails only at the start itself.
  tree_.Write("BIN/PLAIN.EXE", "#!/bin/sh\nexit 0\n");
  fs::permissions(tree_.Path("BIN/PLAIN.EXE"), fs::perms::owner_read | fs::perms::owner_write);
  tree_.Write("BIN/NOSHEBANG.EXE", "\x01\x02 not a program");
  fs::permissions(tree_.Path("BIN/NOSHEBANG.EXE"), fs::perms::owner_all);
  const std::string unknown = "Dos-shell error ?: Unknown error - report to the author.";
  // Only a file that looks runnable takes the terminal from the program.
  const struct {
    std::string program;
    RunResult result;
    std::string message;
    // How often the terminal was given up: 1 only for NOSHEBANG.EXE, which passes every check made
    // beforehand.
    int child_runs;
  } cases[] = {
      {"C:\\BIN\\7PLUS.EXE", RunResult::kFileNotFound, "Dos-shell error 2: File not found", 0},
      {"C:\\NOBIN\\7PLUS.EXE", RunResult::kPathNotFound, "Dos-shell error 3: Path not found", 0},
      {"C:\\BIN\\RECORD.EXE\\7PLUS.EXE", RunResult::kPathNotFound,
       "Dos-shell error 3: Path not found", 0},
      {"C:\\BIN\\PLAIN.EXE", RunResult::kAccessDenied, unknown, 0},
      {"C:\\BIN", RunResult::kAccessDenied, unknown, 0},
      {"C:\\BIN\\NOSHEBANG.EXE", RunResult::kAccessDenied, unknown, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    // A new screen for each case, so that windows and counts start from nothing.
    MemoryScreen screen;
    EXPECT_EQ(RunProgram(screen, dos_, c.program, "..\\A.TXT"), c.result);
    EXPECT_EQ(screen.WindowTexts(), std::vector<std::string>{c.message});
    EXPECT_EQ(screen.open_windows(), 0u);
    EXPECT_EQ(screen.child_runs(), c.child_runs);
  }
  EXPECT_FALSE(tree_.Exists("BIN/record"));
}

TEST_F(RunProgramTest, CountsAChildEndedByASignalAsInterrupted) {
  // Each child does some of its work, then a signal ends it, as Ctrl-C
  // reaching it does.
  for (const char* signal_name : {"INT", "TERM", "KILL"}) {
    SCOPED_TRACE(signal_name);
    // The script signals itself through $$. Its exit 0 is reached only if the signal does not end
    // it, and the result would then be kRan.
    tree_.Write("BIN/KILLED.EXE", std::string("#!/bin/sh\n"
                                              "echo part > \"$(dirname \"$0\")/record\"\n"
                                              "kill -") +
                                      signal_name + " $$\nexit 0\n");
    fs::permissions(tree_.Path("BIN/KILLED.EXE"), fs::perms::owner_all);
    MemoryScreen screen;
    EXPECT_EQ(RunProgram(screen, dos_, "C:\\BIN\\KILLED.EXE", "..\\A.TXT"),
              RunResult::kInterrupted);
    EXPECT_EQ(screen.WindowTexts(), std::vector<std::string>{"Dos-shell: Program interrupted"});
    EXPECT_EQ(screen.delays(), std::vector<int>{1200});
    EXPECT_EQ(screen.open_windows(), 0u);
    EXPECT_EQ(screen.child_runs(), 1);
    // What the child wrote before the signal stays on disk; the runner does not clean up after it.
    EXPECT_EQ(tree_.Read("BIN/record"), "part\n");
  }
}

TEST(ShowRunErrorTest, ShowsTheTextOfEachCodeFor1200Ms) {
  // Calls the display directly, which also covers kInsufficientMemory, a result that no run in
  // these tests brings about.
  const struct {
    RunResult result;
    std::string text;
  } cases[] = {
      {RunResult::kFileNotFound, "Dos-shell error 2: File not found"},
      {RunResult::kPathNotFound, "Dos-shell error 3: Path not found"},
      {RunResult::kInsufficientMemory, "Dos-shell error 8: Insufficient memory"},
      {RunResult::kAccessDenied, "Dos-shell error ?: Unknown error - report to the author."},
      {RunResult::kInterrupted, "Dos-shell: Program interrupted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.result));
    test::MemoryScreen screen;
    ShowRunError(screen, c.result);
    EXPECT_EQ(screen.WindowTexts(), std::vector<std::string>{c.text});
    EXPECT_EQ(screen.delays(), std::vector<int>{1200});
    EXPECT_EQ(screen.open_windows(), 0u);
  }
}

// A child's exit status and the last line of its standard error, for the
// caller that asks; its standard output is not taken.
TEST_F(RunProgramTest, GivesTheExitStatusAndTheLastLineOfStandardError) {
  // The line wanted is the last one that is not blank, trimmed, with tabs as blanks and at most
  // 255 characters. After a carriage return the later text counts, so 10% followed by 100% gives
  // 100%. The UTF-8 bytes 303 251 (octal) become the single DOS character 0x82.
  const struct {
    const char* what;
    std::string script;  // the body of a shell script
    int status;
    std::string line;
  } cases[] = {
      {"silent", "exit 0\n", 0, ""},
      {"standard output only", "echo done\nexit 0\n", 0, ""},
      {"lines and blank lines after them",
       "echo first >&2\necho '  too many parts (255 at most)  ' >&2\necho >&2\n"
       "printf '  \\t\\n' >&2\nexit 4\n",
       4, "too many parts (255 at most)"},
      {"a line without its line end", "printf 'no end' >&2\nexit 1\n", 1, "no end"},
      {"a line rewound by carriage returns", "printf '10%%\\r100%%\\r\\n' >&2\nexit 0\n", 0,
       "100%"},
      {"tabs and a character beyond ASCII",
       "printf 'bad\\tsize \\303\\251t\\303\\251\\n' >&2\nexit 255\n", 255, "bad size \x82t\x82"},
      {"a long line", "head -c 5000 /dev/zero | tr '\\0' x >&2\nexit 2\n", 2,
       std::string(255, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tree_.Write("BIN/END.EXE", "#!/bin/sh\n" + c.script);
    fs::permissions(tree_.Path("BIN/END.EXE"), fs::perms::owner_all);
    ChildEnd end;
    // Both fields start with wrong values, so a field that the run does not set shows even where 0
    // or an empty line is expected.
    end.exit_status = 99;
    end.last_error_line = "left over";
    EXPECT_EQ(RunProgramArgs(screen_, dos_, "C:\\BIN\\END.EXE", {}, &end), RunResult::kRan);
    EXPECT_EQ(end.exit_status, c.status);
    EXPECT_EQ(end.last_error_line, c.line);
  }
  // A program that does not start leaves nothing of an earlier run.
  ChildEnd end{7, "earlier"};
  // The result is cleared even though nothing ran, so an exit status of 0 means success only
  // together with kRan.
  EXPECT_EQ(RunProgramArgs(screen_, dos_, "C:\\BIN\\NONE.EXE", {}, &end), RunResult::kFileNotFound);
  EXPECT_EQ(end.exit_status, 0);
  EXPECT_EQ(end.last_error_line, "");
}

}  // namespace
}  // namespace vorrand
