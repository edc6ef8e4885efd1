// F9 on a LinFBB installation: the program posts into fbb.conf's import file
// mail.in, holding mail.lck all the while it writes, both spelled exactly so,
// with the 7plus that PATH holds. The mail directory is watched with inotify,
// whose queue keeps the order of every creation, write and removal.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/linfbb_fixture.h"
#include "support/pty_terminal.h"

namespace vorrand::test {
namespace {

namespace fs = std::filesystem;

// The creations, writes and removals in one directory, in order, as
// "CREATE name", "MODIFY name", "DELETE name"; writes that follow one another
// on one file are one entry.
class DirWatch {
 public:
  explicit DirWatch(const std::string& dir) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(inotify_add_watch(fd_, dir.c_str(), IN_CREATE | IN_MODIFY | IN_DELETE | IN_MOVE), 0);
  }
  ~DirWatch() { close(fd_); }
  DirWatch(const DirWatch&) = delete;
  DirWatch& operator=(const DirWatch&) = delete;

  std::vector<std::string> Events() {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        const std::string name = event->len > 0 ? event->name : "";
        std::string kind = "OTHER";
        if (event->mask & (IN_CREATE | IN_MOVED_TO)) kind = "CREATE";
        if (event->mask & IN_MODIFY) kind = "MODIFY";
        if (event->mask & (IN_DELETE | IN_MOVED_FROM)) kind = "DELETE";
        const std::string entry = kind + " " + name;
        if (events_.empty() || events_.back() != entry || kind != "MODIFY") {
          events_.push_back(entry);
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return events_;
  }

 private:
  int fd_;
  std::vector<std::string> events_;
};

TEST(LinFbbSendTest, F9PostsIntoMailInUnderMailLck) {
  LinFbbFixture bbs;
  bbs.WriteYappFile("keps.zip", "PK zip bytes");
  bbs.tree().MakeDir("bin");
  fs::create_symlink(VORRAND_PROGRAM_stand_in_encoder, bbs.tree().Path("bin/7plus"));
  const std::string mail_dir = fs::path(bbs.ImportPath()).parent_path().string();
  DirWatch watch(mail_dir);

  std::unique_ptr<PtyTerminal> vt =
      bbs.Start({"PATH=" + bbs.tree().Path("bin") + ":/usr/bin:/bin"});
  ASSERT_TRUE(vt->WaitForText("KEPS.ZIP")) << vt->ScreenText();
  vt->SendKeys({"Down", "Down", "F9"});  // past "." and ".." to KEPS.ZIP
  ASSERT_TRUE(vt->WaitForText("Sending: KEPS.ZIP using 7PLUS"));
  ASSERT_TRUE(vt->WaitUntilReady());
  vt->SendKeys({"all", "Tab", "b", "F10"});
  ASSERT_TRUE(vt->WaitForText("KEPS.ZIP sent to ALL"));

  EXPECT_EQ(watch.Events(), (std::vector<std::string>{
                                "CREATE mail.lck",
                                "CREATE mail.in",
                                "MODIFY mail.in",
                                "DELETE mail.lck",
                            }));
  EXPECT_EQ(bbs.tree().Read("var/ax25/fbb/mail/mail.in"),
            "SB ALL < F6XYZ\r\nKEPS.7PL [1 file(s)]\r\n\r\n go_7+. 001 of 001 keps.zip\r\n/EX\r\n");
  EXPECT_EQ(bbs.tree().Read("bin/encoder_args"), "../keps.zip|-sb|5000|-t|/EX\n");
  ASSERT_TRUE(vt->WaitUntilReady());
  vt->SendKeys({"F10"});
  EXPECT_EQ(vt->WaitForExit(), 0);
}

}  // namespace
}  // namespace vorrand::test
