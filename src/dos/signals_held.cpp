/*
 * Blocks three signals on construction and puts the saved mask back on destruction, so that
 * holders may nest.
 */
#include "dos/signals_held.h"

#include <signal.h>

namespace vorrand {

SignalsHeld::SignalsHeld() {
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGHUP);
  held_ = sigprocmask(SIG_BLOCK, &ending, &saved_) == 0;
}

SignalsHeld::~SignalsHeld() {
  if (held_) sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace vorrand
