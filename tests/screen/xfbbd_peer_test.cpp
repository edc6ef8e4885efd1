// The real BBS as the peer: Vorrand posts on a LinFBB installation, then
// LinFBB's own daemon xfbbd (Debian's fbb package) imports mail.in, and each
// block must stand in its message directory DIRMES.SYS with the right type,
// sender, addressee and title, its body in the message file.
//
// xfbbd runs in a network namespace of its own with no interface up, so that
// it can reach nothing, with its console socket off (-n), its whole tree in
// the test's temporary directory (its program directories too, empty, so
// that it runs nothing of the host's), and is stopped by its PID. It imports
// mail.in as it starts; later it looks only at the turn of each minute, so
// the posting comes first. Where that cannot be (not root, no unshare, no
// xfbbd) the test is skipped with the reason.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/linfbb_fixture.h"
#include "support/pty_terminal.h"

namespace vorrand::test {
namespace {

namespace fs = std::filesystem;

constexpr char kXfbbd[] = "/usr/sbin/xfbbd";
// How long xfbbd may take to start and import: about a second and a half
// when all is well.
constexpr auto kImportWait = std::chrono::seconds(30);
constexpr rlim_t kLogBytes = 8 << 20;

// One message of DIRMES.SYS, the BBS's message directory: a record per
// message (after a first record of its own) in xfbbd's layout for 8-byte C
// longs: type at 0, number at 2, sender at 74, addressee at 81, title at 101.
struct Message {
  char type = 0;
  std::int64_t number = 0;
  std::string sender, addressee, title;
};
constexpr std::size_t kDirmesRecord = 222;

std::string Field(std::string_view record, std::size_t at, std::size_t size) {
  const std::string_view field = record.substr(at, size);
  return std::string(field.substr(0, field.find('\0')));
}

std::vector<Message> ReadDirmes(const std::string& bytes) {
  std::vector<Message> messages;
  for (std::size_t at = kDirmesRecord; at + kDirmesRecord <= bytes.size(); at += kDirmesRecord) {
    const std::string_view record = std::string_view(bytes).substr(at, kDirmesRecord);
    Message message;
    message.type = record[0];
    for (int i = 7; i >= 0; --i) {
      message.number = message.number << 8 | static_cast<unsigned char>(record[2 + i]);
    }
    message.sender = Field(record, 74, 7);
    message.addressee = Field(record, 81, 7);
    message.title = Field(record, 101, 61);
    messages.push_back(message);
  }
  return messages;
}

// Why xfbbd cannot run here, or nullopt when it can.
std::optional<std::string> WhyNoXfbbd() {
  if (geteuid() != 0) return "xfbbd needs root here (for its own network namespace)";
  if (access(kXfbbd, X_OK) != 0) return std::string(kXfbbd) + " is missing (Debian package fbb)";
  if (std::system("unshare -n true >/dev/null 2>&1") != 0) return "unshare -n does not work here";
  return std::nullopt;
}

// The rest of xfbbd's tree beside the fixture's LinFBB installation: its
// configuration directory (Debian's samples, a port file of one telnet port
// and a reject.sys that holds nothing), its data and message directories,
// and empty program directories.
class XfbbdTree {
 public:
  explicit XfbbdTree(LinFbbFixture& bbs) : bbs_(bbs) {
    TempTree& tree = bbs.tree();
    for (const fs::directory_entry& entry : fs::directory_iterator("/etc/ax25/fbb")) {
      const std::string name = entry.path().filename().string();
      if (name == "fbb.conf" || name.ends_with(".sample")) continue;
      fs::copy(entry.path(), tree.Path("etc/ax25/fbb/" + name), fs::copy_options::recursive);
    }
    tree.Write("etc/ax25/fbb/port.sys",
               "# Com ports and TNCs\n  1 1\n"
               "#Com Interface Address Baud\n 1 9 189C 0\n"
               "#TNC NbCh Com MultCh Pacln Maxfr NbFwd MxBloc M/P-Fwd Mode Freq\n"
               "  0 0 0 0 0 0 0 0 00/01 ---- File-fwd.\n"
               "  1 1 1 0 250 2 1 10 13/60 TUY Telnet\n");
    // Debian's sample holds every bulletin made here ("L B * * * * 0"), and a
    // held message loses the first 7 bytes of its body, 7PLUS's start line.
    tree.Write("etc/ax25/fbb/reject.sys", "# Nothing is rejected or held.\n");
    for (const char* dir : {"mail", "binmail"}) {
      for (int n = 0; n <= 9; ++n) tree.MakeDir(Data(dir) + "/mail" + std::to_string(n));
    }
    for (const char* dir : {"oldmail", "log", "wp", "docs", "pg", "filter", "server", "tool"}) {
      tree.MakeDir(Data(dir));
    }
    tree.Write(Data("sat/satel.dat"), "");  // else xfbbd asks whether to make it
  }

