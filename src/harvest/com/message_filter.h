// Calls that a busy server rejects, retried: the message filter that COM
// consults for calls the server's own message filter rejects, and a retry of
// calls that come back rejected all the same.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>

namespace crg::automation::com {

// Whether the server refused the call because it is busy.
bool IsBusyRejection(HRESULT hr);

// How long a call rejected as busy is retried before it fails: long enough for
// an application still opening a large project.
inline constexpr std::chrono::milliseconds kBusyRetryLimit = std::chrono::minutes(2);

// Makes `call` and repeats it, every fifth of a second, while the server
// rejects it as busy and the busy limit has not passed; returns its last result.
HRESULT CallWithBusyRetry(const std::function<HRESULT()>& call);

// Installs the busy filter as the calling thread's message filter, and removes it.
void InstallBusyRetryFilter();
void RemoveBusyRetryFilter();

}  // namespace crg::automation::com
