// Work done on several threads and taken in order: the same takes, the same
// fault, and bounded memory, whatever the number of threads.
#include "base/work_in_order.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace crg {
namespace {

class WorkInOrderTest : public ::testing::TestWithParam<unsigned> {
 protected:
  WorkInOrderOptions Options(std::size_t ahead = 4) const { return {GetParam(), ahead}; }
};

// Pieces of work of either size: slow ones, of which later ones finish
// first, so that a result taken too early, or twice, or not at all shows;
// and small ones, which the calling thread takes back once it has seen a few.
enum class Work { Slow, Small };

void Wait(Work work, std::size_t i, std::size_t count) {
  if (work == Work::Slow) {
    std::this_thread::sleep_for(std::chrono::microseconds(100 * ((count - i) % 7)));
  }
}

TEST_P(WorkInOrderTest, TakesEveryResultOnceInOrderOnTheCallingThread) {
  constexpr std::size_t kCount = 200;
  for (const Work work : {Work::Slow, Work::Small}) {
    std::vector<std::size_t> taken;
    std::atomic<int> waiting{0};
    int mostWaiting = 0;
    const auto caller = std::this_thread::get_id();
    WorkInOrder(
        kCount, Options(),
        [&](std::size_t i) {
          Wait(work, i, kCount);
          ++waiting;
          // A result that cannot be copied, as a page's tree cannot.
          return std::make_unique<std::string>(std::to_string(i));
        },
        [&](std::size_t i, std::unique_ptr<std::string> made) {
          mostWaiting = std::max(mostWaiting, waiting.load());
          --waiting;
          EXPECT_EQ(std::this_thread::get_id(), caller);
          EXPECT_EQ(*made, std::to_string(i));
          taken.push_back(i);
        });
    ASSERT_EQ(taken.size(), kCount);
    for (std::size_t i = 0; i < kCount; ++i) EXPECT_EQ(taken[i], i);
    EXPECT_LE(mostWaiting, 4) << "results made and not yet taken";
  }
}

TEST_P(WorkInOrderTest, TheFirstFaultInOrderComesOutAfterEverythingBeforeIt) {
  constexpr std::size_t kCount = 100;
  struct Case {
    Work work;
    std::size_t makeFails;  // kCount: none
    std::size_t takeFails;
    std::string expected;
  };
  // Small work fails after the calling thread has taken it back, too.
  for (const Case& row :
       {Case{Work::Slow, 37, kCount, "make 37"}, Case{Work::Slow, kCount, 12, "take 12"},
        Case{Work::Slow, 50, 20, "take 20"}, Case{Work::Slow, 0, kCount, "make 0"},
        Case{Work::Small, 80, kCount, "make 80"}, Case{Work::Small, kCount, 90, "take 90"}}) {
    std::vector<std::size_t> taken;
    std::atomic<std::size_t> made{0};
    try {
      WorkInOrder(
          kCount, Options(),
          [&](std::size_t i) {
            Wait(row.work, i, kCount);
            ++made;
            // A later item fails too, and finishes first: its fault must not win.
            if (i == row.makeFails || i == row.makeFails + 2)
              throw std::runtime_error("make " + std::to_string(i));
            return i;
          },
          [&](std::size_t i, std::size_t result) {
            EXPECT_EQ(result, i);
            if (i == row.takeFails) throw std::runtime_error("take " + std::to_string(i));
            taken.push_back(i);
          });
      ADD_FAILURE() << "no fault came out for " << row.expected;
    } catch (const std::runtime_error& fault) {
      EXPECT_EQ(fault.what(), row.expected);
    }
    const std::size_t stop = std::min(row.makeFails, row.takeFails);
    ASSERT_EQ(taken.size(), stop) << row.expected;
    for (std::size_t i = 0; i < stop; ++i) EXPECT_EQ(taken[i], i);
    // Work stops soon after the fault: at most the items ahead were begun.
    EXPECT_LE(made.load(), stop + 1 + 4 + GetParam()) << row.expected;
  }
}

TEST_P(WorkInOrderTest, NoWorkIsNothingToDo) {
  bool called = false;
  WorkInOrder(
      0, Options(),
      [&](std::size_t) {
        called = true;
        return 0;
      },
      [&](std::size_t, int) { called = true; });
  EXPECT_FALSE(called);
}

INSTANTIATE_TEST_SUITE_P(Threads, WorkInOrderTest, ::testing::Values(0u, 1u, 3u, 8u),
                         [](const auto& param) { return "threads" + std::to_string(param.param); });

}  // namespace
}  // namespace crg
