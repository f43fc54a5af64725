#include <sched.h>

#include <algorithm>
#include <thread>

#include "tavrine/tavrine.hpp"

namespace tavrine {

namespace {

// The processors the process may run on: its affinity mask, which a batch
// system or `taskset` may have narrowed below the machine's count.
int processors_allowed() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

int thread_count(int threads) {
  if (threads < 0) throw Error("the thread count must be 0 (every processor) or more, not " +
                               std::to_string(threads));
  return threads >= 1 ? threads : processors_allowed();
}

std::string_view version() { return "1.5"; }

}  // namespace tavrine
