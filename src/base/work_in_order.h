// Independent pieces of work done on several threads, their results taken in
// order on the calling thread: a reader makes each page of a drawing on its
// own and puts the pages together one after the other, as a plain loop would.
//
// What it promises, whatever the number of threads:
//   - take(i, result) runs on the calling thread, for i = 0, 1, 2, ... in turn,
//     each once, with what make(i) returned;
//   - make(i) runs once for each i that is taken, on any thread (make must not
//     touch what another make or take touches);
//   - at most `ahead` results are made and not yet taken, so memory holds a
//     few results, never all of them;
//   - where make(i) or take(i) throws, that exception comes out of WorkInOrder
//     at i's turn, after take(j) for every j < i, and nothing after i is taken:
//     the same exception a plain loop gives. Work not yet begun is not begun,
//     work under way is waited for.
// With one thread, on a platform without threads, or where no thread can be
// started (a process whose address space or data is limited), the work is
// done on the calling thread: make(i) then take(i), i after i. So it is once
// the pieces prove small (the first few took under kSmallWork each, on
// average): handing such a piece to another thread costs more than making it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
#define CRG_WORK_IN_THREADS 1
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace crg {

struct WorkInOrderOptions {
  // Threads that make results, the calling thread not counted; 0 or 1 does
  // everything on the calling thread.
  unsigned threads = 0;
  // Most results made and not yet taken (at least 1).
  std::size_t ahead = 8;
};

// The threads worth starting for work that a machine's cores share: one for
// each core beyond the calling thread's, at most `most`; 0 where the platform
// has no threads or the process's address space or data is limited. Beyond
// four, the pieces wait for the calling thread that takes them: more threads
// only hold more results and arenas.
unsigned WorkerThreads(unsigned most = 4);

// Room, in bytes, that each worker thread started from now on has its own
// allocation arena set aside in one step before it makes anything (0, the
// first setting: none). Such an arena otherwise grows a page or a few at a
// time, one system call each, thousands in a large drawing, and each call
// holds up the page faults of every other thread. The room is reserved, not
// touched: it costs no memory until used, but counts against a limit on the
// data, and stays for the run (so it is not set where memory is limited). It
// helps only where freed blocks that large stay in the arena (see
// KeepFreedMemoryForOneRun) and only with the GNU C library; elsewhere
// nothing is done.
void SetWorkerThreadRoom(std::size_t bytes);

namespace detail {
// Run first on each worker thread of WorkInOrder.
void ReadyWorkerThread();
}  // namespace detail

// Work whose pieces take less than this on average, over the first
// kPiecesJudged made, goes on on the calling thread.
inline constexpr std::chrono::microseconds kSmallWork{50};
inline constexpr std::size_t kPiecesJudged = 32;

template <class Make, class Take>
void WorkInOrder(std::size_t count, const WorkInOrderOptions& options, Make&& make, Take&& take) {
  const auto inTurn = [&](std::size_t from) {
    for (std::size_t i = from; i < count; ++i) take(i, make(i));
  };
#if defined(CRG_WORK_IN_THREADS)
  using Result = decltype(make(std::size_t{0}));
  const std::size_t ahead = std::max<std::size_t>(options.ahead, 1);
  const std::size_t threads = std::min<std::size_t>(options.threads, count);
  if (threads <= 1) return inTurn(0);

  struct Slot {
    std::optional<Result> result;
    std::exception_ptr fault;
    bool done = false;
  };
  std::vector<Slot> slots(ahead);  // item i waits in slots[i % ahead]
  std::mutex mutex;
  std::condition_variable madeOne, roomMade;
  std::size_t next = 0;      // the next item to begin
  std::size_t taken = 0;     // items taken so far
  bool stop = false;         // a fault met: begin nothing more
  std::size_t sleepers = 0;  // workers waiting for room
  bool callerWaits = false;  // the calling thread waits for item `taken`
  bool handedBack = false;   // the calling thread makes the items from `next` on
  std::size_t piecesMade = 0;
  std::chrono::steady_clock::duration timeMaking{};

  const auto worker = [&] {
    detail::ReadyWorkerThread();
    std::unique_lock lock(mutex);
    for (;;) {
      const auto ended = [&] { return stop || handedBack || next >= count; };
      if (!ended() && next >= taken + ahead) {
        ++sleepers;
        roomMade.wait(lock, [&] { return ended() || next < taken + ahead; });
        --sleepers;
      }
      if (ended()) return;
      const std::size_t i = next++;
      lock.unlock();
      Slot made;
      const auto begun = std::chrono::steady_clock::now();
      try {
        made.result.emplace(make(i));
      } catch (...) {
        made.fault = std::current_exception();
      }
      const auto took = std::chrono::steady_clock::now() - begun;
      lock.lock();
      ++piecesMade;
      timeMaking += took;
      made.done = true;
      if (made.fault) stop = true;  // nothing after i will be taken
      slots[i % ahead] = std::move(made);
      if (callerWaits && i == taken) madeOne.notify_one();
      if (stop) roomMade.notify_all();
    }
  };

  std::vector<std::thread> pool;
  pool.reserve(threads);
  try {
    for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(worker);
  } catch (...) {
    // No thread more (no resources, no memory): the ones started do the work.
  }
  if (pool.empty()) return inTurn(0);

  const auto finish = [&] {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    roomMade.notify_all();
    for (std::thread& thread : pool) thread.join();
  };
  try {
    std::size_t firstMine = count;  // from here on, made on this thread
    for (std::size_t i = 0; i < count; ++i) {
      if (i >= firstMine) {
        take(i, make(i));
        continue;
      }
      Slot made;
      {
        std::unique_lock lock(mutex);
        if (!slots[i % ahead].done) {
          callerWaits = true;
          madeOne.wait(lock, [&] { return slots[i % ahead].done; });
          callerWaits = false;
        }
        made = std::move(slots[i % ahead]);
        slots[i % ahead] = Slot{};
      }
      if (made.fault) std::rethrow_exception(made.fault);
      take(i, std::move(*made.result));
      // A take makes room for one piece: one sleeping worker is woken, not
      // all of them, which would only contend for the lock.
      bool wakeOne = false, wakeAll = false;
      {
        std::lock_guard lock(mutex);
        ++taken;
        wakeOne = sleepers > 0;
        if (!handedBack && piecesMade >= kPiecesJudged && timeMaking < piecesMade * kSmallWork) {
          handedBack = true;
          firstMine = next;
          wakeAll = wakeOne;
        }
      }
      if (wakeAll) {
        roomMade.notify_all();
      } else if (wakeOne) {
        roomMade.notify_one();
      }
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
#else
  (void)options;
  inTurn(0);
#endif
}

}  // namespace crg
