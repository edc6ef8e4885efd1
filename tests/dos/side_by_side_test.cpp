/*
 * Checks RunSideBySide with a callback that only bumps atomics, since parts may run at the same
 * time, and reads them once the call has returned, so it must not return before every part is
 * done.
 */
#include "dos/side_by_side.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vorrand {
namespace {

TEST(SideBySideTest, DoesEveryPartOnceOnThreadsThatTakeNoSignal) {
  struct Case {
    std::size_t parts;
    unsigned most;
  };
  for (const Case c : {Case{0, 8}, Case{1, 8}, Case{5, 1}, Case{7, 3}, Case{200, 8}}) {
    SCOPED_TRACE(std::to_string(c.parts) + " parts, at most " + std::to_string(c.most));
    const unsigned threads = SideBySideThreads(c.parts, c.most);
    EXPECT_GE(threads, 1u);
    // The 1 covers a run without parts: Case{0, 8} gives max(1, min(0, 8)) = 1, while Case{7, 3}
    // gives 3.
    EXPECT_LE(threads, std::max<std::size_t>(1, std::min<std::size_t>(c.parts, c.most)));
    EXPECT_LE(threads, UsableCpus());
    std::vector<std::atomic<int>> done(c.parts);
    std::atomic<int> bad_worker{0}, signals_open{0};
    const std::thread::id here = std::this_thread::get_id();
    RunSideBySide(c.parts, c.most, [&](std::size_t part, unsigned worker) {
      ++done[part];
      if (worker >= threads) ++bad_worker;
      if (std::this_thread::get_id() != here) {
        sigset_t mask;
        // With a null new set this only reads the mask; sigismember then gives 1 for a blocked
        // signal.
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        if (sigismember(&mask, SIGINT) != 1 || sigismember(&mask, SIGHUP) != 1) ++signals_open;
      }
    });
    for (std::size_t part = 0; part < c.parts; ++part) EXPECT_EQ(done[part], 1) << part;
    EXPECT_EQ(bad_worker, 0);
    EXPECT_EQ(signals_open, 0) << "a helper thread would take the program's signals";
  }
  // Holds only if the test was started with SIGINT unblocked.
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  EXPECT_EQ(sigismember(&mask, SIGINT), 0) << "this thread's signals stay as they were";
}

}  // namespace
}  // namespace vorrand
