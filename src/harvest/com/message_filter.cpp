/*
 * Deals with busy servers in two layers that share one retry policy. COM consults the registered
 * filter when a call is rejected, and CallWithBusyRetry repeats calls that still return a busy
 * code, asking the same filter object for each delay.
 */
#include "harvest/com/message_filter.h"

#include <objbase.h>

#include "harvest/com/apartment.h"
#include "harvest/com/program_lifetime_object.h"

namespace crg::automation {
namespace com {
namespace {

// Retries calls that a busy server rejected with SERVERCALL_RETRYLATER, every
// fifth of a second until the limit has passed.
class BusyRetryFilter final : public ProgramLifetimeObject<IMessageFilter, IID_IMessageFilter> {
 public:
  static constexpr DWORD kRetryDelayMs = 200;
  static constexpr DWORD kGiveUp = static_cast<DWORD>(-1);

  DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override {
    return SERVERCALL_ISHANDLED;
  }
  DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD elapsedMs, DWORD rejectType) override {
    // Any other kind of rejection is final, so the call fails at once.
    if (rejectType != SERVERCALL_RETRYLATER) return kGiveUp;
    if (std::chrono::milliseconds(elapsedMs) >= kBusyRetryLimit) return kGiveUp;
    return kRetryDelayMs;
  }
  DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override {
    return PENDINGMSG_WAITDEFPROCESS;
  }
};

// Static storage fits an object that counts no references.
BusyRetryFilter busyRetryFilter;

}  // namespace

bool IsBusyRejection(HRESULT hr) {
  return hr == RPC_E_CALL_REJECTED || hr == RPC_E_SERVERCALL_RETRYLATER;
}

HRESULT CallWithBusyRetry(const std::function<HRESULT()>& call) {
  const ULONGLONG start = ::GetTickCount64();
  for (;;) {
    const HRESULT hr = call();
    if (!IsBusyRejection(hr)) return hr;
    // Measured from before the first attempt, so time spent inside the calls counts towards the
    // limit.
    const DWORD elapsed = static_cast<DWORD>(::GetTickCount64() - start);
    const DWORD delay = busyRetryFilter.RetryRejectedCall(nullptr, elapsed, SERVERCALL_RETRYLATER);
    // The server's last refusal is returned unchanged, so callers can recognise it with
    // IsBusyRejection.
    if (delay == BusyRetryFilter::kGiveUp) return hr;
    ::Sleep(delay);
  }
}

void InstallBusyRetryFilter() {
  IMessageFilter* previous = nullptr;
  ::CoRegisterMessageFilter(&busyRetryFilter, &previous);
  // Registration hands over a reference to the filter it replaced.
  if (previous) previous->Release();
}

void RemoveBusyRetryFilter() {
  IMessageFilter* previous = nullptr;
  ::CoRegisterMessageFilter(nullptr, &previous);
}

}  // namespace com
}  // namespace crg::automation
