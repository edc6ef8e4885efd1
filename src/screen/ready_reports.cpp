/*
 * Counts the questions a test sends over an inherited socket and pays them back as answer bytes.
 * TakeQuestions only adds to the counts; Answer, called later, sends and clears those the current
 * wait satisfies.
 */
#include "screen/ready_reports.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace vorrand {

void ReadyReports::Open() {
  const char* named = std::getenv("VORRAND_TEST_READY_FD");
  if (named == nullptr) return;
  char* end = nullptr;
  const long fd = std::strtol(named, &end, 10);
  unsetenv("VORRAND_TEST_READY_FD");
  if (end == named || *end != '\0' || fd < 0 || fd > INT_MAX) return;
  // This also fails for a number that is no open descriptor, leaving fd_ at -1.
  if (fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC) != 0) return;
  fd_ = static_cast<int>(fd);
}

void ReadyReports::TakeQuestions() {
  char bytes[64];
  for (;;) {
    const ssize_t got = recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) {
      // The test has gone: nobody asks any more.
      close(fd_);
      fd_ = -1;
      return;
    }
    if (got < 0) return;
    for (ssize_t at = 0; at < got; ++at) {
      if (bytes[at] == 'I') ++idle_questions_;
      if (bytes[at] == 'W') ++timed_questions_;
    }
  }
}

void ReadyReports::Answer(KeyWait wait) {
  std::string answers(timed_questions_, 'W');
  timed_questions_ = 0;
  // After "WIW", a timed wait sends "WW" and the 'I' stays counted until an idle wait.
  if (wait == KeyWait::kIdle) {
    answers.append(idle_questions_, 'I');
    idle_questions_ = 0;
  }
  // Without MSG_NOSIGNAL, a test that has closed its end could kill the program with SIGPIPE.
  if (!answers.empty()) send(fd_, answers.data(), answers.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

}  // namespace vorrand
