/*
 * Counts the processors in the affinity set.
 */
#include "run/processor_count.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>

namespace tavrine {

int available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(CPU_COUNT(&set), 1);
  // Used only when the affinity call fails; a failure here too gives 1.
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace tavrine
