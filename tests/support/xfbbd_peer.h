#pragma once
// LinFBB's own daemon xfbbd (Debian's fbb package) run on a LinFbbFixture's
// tree, as the real peer of a test: in a network namespace of its own with
// only its loopback up, so that it reaches nothing but itself, with its
// console socket off (-n), its whole tree in the test's temporary directory
// (its program directories too, empty, so that it runs nothing of the
// host's), and stopped by its PID.

#include <sys/types.h>

#include <optional>
#include <string>

#include "support/linfbb_fixture.h"

namespace vorrand::test {

// Why xfbbd cannot run here (not root, no xfbbd, no unshare), or nullopt
// when it can.
std::optional<std::string> WhyNoXfbbd();

// The host path below the tree's root of `relative` in xfbbd's data
// directory ("mail" gives "var/ax25/fbb/mail").
std::string XfbbdData(const std::string& relative);

// Makes the rest of xfbbd's tree beside the fixture's LinFBB installation:
// Debian's sample configuration with a port.sys of one telnet port (6300, as
// in Debian's sample), a reject.sys that holds nothing (Debian's holds every
// bulletin made on the BBS) and a passwd.sys that lets a telnet user from
// 127.0.0.1 in without a password (for tests only); the data and message
// directories; empty program directories. fbb.conf is written again with
// xfbbd's further lines: its directories, no questions to new users
// (askinfo), and users who may label and change any file ("secu" 16 + 32:
// xfbbd 7.0.11 on Linux never takes a user for a file's owner, so that its
// LABEL needs the second right).
void MakeXfbbdTree(LinFbbFixture& bbs);

// xfbbd started on `bbs`'s tree; stopped by its PID when it goes.
class Xfbbd {
 public:
  // xfbbd asks on its terminal before making each of its files, and asks
  // again at once, without end, when its input has ended: `yes Y` answers.
  // Its output goes to the tree's xfbbd.log (see LogStart), which may grow
  // to 8 MiB.
  explicit Xfbbd(const LinFbbFixture& bbs);
  ~Xfbbd() { Stop(); }
  Xfbbd(const Xfbbd&) = delete;
  Xfbbd& operator=(const Xfbbd&) = delete;

  bool Running() const;
  // A connection to xfbbd's telnet port on its own 127.0.0.1, made once
  // xfbbd listens (it does when it has set up); -1 when it does not within
  // 30 s. The socket is made on a thread of its own that enters xfbbd's
  // namespace, so that the test's own threads stay where they are.
  int ConnectTelnet() const;
  void Stop();

  // The start of xfbbd's output, for a failure's message.
  std::string LogStart() const;

 private:
  const TempTree& tree_;
  pid_t pid_ = -1;
  pid_t yes_ = -1;
};

}  // namespace vorrand::test
