#include "harvest/com/apartment.h"

#include <objbase.h>

#include "base/errors.h"
#include "base/windows_text.h"
#include "harvest/com/message_filter.h"

namespace crg::automation {

// COM initialised on one thread, with the busy filter installed, until the
// apartment and its last object are gone.
struct ComApartment::Lifetime {
  Lifetime() {
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) {
      throw Error("Cannot start OLE Automation on this thread: " +
                  windows::SystemMessageAndCode(static_cast<unsigned long>(hr)));
    }
    // A thread that already runs COM in another mode keeps it; it is not ours
    // to shut down.
    initialised = SUCCEEDED(hr);
    com::InstallBusyRetryFilter();
  }
  ~Lifetime() {
    com::RemoveBusyRetryFilter();
    if (initialised) ::CoUninitialize();
  }
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;

  bool initialised = false;
};

namespace {
thread_local std::weak_ptr<const ComApartment::Lifetime> threadsLifetime;
}  // namespace

ComApartment::ComApartment() : lifetime_(threadsLifetime.lock()) {
  if (lifetime_) return;
  lifetime_ = std::make_shared<const Lifetime>();
  threadsLifetime = lifetime_;
}

ComApartment::~ComApartment() = default;

ComApartment::Hold ComApartment::HoldThisThreads() {
  Hold hold = threadsLifetime.lock();
  if (!hold) {
    throw Error("OLE Automation is not started on this thread: a COM apartment must be made first");
  }
  return hold;
}

}  // namespace crg::automation
