/*
 * Shares numbered parts of a job among a few threads, the caller working as number 0.
 * RunSideBySide bounds the thread count by the parts, the given limit and the usable processors,
 * and starts its helpers with signals blocked. It joins them before returning, so the work may
 * refer to the caller's locals.
 */
#include "dos/side_by_side.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace vorrand {

unsigned UsableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask can allow fewer processors than the machine has.
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned SideBySideThreads(std::size_t parts, unsigned most) {
  return static_cast<unsigned>(
      std::max<std::size_t>(1, std::min<std::size_t>({parts, most, UsableCpus()})));
}

std::optional<std::thread> StartThreadTakingNoSignal(std::function<void()> work) {
  sigset_t all, previous;
  sigfillset(&all);
  // A new thread inherits its creator's mask, so blocking must come before the start and restoring
  // after it, even when the start fails.
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::optional<std::thread> thread;
  try {
    thread.emplace(std::move(work));
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

void RunSideBySide(std::size_t parts, unsigned most,
                   const std::function<void(std::size_t, unsigned)>& work) {
  std::atomic<std::size_t> next{0};
  const auto take_parts = [&next, parts, &work](unsigned worker) {
    // The atomic increment gives each part to exactly one worker, and a faster worker simply takes
    // more.
    for (std::size_t part = next++; part < parts; part = next++) work(part, worker);
  };
  const unsigned threads = SideBySideThreads(parts, most);
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  for (unsigned worker = 1; worker < threads; ++worker) {
    std::optional<std::thread> helper =
        StartThreadTakingNoSignal([&take_parts, worker] { take_parts(worker); });
    if (!helper) break;  // no more threads to be had: those running take the parts
    helpers.push_back(std::move(*helper));
  }
  take_parts(0);
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace vorrand