  // fbb.conf's lines for xfbbd beyond the fixture's.
  std::string ConfLines() const {
    std::string lines = "qraloc = JP20QH\ncity = Testing\nname = Sysop\n";
    const struct {
      const char* key;
      const char* dir;
    } dirs[] = {{"messages", "mail"}, {"compressed", "binmail"}, {"docs", "docs"}, {"pg", "pg"},
                {"fdir", "filter"},   {"sdir", "server"},        {"tdir", "tool"}};
    for (const auto& d : dirs)
      lines += std::string(d.key) + " = " + bbs_.tree().Path(Data(d.dir)) + "\n";
    return lines;
  }

  static std::string Data(const std::string& relative) { return "var/ax25/fbb/" + relative; }

 private:
  LinFbbFixture& bbs_;
};

// xfbbd started in a network namespace of its own; stopped by its PID.
class Xfbbd {
 public:
  // xfbbd asks on its terminal before making each of its files, and asks
  // again at once, without end, when its input has ended: `yes Y` answers.
  // Its output goes to `log`, which may grow to kLogBytes.
  Xfbbd(const std::string& conf, const std::string& data_dir, const std::string& log) {
    int answers[2];
    if (pipe(answers) != 0) return;
    yes_ = fork();
    if (yes_ == 0) {
      dup2(answers[1], 1);
      close(answers[0]);
      close(answers[1]);
      execlp("yes", "yes", "Y", static_cast<char*>(nullptr));
      _exit(127);
    }
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || chdir(data_dir.c_str()) != 0) _exit(127);
      dup2(answers[0], 0);
      dup2(out, 1);
      dup2(out, 2);
      close(answers[0]);
      close(answers[1]);
      // A file limit ends a run gone wrong before it fills the disk.
      const rlimit limit{kLogBytes, kLogBytes};
      setrlimit(RLIMIT_FSIZE, &limit);
      setenv("FBBCONF", conf.c_str(), 1);
      execlp("unshare", "unshare", "-n", kXfbbd, "-n", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(answers[0]);
    close(answers[1]);
  }
  ~Xfbbd() { Stop(); }
  Xfbbd(const Xfbbd&) = delete;
  Xfbbd& operator=(const Xfbbd&) = delete;

  bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

  void Stop() {
    End(pid_);
    End(yes_);
  }

