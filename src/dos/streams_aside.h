#pragma once
// This process's standard streams set aside while a child program runs
// without a terminal: the child inherits standard input, output and error on
// /dev/null, so that nothing it prints reaches the caller of a batch command
// (its standard error can still be caught, RunChildProcess).

namespace vorrand {

class StreamsAside {
 public:
  // Sets the streams aside; when that cannot be done they stay as they are.
  StreamsAside();
  // Puts them back.
  ~StreamsAside();
  StreamsAside(const StreamsAside&) = delete;
  StreamsAside& operator=(const StreamsAside&) = delete;

 private:
  int saved_[3] = {-1, -1, -1};
  bool aside_ = false;
};

}  // namespace vorrand
