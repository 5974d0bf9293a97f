/*
 * On Linux, reads the soft limits, those the kernel enforces, with getrlimit; a failed query
 * counts as no limit.
 */
#include "base/memory_limits.h"

#if defined(__linux__)
#include <sys/resource.h>

#include <initializer_list>
#endif

namespace crg {

bool MemoryIsLimited() {
#if defined(__linux__)
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return true;
  }
#endif
  return false;
}

}  // namespace crg
