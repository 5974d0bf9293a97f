// How often the harvest's event pass really hands the pending events to the
// window's view (Qt's event loop, the Win32 message queue).
//
// The harvest offers an event pass before every node, a few microseconds
// apart. A pass through the toolkit's events costs about as much as the
// harvest's own work on a node, while a person cannot tell a click handled at once from
// one handled 10 ms later. So a pass is due when the interval has gone by since
// the last pass that ran; the first pass is always due.
#pragma once

#include <chrono>

namespace crg::ui {

class EventPassThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  // The interval the window uses.
  static constexpr std::chrono::milliseconds kWindowInterval{10};

  explicit EventPassThrottle(Clock::duration interval) : interval_(interval) {}

  // Whether a pass offered at `now` is to run; when it is, `now` becomes the
  // time of the last pass.
  bool Due(Clock::time_point now) {
    if (ran_ && now - last_ < interval_) return false;
    ran_ = true;
    last_ = now;
    return true;
  }

  void setInterval(Clock::duration interval) { interval_ = interval; }

 private:
  Clock::duration interval_;
  // A flag beside the time, not an optional time: GCC 12 takes an optional's
  // value here for uninitialized in the sanitizer build.
  bool ran_ = false;
  Clock::time_point last_{};
};

}  // namespace crg::ui
