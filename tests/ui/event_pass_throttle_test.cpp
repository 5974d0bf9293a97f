/*
 * Feeds a throttle made-up time points, so nothing waits, and checks that a pass is due only once
 * the interval has gone by since the last pass that ran.
 */
#include "ui/event_pass_throttle.h"

#include <gtest/gtest.h>

namespace crg::ui {
namespace {

using namespace std::chrono_literals;
using Clock = EventPassThrottle::Clock;

TEST(EventPassThrottleTest, PassIsDueOncePerIntervalCountedFromTheLastPassThatRan) {
  EventPassThrottle throttle(10ms);
  const Clock::time_point t0{};
  EXPECT_TRUE(throttle.Due(t0 + 3ms));  // the first pass always runs
  EXPECT_FALSE(throttle.Due(t0 + 3ms));
  EXPECT_FALSE(throttle.Due(t0 + 12ms));
  // Exactly 10 ms after the pass at 3 ms: the interval's end already counts.
  EXPECT_TRUE(throttle.Due(t0 + 13ms));
  EXPECT_FALSE(throttle.Due(t0 + 22ms));  // counted from 13 ms, not from 12 ms
  EXPECT_TRUE(throttle.Due(t0 + 40ms));
}

TEST(EventPassThrottleTest, ZeroIntervalRunsEveryPass) {
  EventPassThrottle throttle(0ms);
  const Clock::time_point t0{};
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(throttle.Due(t0));
}

}  // namespace
}  // namespace crg::ui
