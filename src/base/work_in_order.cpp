#include "base/work_in_order.h"

#include "base/address_space.h"

namespace crg {

unsigned WorkerThreads(unsigned most) {
#if defined(CRG_WORK_IN_THREADS)
  // Each thread's stack and allocation arena take address space of their own:
  // a process whose address space is limited keeps its work on one thread,
  // so that what it can read does not depend on the machine's cores.
  if (AddressSpaceIsLimited()) return 0;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores <= 1 ? 0 : std::min(cores - 1, most);
#else
  (void)most;
  return 0;
#endif
}

}  // namespace crg
