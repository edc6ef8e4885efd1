// The real BBS as the peer of the labels: LinFBB's own daemon xfbbd (Debian's
// fbb package) runs on the test's LinFBB tree, a user logged in over its
// telnet port labels files with LinFBB's own commands, Vorrand edits,
// deletes, copies and moves them, and LinFBB's listings must show what
// Vorrand wrote.
//
// LinFBB spells one file's label path in three ways and each of its
// listings matches only its own spelling, without regard to case:
//   C:\\yapp\x   written by the file server's PUT, COPY and LABEL; the only
//                spelling its LIST shows
//   C:\yapp\\x   written by the BBS's YAPP commands YU and YL; the only one
//                YI shows
//   C:\yapp\x    the plain spelling; only the file server's NEW, which shows
//                every spelling, once per record, lists it
//
// xfbbd runs as support/xfbbd_peer.h runs it; a user logs in over its telnet
// port. Where xfbbd cannot run (not root, no unshare, no xfbbd) the tests
// are skipped with the reason.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/batch_run.h"
#include "support/linfbb_fixture.h"
#include "support/pty_terminal.h"
#include "support/xfbbd_peer.h"

namespace vorrand::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

// LinFBB's records on this computer: 8-byte longs give 168 bytes.
constexpr std::size_t kRecordSize = sizeof(long) == 4 ? 160 : 168;
// How long xfbbd may take to start, or to answer a line: well under a second
// when all is well; a YAPP upload ends with a pause of some 3 s.
constexpr auto kPeerWait = std::chrono::seconds(30);

// One user's connection to xfbbd's telnet port, driven line by line.
class TelnetUser {
 public:
  explicit TelnetUser(int fd) : fd_(fd) {}
  ~TelnetUser() {
    if (fd_ >= 0) close(fd_);
  }
  TelnetUser(const TelnetUser&) = delete;
  TelnetUser& operator=(const TelnetUser&) = delete;

  bool Connected() const { return fd_ >= 0; }

