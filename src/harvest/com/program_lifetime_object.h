// IUnknown for a COM object that lives as long as the program (a message
// filter, a class factory): it counts no references, and offers IUnknown and
// the one interface it implements.
#pragma once

#include <objbase.h>

namespace crg::automation::com {

template <typename Interface, const IID& kInterfaceId>
class ProgramLifetimeObject : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == kInterfaceId) {
      *object = static_cast<Interface*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

}  // namespace crg::automation::com
