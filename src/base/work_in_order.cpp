#include "base/work_in_order.h"

namespace crg {

unsigned WorkerThreads(unsigned most) {
#if defined(CRG_WORK_IN_THREADS)
  const unsigned cores = std::thread::hardware_concurrency();
  return cores <= 1 ? 0 : std::min(cores - 1, most);
#else
  (void)most;
  return 0;
#endif
}

}  // namespace crg
