#pragma once
// Work split into parts that threads take side by side, as many threads as
// the CPUs the process may run on allow.

#include <cstddef>
#include <functional>
#include <optional>
#include <thread>

namespace vorrand {

// The CPUs this process may run on now (as taskset or a container limits
// it), at least 1: more threads than that only wait for each other.
unsigned UsableCpus();

// The number of threads RunSideBySide runs `parts` on, given `most`.
unsigned SideBySideThreads(std::size_t parts, unsigned most);

// Runs work(part, worker) once for every part from 0 to parts - 1 on this
// thread and up to most - 1 others (no more threads than UsableCpus), each
// thread taking the next part not yet taken, and returns when every part is
// done. `worker` is below SideBySideThreads(parts, most) and no two threads
// have the same, so that each may keep its room by it. The
// other threads take no signal, so that the program's handlers stay with
// this thread; where no thread can be had, this one does their parts. Parts
// must not touch the same memory.
void RunSideBySide(std::size_t parts, unsigned most,
                   const std::function<void(std::size_t, unsigned)>& work);

// A thread running `work` that takes no signal, so that the program's
// handlers stay with the threads it had; none when no thread can be had.
std::optional<std::thread> StartThreadTakingNoSignal(std::function<void()> work);

}  // namespace vorrand
