/*
 * Prepares a configuration tree for a real xfbbd, runs it in its own network namespace and
 * connects to its telnet port from the test. MakeXfbbdTree must come before the Xfbbd object,
 * which forks two children: `yes`, to answer start-up questions through a pipe, and xfbbd itself.
 * ConnectTelnet then polls until the namespace exists and the port accepts, and Stop ends both
 * children. What xfbbd prints goes to a log inside the tree.
 */
#include "support/xfbbd_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace vorrand::test {

namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

constexpr char kXfbbd[] = "/usr/sbin/xfbbd";
// The port table takes the number in hexadecimal: 0x189C = 4096 + 2048 + 144 + 12 = 6300. The two
// must change together.
constexpr std::uint16_t kTelnetPort = 6300;  // 189C in port.sys
// How long xfbbd may take to set up and listen: about a second and a half
// when all is well.
constexpr auto kStartWait = std::chrono::seconds(30);
// 8 << 20 is 8388608 bytes, or 8 MiB.
constexpr rlim_t kLogBytes = 8 << 20;

// The identity of a network namespace file, to tell xfbbd's from the test's.
std::optional<ino_t> NamespaceOf(const std::string& ns_file) {
  // stat follows the /proc link to the namespace itself, whose inode number is the same for
  // processes that share it.
  struct stat st;
  if (stat(ns_file.c_str(), &st) != 0) return std::nullopt;
  return st.st_ino;
}

// Ends the child `pid` with SIGTERM, or SIGKILL when it stays.
void End(pid_t& pid) {
  // kill takes 0 and negative numbers as groups of processes, so a child that was never started
  // must not reach it.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // Up to 100 rounds of 50 ms, about 5 seconds, for an orderly end. The waitpid that sees the end
  // also collects the child.
  for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (kill(pid, 0) == 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  pid = -1;
}

}  // namespace

std::optional<std::string> WhyNoXfbbd() {
  if (geteuid() != 0) return "xfbbd needs root here (for its own network namespace)";
  if (access(kXfbbd, X_OK) != 0) return std::string(kXfbbd) + " is missing (Debian package fbb)";
  // Tries it for real, as a container may forbid new namespaces even to root.
  if (std::system("unshare -n true >/dev/null 2>&1") != 0) return "unshare -n does not work here";
  return std::nullopt;
}

std::string XfbbdData(const std::string& relative) { return "var/ax25/fbb/" + relative; }

