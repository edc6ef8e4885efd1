#pragma once
// This process's standard streams set aside while a child program runs
// without a terminal: the child inherits standard input on /dev/null and
// standard output and error into a file of its own, so that nothing it
// prints reaches the caller of a batch command, and what it said can be
// told afterwards.

#include <string>

namespace vorrand {

class StreamsAside {
 public:
  // Sets the streams aside; when that cannot be done they stay as they are.
  StreamsAside();
  // Puts them back (Restore).
  ~StreamsAside();
  StreamsAside(const StreamsAside&) = delete;
  StreamsAside& operator=(const StreamsAside&) = delete;

  // Puts the streams back and gives what was written to standard output and
  // error meanwhile, in the order written (its last 64 KiB); once.
  std::string Restore();

 private:
  int saved_[3] = {-1, -1, -1};
  int capture_ = -1;
};

}  // namespace vorrand
