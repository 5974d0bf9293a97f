#include "base/work_in_order.h"

#include <atomic>
#include <cstdlib>

#include "base/memory_limits.h"

namespace crg {

namespace {
std::atomic<std::size_t> workerThreadRoom{0};
}  // namespace

void SetWorkerThreadRoom(std::size_t bytes) {
  workerThreadRoom.store(bytes, std::memory_order_relaxed);
}

void detail::ReadyWorkerThread() {
#ifdef __GLIBC__
  const std::size_t bytes = workerThreadRoom.load(std::memory_order_relaxed);
  if (bytes == 0) return;
  // The thread's first allocation makes its arena as large as asked, in one
  // step; given back, the block stays in the arena as its free top. The
  // volatile keeps the pair from being taken out as doing nothing.
  void* volatile block = std::malloc(bytes);
  std::free(block);
#endif
}

unsigned WorkerThreads(unsigned most) {
#if defined(CRG_WORK_IN_THREADS)
  // Each thread's stack and allocation arena take address space and data of
  // their own: a process whose address space or data is limited keeps its
  // work on one thread, so that what it can read does not depend on the
  // machine's cores.
  if (MemoryIsLimited()) return 0;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores <= 1 ? 0 : std::min(cores - 1, most);
#else
  (void)most;
  return 0;
#endif
}

}  // namespace crg