// Copies the installed configuration first, then overwrites the files that must differ for a test,
// so the order matters. The directories and the fbb.conf written at the end point into the tree.
void MakeXfbbdTree(LinFbbFixture& bbs) {
  TempTree& tree = bbs.tree();
  for (const fs::directory_entry& entry : fs::directory_iterator("/etc/ax25/fbb")) {
    const std::string name = entry.path().filename().string();
    // fbb.conf is left out because WriteConf makes one for this tree.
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
  tree.Write("etc/ax25/fbb/passwd.sys", "# Generic password\nnot-used\n127.0.0.1 +\n");
  for (const char* dir : {"mail", "binmail"}) {
    // Makes mail0 to mail9 under both message directories.
    for (int n = 0; n <= 9; ++n) tree.MakeDir(XfbbdData(dir) + "/mail" + std::to_string(n));
  }
  for (const char* dir : {"oldmail", "log", "wp", "docs", "pg", "filter", "server", "tool"}) {
    tree.MakeDir(XfbbdData(dir));
  }
  tree.Write(XfbbdData("sat/satel.dat"), "");  // else xfbbd asks whether to make it
  std::string lines =
      "qraloc = JP20QH\ncity = Testing\nname = Sysop\naskinfo = NO\nsecu = 48 4 59\n";
  const struct {
    const char* key;
    const char* dir;
  } dirs[] = {{"messages", "mail"}, {"compressed", "binmail"}, {"docs", "docs"}, {"pg", "pg"},
              {"fdir", "filter"},   {"sdir", "server"},        {"tdir", "tool"}};
  for (const auto& d : dirs) {
    lines += std::string(d.key) + " = " + tree.Path(XfbbdData(d.dir)) + "\n";
  }
  bbs.WriteConf(bbs.ConfText(lines));
}

Xfbbd::Xfbbd(const LinFbbFixture& bbs) : tree_(bbs.tree()) {
  // Everything the children need is made before the forks.
  const std::string log = tree_.Path("xfbbd.log");
  const std::string data_dir = bbs.DataDir();
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    // An inherited FBBCONF is dropped so that the one added below is the only entry; with two, a
    // lookup could find the wrong one.
    if (!std::string_view(*e).starts_with("FBBCONF=")) env_text.emplace_back(*e);
  }
  env_text.push_back("FBBCONF=" + bbs.ConfPath());
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  char* const argv[] = {const_cast<char*>(kXfbbd), const_cast<char*>("-n"), nullptr};
  int answers[2];
  if (pipe(answers) != 0) return;
  yes_ = fork();
  if (yes_ == 0) {
    // Standard output becomes the pipe, after which both original descriptors are closed. If `yes`
    // kept the read end, its writes would not fail once xfbbd has gone.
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
    // The limit survives the exec. Writing past it raises SIGXFSZ, which ends a process by
    // default.
    setrlimit(RLIMIT_FSIZE, &limit);
    // unshare -n, then the loopback up.
    if (unshare(CLONE_NEWNET) != 0) _exit(126);
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq lo{};
    std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
    if (sock < 0 || ioctl(sock, SIOCGIFFLAGS, &lo) != 0) _exit(126);
    // The loopback of a new namespace starts out down. The flags are read first and written back
    // with IFF_UP added, which keeps the others.
    lo.ifr_flags = static_cast<short>(lo.ifr_flags | IFF_UP);
    if (ioctl(sock, SIOCSIFFLAGS, &lo) != 0) _exit(126);
    close(sock);
    execve(kXfbbd, argv, env.data());
    _exit(127);
  }
  // The test's copies must go, or the pipe would never lose its last reader and `yes` would not
  // stop by itself.
  close(answers[0]);
  close(answers[1]);
}

// waitpid gives 0 while the child runs. The call that finds it ended also collects it, and later
// calls get an error, which reads as not running too.
bool Xfbbd::Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

int Xfbbd::ConnectTelnet() const {
  int fd = -1;
  // setns moves only the calling thread, so a short-lived one enters xfbbd's namespace and the
  // test's thread stays where it is. A socket belongs to the namespace it was made in, so `fd`
  // keeps working after the join.
  std::thread([&] {
    const std::string ns_file = "/proc/" + std::to_string(pid_) + "/ns/net";
    const std::optional<ino_t> own = NamespaceOf("/proc/thread-self/ns/net");
    const auto deadline = steady_clock::now() + kStartWait;
    bool entered = false;
    // Ends early when xfbbd dies, instead of using up the whole start wait.
    while (fd < 0 && steady_clock::now() < deadline && Running()) {
      // Until the child has made its namespace, /proc shows the test's.
      if (!entered && NamespaceOf(ns_file) != own) {
        const int ns = open(ns_file.c_str(), O_RDONLY);
        // A failed attempt leaves `entered` false and is made again in the next round.
        entered = ns >= 0 && setns(ns, CLONE_NEWNET) == 0;
        if (ns >= 0) close(ns);
      }
      if (entered) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(kTelnetPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 &&
            connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
          break;
        }
        // A refused connection means xfbbd is not listening yet; each try gets a new socket.
        if (fd >= 0) close(fd);
        fd = -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }).join();
  // The caller owns the connected socket and must close it; -1 means that no connection was made.
  return fd;
}

void Xfbbd::Stop() {
  End(pid_);
  End(yes_);
}

// At most the first 3000 bytes, and empty when the log was never made.
std::string Xfbbd::LogStart() const { return tree_.Read("xfbbd.log").substr(0, 3000); }

}  // namespace vorrand::test
