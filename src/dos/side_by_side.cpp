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
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned SideBySideThreads(std::size_t parts, unsigned most) {
  return static_cast<unsigned>(
      std::max<std::size_t>(1, std::min<std::size_t>({parts, most, UsableCpus()})));
}

void RunSideBySide(std::size_t parts, unsigned most,
                   const std::function<void(std::size_t, unsigned)>& work) {
  std::atomic<std::size_t> next{0};
  const auto take_parts = [&next, parts, &work](unsigned worker) {
    for (std::size_t part = next++; part < parts; part = next++) work(part, worker);
  };
  const unsigned threads = SideBySideThreads(parts, most);
  std::vector<std::thread> helpers;
  if (threads > 1) {
    helpers.reserve(threads - 1);
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    for (unsigned worker = 1; worker < threads; ++worker) {
      try {
        helpers.emplace_back(take_parts, worker);
      } catch (const std::system_error&) {
        break;  // no more threads to be had: those running take the parts
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  take_parts(0);
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace vorrand
