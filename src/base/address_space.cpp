/*
 * Asks the system for the soft address-space limit; a failed query counts as unlimited.
 */
#include "base/address_space.h"

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace crg {

bool AddressSpaceIsLimited() {
#if defined(__linux__)
  rlimit space{};
  return ::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY;
#else
  return false;
#endif
}

}  // namespace crg
