// CreateObject's way to the platform on Windows: a class registered under
// the ProgID, created through COM.
#include <objbase.h>
#include <windows.h>

#include "base/windows_text.h"
#include "harvest/automation.h"
#include "harvest/com/apartment.h"
#include "harvest/com/dispatch_object.h"
#include "harvest/com/message_filter.h"

namespace crg::automation {

ObjectRef CreatePlatformObject(std::string_view progId) {
  // Taken first, so a thread without an apartment fails here before COM is asked for anything.
  ComApartment::Hold apartment = ComApartment::HoldThisThreads();
  const std::wstring wideProgId = windows::Widen(progId);
  CLSID classId{};
  HRESULT hr = ::CLSIDFromProgID(wideProgId.c_str(), &classId);
  if (hr == CO_E_CLASSSTRING || hr == REGDB_E_CLASSNOTREG || hr == REGDB_E_READREGDB) {
    throw NotRegistered(progId);
  }
  IDispatch* dispatch = nullptr;
  // When the lookup failed for another reason, creation is skipped and `hr` falls through to the
  // general error below.
  if (SUCCEEDED(hr)) {
    hr = com::CallWithBusyRetry([&] {
      return ::CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    });
    // A ProgID can resolve to a class id whose server isn't registered, which is reported like an
    // unknown ProgID.
    if (hr == REGDB_E_CLASSNOTREG) throw NotRegistered(progId);
  }
  if (FAILED(hr)) {
    throw Error("Cannot create the automation object " + Quoted(progId) + ": " +
                windows::SystemMessageAndCode(static_cast<unsigned long>(hr)));
  }
  // The reference from CoCreateInstance passes to the wrapper, so it isn't released here.
  return com::MakeDispatchObject(dispatch, std::string(progId), std::move(apartment));
}

}  // namespace crg::automation
