#pragma once
// Holds the signals that end a program from a terminal or a service manager
// (SIGINT, SIGTERM, SIGHUP) while a step runs that must not be cut short,
// for a program without the screen kit's handlers (the batch commands): the
// BBS's import lock taken and given back, a label file replaced. A signal
// that comes meanwhile waits, and ends the program with its default action
// once the step is done and the holder goes. A child program started
// meanwhile gets every signal as usual (RunChildProcess).

#include <csignal>

namespace vorrand {

class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_{};
  bool held_ = false;
};

}  // namespace vorrand