  void Send(std::string_view bytes) {
    while (!bytes.empty() && fd_ >= 0) {
      const ssize_t n = write(fd_, bytes.data(), bytes.size());
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // A line as a telnet client ends it.
  void Line(std::string_view text) { Send(std::string(text) + "\r"); }

  // Waits until what xfbbd wrote since the last wait holds `text`; returns
  // that output up to and including `text` and keeps the rest for the next
  // wait, or nullopt when the time ran out or the connection ended first.
  std::optional<std::string> WaitFor(std::string_view text) {
    const auto deadline = steady_clock::now() + kPeerWait;
    while (true) {
      const std::size_t at = pending_.find(text);
      if (at != std::string::npos) {
        std::string said = pending_.substr(0, at + text.size());
        pending_.erase(0, at + text.size());
        return said;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
      if (left.count() <= 0 || fd_ < 0) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  // What the last waits left unread: for a failure's message.
  const std::string& Pending() const { return pending_; }

 private:
  int fd_;
  std::string pending_;
};

constexpr char kBbsPrompt[] = "BBS (H for help) >";
constexpr char kLabelPrompt[] = "Describe the file, max 40 characters :";

// The file server's prompt in the directory `dir` ("C:\yapp").
std::string DosPrompt(const std::string& dir) { return "] " + dir + ">"; }

// Logs `callsign`, a user new to the BBS, in at the BBS's prompt, and turns
// the listings' pages off (a new user has them), so that a listing runs to
// its end.
::testing::AssertionResult LogIn(TelnetUser& user, const std::string& callsign) {
  if (!user.Connected()) return ::testing::AssertionFailure() << "no connection to xfbbd";
  if (!user.WaitFor("Callsign : ")) return ::testing::AssertionFailure() << user.Pending();
  user.Line(callsign);
  if (!user.WaitFor(kBbsPrompt)) return ::testing::AssertionFailure() << user.Pending();
  user.Line("OP");
  if (!user.WaitFor("You will now have no paging.") || !user.WaitFor(kBbsPrompt)) {
    return ::testing::AssertionFailure() << user.Pending();
  }
  return ::testing::AssertionSuccess();
}

// Sends `line` and returns what xfbbd answers up to and including `prompt`;
// the empty text when it does not come (the test then fails on that).
std::string Ask(TelnetUser& user, const std::string& line, const std::string& prompt) {
  user.Line(line);
  const std::optional<std::string> said = user.WaitFor(prompt);
  EXPECT_TRUE(said) << line << " -> " << user.Pending();
  return said.value_or("");
}

// The file server's PUT of `name` in the directory `dir` with `label`: a
// text file of one line, ended with Ctrl-Z.
void Put(TelnetUser& user, const std::string& dir, const std::string& name,
         const std::string& label) {
  Ask(user, "PUT " + name, kLabelPrompt);
  Ask(user, label, "(end with Ctrl-Z).");
  Ask(user, name + " from LinFBB\r\x1a", DosPrompt(dir));
}

// The BBS's YL of `name` in the yapp area: LinFBB takes the label's first
// word only.
void Yl(TelnetUser& user, const std::string& name, const std::string& word) {
  Ask(user, "YL " + name, kLabelPrompt);
  Ask(user, word, kBbsPrompt);
}

// The BBS's YU of `name` with `label`, the file sent in YAPP: send-init,
// header (name and size), one data block, end of file, end of transfer,
// each of LinFBB's answers awaited. `body` holds no byte that telnet would
// take (CR, LF, 255) and fewer than 256 bytes.
void Yu(TelnetUser& user, const std::string& name, const std::string& label,
        const std::string& body) {
  Ask(user, "YU " + name, kLabelPrompt);
  Ask(user, label, "with YAPP protocol.");
  user.Send("\x05\x01");
  ASSERT_TRUE(user.WaitFor("\x06\x01")) << user.Pending();
  const std::string header = name + '\0' + std::to_string(body.size()) + '\0';
  user.Send(std::string("\x01") + static_cast<char>(header.size()) + header);
  ASSERT_TRUE(user.WaitFor("\x06\x02")) << user.Pending();
  user.Send(std::string("\x02") + static_cast<char>(body.size()) + body + "\x03\x01");
  ASSERT_TRUE(user.WaitFor("\x06\x03")) << user.Pending();
  user.Send("\x04\x01");
  ASSERT_TRUE(user.WaitFor("\x06\x04")) << user.Pending();
  ASSERT_TRUE(user.WaitFor(kBbsPrompt)) << user.Pending();
}

// The label a LinFBB listing (LIST, YI, NEW: "name size date label", maybe
// indented) gives `name` on its first line for it: the text after the date,
// or nullopt when the listing has no such line.
std::optional<std::string> ListedLabel(std::string_view listing, const std::string& name) {
  while (!listing.empty()) {
    const std::size_t end = std::min(listing.find('\n'), listing.size());
    std::string line(listing.substr(0, end));
    listing.remove_prefix(std::min(end + 1, listing.size()));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    line.erase(0, line.find_first_not_of(' '));
    if (!line.starts_with(name + " ")) continue;
    // name, size and date are each followed by blanks; the label is the rest.
    std::size_t field = 0;
    for (int i = 0; i < 3 && field != std::string::npos; ++i) {
      field = line.find_first_not_of(' ', line.find(' ', field));
    }
    return field == std::string::npos ? std::string() : line.substr(field);
  }
  return std::nullopt;
}

// NEW's lines for the directory headed `dir` ("C:\\yapp\copies"): the lines
// of every block with that heading, up to the empty line after each (NEW
// heads a directory again where the records of another come between).
std::string NewBlocks(const std::string& news, const std::string& dir) {
  std::string lines;
  for (std::size_t at = news.find("\n" + dir + "\r\n"); at != std::string::npos;
       at = news.find("\n" + dir + "\r\n", at + 1)) {
    const std::size_t from = at + dir.size() + 3;
    lines += news.substr(from, news.find("\r\n\r\n", from) - from) + "\r\n";
  }
  return lines;
}

// The records of yapplbl.dat whose path is `path` byte for byte, and those
// that name `name` in any spelling.
std::vector<LinFbbRecordFields> RecordsNamed(const std::vector<LinFbbRecordFields>& records,
                                             const std::string& name) {
  std::vector<LinFbbRecordFields> named;
  for (const LinFbbRecordFields& record : records) {
    const std::size_t slash = record.path.rfind('\\');
    if (slash != std::string::npos && record.path.substr(slash + 1) == name) {
      named.push_back(record);
    }
  }
  return named;
}
std::vector<std::string> PathsOf(const std::vector<LinFbbRecordFields>& records) {
  std::vector<std::string> paths;
  for (const LinFbbRecordFields& record : records) paths.push_back(record.path);
  return paths;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Vorrand's page: the row that lists `name`, or 0.
int RowOf(const PtyTerminal& vt, const std::string& name) {
  for (int row = 3; row <= 21; ++row) {
    if (Trimmed(vt.Text(row, 2, 13)) == name) return row;
  }
  return 0;
}
// The label Vorrand shows for `name`.
std::string ShownLabel(const PtyTerminal& vt, const std::string& name) {
  const int row = RowOf(vt, name);
  return row == 0 ? "(" + name + " not listed)" : Trimmed(vt.Text(row, 40, 80));
}
// The row of the cursor bar (blue on green from the first column to the
// last), or 0.
int BarRow(const PtyTerminal& vt) {
  for (int row = 3; row <= 21; ++row) {
    if (vt.CellColour(row, 1) == Colour{1, 2} && vt.CellColour(row, 80) == Colour{1, 2}) {
      return row;
    }
  }
  return 0;
}
// Moves the bar onto `name`.
void BarTo(PtyTerminal& vt, const std::string& name) {
  const int row = RowOf(vt, name);
  const int bar = BarRow(vt);
  ASSERT_NE(row, 0) << name << "\n" << vt.ScreenText();
  ASSERT_NE(bar, 0) << vt.ScreenText();
  for (int i = bar; i < row; ++i) vt.SendKeys({"Down"});
  for (int i = bar; i > row; --i) vt.SendKeys({"Up"});
  ASSERT_TRUE(vt.WaitUntilReady());
  ASSERT_EQ(BarRow(vt), row) << vt.ScreenText();
}
void EditLabel(PtyTerminal& vt, const std::string& name, const std::string& label) {
  BarTo(vt, name);
  vt.SendKeys({"F2", "Alt-D"});
  vt.SendText(label);
  vt.SendKeys({"Enter"});
  ASSERT_TRUE(vt.WaitUntilReady());
  ASSERT_EQ(ShownLabel(vt, name), label) << vt.ScreenText();
}
// F5 or F6 of `name` to `destination`.
void Transfer(PtyTerminal& vt, const std::string& name, bool move, const std::string& destination) {
  BarTo(vt, name);
  vt.SendKeys({move ? "F6" : "F5"});
  ASSERT_TRUE(vt.WaitForText(move ? "[ Move files to: ]" : "[ Copy files to: ]"));
  vt.SendKeys({"Alt-D"});
  vt.SendText(destination);
  vt.SendKeys({"Enter"});
  ASSERT_TRUE(vt.WaitUntilReady());
  ASSERT_EQ(RowOf(vt, name) == 0, move) << vt.ScreenText();
}
void SaveAndQuit(PtyTerminal& vt) {
  vt.SendKeys({"F10"});
  ASSERT_TRUE(vt.WaitForText("update yapplbl.dat ? [Y/N]:")) << vt.ScreenText();
  vt.SendKeys({"y"});
  ASSERT_EQ(vt.WaitForExit(), 0) << vt.ScreenText();
}

TEST(XfbbdLabelsTest, VorrandAndLinFbbsOwnCommandsShowEachOthersLabels) {
  if (const std::optional<std::string> why = WhyNoXfbbd()) GTEST_SKIP() << *why;

  LinFbbFixture bbs;
  MakeXfbbdTree(bbs);
  TempTree& tree = bbs.tree();
  // A LinFBB that has never labelled a file: no yapplbl.dat.
  fs::remove(bbs.LabelFilePath());
  bbs.WriteYappFile("first.txt", "first");
  tree.MakeDir(XfbbdData("fbbdos/yapp/copies"));
  tree.MakeDir(XfbbdData("fbbdos/yapp/moved"));
  const std::string yapp = "C:\\yapp";

  Xfbbd xfbbd(bbs);
  const std::int64_t before = std::time(nullptr);

  // Vorrand starts with no label file, labels a file, and makes the file.
  {
    std::unique_ptr<PtyTerminal> vt = bbs.Start();
    ASSERT_TRUE(vt->WaitForText("TAGGED")) << vt->ScreenText();
    ASSERT_TRUE(vt->WaitUntilReady());
    EditLabel(*vt, "FIRST.TXT", "First from Vorrand");
    SaveAndQuit(*vt);
  }
  {
    const std::string saved = bbs.ReadLabelFile();
    ASSERT_EQ(saved.size(), kRecordSize) << "in the host's record size";
    const std::vector<LinFbbRecordFields> records = LinFbbRecordsOf(saved, kRecordSize);
    EXPECT_EQ(records[0].path, "C:\\\\yapp\\first.txt");  // the file server's spelling
    EXPECT_EQ(records[0].index, 0);
    EXPECT_GE(records[0].date_creation, before);
  }

  // A LinFBB user lists it, and labels files with PUT, LABEL, YL and YU.
  {
    TelnetUser user(xfbbd.ConnectTelnet());
    ASSERT_TRUE(LogIn(user, "G4XYZ")) << xfbbd.LogStart();
    Ask(user, "D", DosPrompt("C:\\"));
    Ask(user, "CD yapp", DosPrompt(yapp));
    const std::string list = Ask(user, "LIST", DosPrompt(yapp));
    EXPECT_EQ(ListedLabel(list, "first.txt"), "First from Vorrand") << list;
    Put(user, yapp, "both.txt", "Put both");
    Put(user, yapp, "put.txt", "Put only");
    Put(user, yapp, "gone.txt", "Put gone");
    // LABEL finds Vorrand's record by its bytes: it changes it, adding none.
    Ask(user, "LABEL first.txt", kLabelPrompt);
    Ask(user, "First from LinFBB", DosPrompt(yapp));
    Ask(user, "EXIT", kBbsPrompt);
    Yl(user, "both.txt", "Yl");
    Yl(user, "gone.txt", "Yl");
    Yu(user, "yu.bin", "Yu label", "yu data");
    Yu(user, "moving.bin", "Yu moving", "moving data");
    user.Line("B");
  }
  {
    // What LinFBB wrote, as Vorrand must read it.
    const std::vector<LinFbbRecordFields> records =
        LinFbbRecordsOf(bbs.ReadLabelFile(), kRecordSize);
    using Paths = std::vector<std::string>;
    EXPECT_EQ(PathsOf(RecordsNamed(records, "first.txt")), Paths{"C:\\\\yapp\\first.txt"});
    EXPECT_EQ(PathsOf(RecordsNamed(records, "both.txt")),
              (Paths{"C:\\\\yapp\\both.txt", "C:\\yapp\\\\both.txt"}));
    EXPECT_EQ(PathsOf(RecordsNamed(records, "yu.bin")), Paths{"C:\\yapp\\\\yu.bin"});
    EXPECT_EQ(records.size(), 8u) << "first, both twice, put, gone twice, yu, moving";
  }

  // Vorrand shows LinFBB's labels, and edits, deletes, copies and moves.
  {
    std::unique_ptr<PtyTerminal> vt = bbs.Start();
    ASSERT_TRUE(vt->WaitForText("TAGGED")) << vt->ScreenText();
    ASSERT_TRUE(vt->WaitUntilReady());
    EXPECT_EQ(ShownLabel(*vt, "FIRST.TXT"), "First from LinFBB") << vt->ScreenText();
    EXPECT_EQ(ShownLabel(*vt, "PUT.TXT"), "Put only");
    EXPECT_EQ(ShownLabel(*vt, "YU.BIN"), "Yu label");
    // Of PUT's and YL's records the later one.
    EXPECT_EQ(ShownLabel(*vt, "BOTH.TXT"), "Yl");
    EditLabel(*vt, "BOTH.TXT", "Both from Vorrand");
    EditLabel(*vt, "YU.BIN", "Yu from Vorrand");
    BarTo(*vt, "GONE.TXT");
    vt->SendKeys({"F3"});
    ASSERT_TRUE(vt->WaitForText("Delete GONE.TXT ? [Y/N]: "));
    vt->SendKeys({"y"});
    ASSERT_TRUE(vt->WaitUntilReady());
    ASSERT_EQ(RowOf(*vt, "GONE.TXT"), 0) << vt->ScreenText();
    Transfer(*vt, "PUT.TXT", false, "C:\\YAPP\\COPIES");
    Transfer(*vt, "MOVING.BIN", true, "C:\\YAPP\\MOVED");
    SaveAndQuit(*vt);
  }
  const std::vector<LinFbbRecordFields> records = LinFbbRecordsOf(bbs.ReadLabelFile(), kRecordSize);
  EXPECT_EQ(RecordsNamed(records, "both.txt").size(), 2u) << "no record more for an edit";
  EXPECT_TRUE(RecordsNamed(records, "gone.txt").empty()) << "none left after a delete";

  // A user who never listed before sees Vorrand's labels in LIST, NEW and YI.
  {
    TelnetUser user(xfbbd.ConnectTelnet());
    ASSERT_TRUE(LogIn(user, "K1NEW")) << xfbbd.LogStart();
    Ask(user, "D", DosPrompt("C:\\"));
    Ask(user, "CD yapp", DosPrompt(yapp));
    const std::string list = Ask(user, "LIST", DosPrompt(yapp));
    EXPECT_EQ(ListedLabel(list, "first.txt"), "First from LinFBB") << list;
    EXPECT_EQ(ListedLabel(list, "both.txt"), "Both from Vorrand") << list;
    EXPECT_EQ(ListedLabel(list, "yu.bin"), "Yu from Vorrand") << list;
    EXPECT_EQ(ListedLabel(list, "put.txt"), "Put only") << list;
    EXPECT_EQ(ListedLabel(list, "gone.txt"), std::nullopt) << list;
    Ask(user, "CD copies", DosPrompt(yapp + "\\copies"));
    const std::string copies = Ask(user, "LIST", DosPrompt(yapp + "\\copies"));
    EXPECT_EQ(ListedLabel(copies, "put.txt"), "Put only") << copies;
    Ask(user, "CD ..", DosPrompt(yapp));
    Ask(user, "CD moved", DosPrompt(yapp + "\\moved"));
    const std::string moved = Ask(user, "LIST", DosPrompt(yapp + "\\moved"));
    EXPECT_EQ(ListedLabel(moved, "moving.bin"), "Yu moving") << moved;
    // NEW lists by directory, headed by the records' spelling of it.
    const std::string news = Ask(user, "NEW", DosPrompt("C:\\"));
    EXPECT_EQ(ListedLabel(NewBlocks(news, "C:\\\\yapp"), "first.txt"), "First from LinFBB") << news;
    EXPECT_EQ(ListedLabel(NewBlocks(news, "C:\\\\yapp\\copies"), "put.txt"), "Put only") << news;
    EXPECT_EQ(ListedLabel(NewBlocks(news, "C:\\\\yapp\\moved"), "moving.bin"), "Yu moving") << news;
    Ask(user, "EXIT", kBbsPrompt);
    const std::string yi = Ask(user, "YI", kBbsPrompt);
    EXPECT_EQ(ListedLabel(yi, "both.txt"), "Both from Vorrand") << yi;
    EXPECT_EQ(ListedLabel(yi, "yu.bin"), "Yu from Vorrand") << yi;
    user.Line("B");
  }
}

TEST(XfbbdLabelsTest, XfbbdDropsTheRecordsOfMissingFilesAtItsStartAndKeepsTheFileSize) {
  if (const std::optional<std::string> why = WhyNoXfbbd()) GTEST_SKIP() << *why;

  const std::string kept = LinFbbRecordBytes(kRecordSize, "C:\\\\yapp\\kept.txt", "Kept");
  const std::string yapp_kept =
      LinFbbRecordBytes(kRecordSize, "C:\\yapp\\\\yapp.bin", "Kept too", "G4XYZ", 7, 1'700'000'000);
  const std::string lost = LinFbbRecordBytes(kRecordSize, "C:\\yapp\\lost.txt", "Lost");
  const std::string free_record(kRecordSize, '\0');
  LinFbbFixture bbs(lost + kept + free_record + yapp_kept);
  MakeXfbbdTree(bbs);
  bbs.WriteYappFile("kept.txt", "kept");
  bbs.WriteYappFile("yapp.bin", "yapp");

  Xfbbd xfbbd(bbs);
  TelnetUser user(xfbbd.ConnectTelnet());  // xfbbd listens once it has set up
  ASSERT_TRUE(LogIn(user, "G4XYZ")) << xfbbd.LogStart();
  EXPECT_EQ(bbs.ReadLabelFile(), kept + yapp_kept + free_record + free_record);
}

// The batch command beside a running xfbbd: what `vorrand label` sets,
// LinFBB's LIST and YI show; a file LinFBB labelled through PUT and YL gets
// the text in both records, none more; `--delete` leaves no record.
TEST(XfbbdLabelsTest, TheBatchLabelCommandAndLinFbbShowEachOthersLabels) {
  if (const std::optional<std::string> why = WhyNoXfbbd()) GTEST_SKIP() << *why;

  LinFbbFixture bbs;
  MakeXfbbdTree(bbs);
  fs::remove(bbs.LabelFilePath());
  bbs.WriteYappFile("script.txt", "from a script");
  const std::string yapp = "C:\\yapp";
  Xfbbd xfbbd(bbs);
  // The user stays logged in while the script runs (the BBS has one channel).
  TelnetUser user(xfbbd.ConnectTelnet());
  ASSERT_TRUE(LogIn(user, "G4XYZ")) << xfbbd.LogStart();
  Ask(user, "D", DosPrompt("C:\\"));
  Ask(user, "CD yapp", DosPrompt(yapp));
  Put(user, yapp, "both.txt", "Put both");
  Put(user, yapp, "put.txt", "Put only");
  Ask(user, "EXIT", kBbsPrompt);
  Yl(user, "both.txt", "Yl");
  const auto label = [&](const std::vector<std::string>& args) {
    std::vector<std::string> all = {"label"};
    all.insert(all.end(), args.begin(), args.end());
    return RunVorrandBatch(all, bbs.Env(), bbs.tree().root());
  };
  EXPECT_EQ(label({bbs.YappDir() + "/both.txt"}).out, "Yl\n");
  EXPECT_EQ(label({"C:\\YAPP\\PUT.TXT"}).out, "Put only\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{bbs.YappDir() + "/script.txt", "By the script"},
        std::vector<std::string>{"C:\\YAPP\\BOTH.TXT", "Both by the script"},
        std::vector<std::string>{"--delete", bbs.YappDir() + "/put.txt"}}) {
    const BatchRun run = label(args);
    EXPECT_EQ(run.status, 0) << run.err;
  }
  const std::vector<LinFbbRecordFields> records = LinFbbRecordsOf(bbs.ReadLabelFile(), kRecordSize);
  EXPECT_EQ(RecordsNamed(records, "both.txt").size(), 2u) << "no record more for an edit";
  EXPECT_TRUE(RecordsNamed(records, "put.txt").empty()) << "none left after a delete";
  EXPECT_EQ(PathsOf(RecordsNamed(records, "script.txt")),
            std::vector<std::string>{"C:\\\\yapp\\script.txt"});

  Ask(user, "D", DosPrompt("C:\\"));
  Ask(user, "CD yapp", DosPrompt(yapp));
  const std::string list = Ask(user, "LIST", DosPrompt(yapp));
  EXPECT_EQ(ListedLabel(list, "script.txt"), "By the script") << list;
  EXPECT_EQ(ListedLabel(list, "both.txt"), "Both by the script") << list;
  // The file stays, listed without a label.
  EXPECT_EQ(ListedLabel(list, "put.txt"), "") << list;
  Ask(user, "EXIT", kBbsPrompt);
  const std::string yi = Ask(user, "YI", kBbsPrompt);
  EXPECT_EQ(ListedLabel(yi, "both.txt"), "Both by the script") << yi;
  user.Line("B");
}

}  // namespace
}  // namespace vorrand::test