 private:
  // Ends the child `pid` with SIGTERM, or SIGKILL when it stays.
  static void End(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (kill(pid, 0) == 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }

  pid_t pid_ = -1;
  pid_t yes_ = -1;
};

// The start of xfbbd's output, for a failure's message.
std::string LogStart(const TempTree& tree) { return tree.Read("xfbbd.log").substr(0, 3000); }

// Moves the cursor bar `downs` rows down, then F9 on the file there, sent
// with `type` to `destination`; waits for the notice of the sending.
void Send(PtyTerminal& vt, int downs, const std::string& name, const std::string& destination,
          const std::string& type) {
  for (int i = 0; i < downs; ++i) vt.SendKeys({"Down"});
  vt.SendKeys({"F9"});
  ASSERT_TRUE(vt.WaitForText("Sending: " + name + " using 7PLUS")) << vt.ScreenText();
  ASSERT_TRUE(vt.WaitUntilReady());
  vt.SendKeys({"Alt-D", destination, "Tab", "Alt-D", type, "F10"});
  ASSERT_TRUE(vt.WaitForText(name + " sent to " + destination)) << vt.ScreenText();
  ASSERT_TRUE(vt.WaitUntilReady());
}

TEST(XfbbdPeerTest, FilesEveryPostedBlockAsAMessage) {
  if (const std::optional<std::string> why = WhyNoXfbbd()) GTEST_SKIP() << *why;
  if (sizeof(long) != 8) GTEST_SKIP() << "DIRMES.SYS is read here in its layout for 8-byte longs";

  LinFbbFixture bbs;
  XfbbdTree xfbbd_tree(bbs);
  bbs.WriteConf(bbs.ConfText(xfbbd_tree.ConfLines()));
  bbs.WriteYappFile("keps.zip", "PK keps");
  bbs.WriteYappFile("readme.txt", "read me");
  TempTree& tree = bbs.tree();
  tree.MakeDir("bin");
  fs::create_symlink(VORRAND_PROGRAM_stand_in_encoder, tree.Path("bin/7plus"));
  // keps.zip in two parts; readme.txt in one, the encoder's own.
  const std::string part1 = " go_7+. 001 of 002 keps.zip 0000012 0001 (7PLUS v2.2)\r\nKEPS ONE\r\n";
  const std::string part2 = " go_7+. 002 of 002 keps.zip 0000012 0001 (7PLUS v2.2)\r\nKEPS TWO\r\n";
  tree.Write("bin/encoder_out/P01", part1 + "/EX\r\n");
  tree.Write("bin/encoder_out/P02", part2 + "/EX\r\n");

  {
    std::unique_ptr<PtyTerminal> vt = bbs.Start({"PATH=" + tree.Path("bin") + ":/usr/bin:/bin"});
    ASSERT_TRUE(vt->WaitForText("README.TXT")) << vt->ScreenText();
    Send(*vt, 2, "KEPS.ZIP", "ALL", "b");  // past "." and ".."
    fs::remove_all(tree.Path("bin/encoder_out"));
    Send(*vt, 1, "README.TXT", "F6ABC", "p");
    vt->SendKeys({"F10"});
    ASSERT_EQ(vt->WaitForExit(), 0);
  }
  ASSERT_TRUE(fs::exists(bbs.ImportPath()));

  const std::string dirmes = tree.Path(XfbbdTree::Data("dirmes.sys"));
  {
    Xfbbd xfbbd(bbs.ConfPath(), bbs.DataDir(), tree.Path("xfbbd.log"));
    const auto deadline = std::chrono::steady_clock::now() + kImportWait;
    // xfbbd unlinks mail.in once it has filed its last message.
    while ((fs::exists(bbs.ImportPath()) || !fs::exists(dirmes)) &&
           std::chrono::steady_clock::now() < deadline && xfbbd.Running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    xfbbd.Stop();
  }
  ASSERT_FALSE(fs::exists(bbs.ImportPath())) << "xfbbd did not import mail.in:\n" << LogStart(tree);

  const std::vector<Message> messages = ReadDirmes(tree.Read(XfbbdTree::Data("dirmes.sys")));
  ASSERT_EQ(messages.size(), 3u) << LogStart(tree);
  const struct {
    char type;
    std::string addressee, title, body;
  } expected[] = {
      {'B', "ALL", "KEPS.P01 [2 file(s)]", part1},
      {'B', "ALL", "KEPS.P02 [2 file(s)]", part2},
      {'P', "F6ABC", "README.7PL [1 file(s)]", " go_7+. 001 of 001 readme.txt\r\n"},
  };
  for (std::size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(expected[i].title);
    EXPECT_EQ(messages[i].type, expected[i].type);
    EXPECT_EQ(messages[i].sender, "F6XYZ");
    EXPECT_EQ(messages[i].addressee, expected[i].addressee);
    EXPECT_EQ(messages[i].title, expected[i].title);
    // The body is the block after its title line: the empty line, then the
    // encoder's lines without the "/EX" that ended the message.
    char file[32];
    std::snprintf(file, sizeof file, "mail%d/m_%06lld.mes",
                  static_cast<int>(messages[i].number % 10),
                  static_cast<long long>(messages[i].number));
    EXPECT_EQ(tree.Read(XfbbdTree::Data("mail/") + file), "\r\n" + expected[i].body);
  }
  // Nothing was held: a held message would lie in a .hld file.
  for (const fs::directory_entry& entry :
       fs::directory_iterator(tree.Path(XfbbdTree::Data("mail")))) {
    EXPECT_NE(entry.path().extension(), ".hld") << entry.path();
  }
}

}  // namespace
}  // namespace vorrand::test
