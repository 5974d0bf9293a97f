// A test automation server for the Windows build: an out-of-process COM server
// registered as "Gralto.Application" that serves the in-process application
// (src/inprocess/) through IDispatch. The object model is that application's; this
// server only carries its calls across COM, and adds the faults of a real
// server: busy, dying, a member missing.
//
//   gralto_test_server /RegServer     registers the server (in HKEY_CLASSES_ROOT)
//   gralto_test_server /UnregServer   removes the registration
//   gralto_test_server -Embedding     what COM starts: serves until Quit or until
//                                     the last object is released
//
// It is told what to do through values under HKCU\Software\CRG Test Server,
// which a test sets before it starts a client:
//   Log            file to which every call is appended, one line each:
//                  "Gralto.Node.GetValue method VT_BSTR:\"Quantity\""
//   BusyMs         for this long after start-up, calls are rejected as busy
//                  (SERVERCALL_RETRYLATER); each refusal is logged as "REJECTED busy ..."
//   DieAfterCalls  the process ends, without answering, on this call (1 = first)
//   MissingMember  a member name that the objects pretend not to have
//   CallDelayMs    every call takes at least this long, as in a slow application
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/windows_text.h"
#include "harvest/com/program_lifetime_object.h"
#include "harvest/com/variant_conversion.h"
#include "inprocess/inprocess_application.h"

namespace {

using crg::automation::CallKind;
using crg::automation::ObjectRef;
using crg::automation::Variant;
using crg::automation::com::FromBstr;
using crg::automation::com::NewBstr;
using crg::windows::FromWide;

// {6F1D2C3A-8B4E-4A7F-9C21-5D3E8A0B7C14}
constexpr CLSID kClassId = {
    0x6f1d2c3a, 0x8b4e, 0x4a7f, {0x9c, 0x21, 0x5d, 0x3e, 0x8a, 0x0b, 0x7c, 0x14}};
constexpr const wchar_t* kClassIdText = L"{6F1D2C3A-8B4E-4A7F-9C21-5D3E8A0B7C14}";
constexpr const wchar_t* kProgId = L"Gralto.Application";
constexpr const wchar_t* kSettingsKey = L"Software\\CRG Test Server";

// ---- settings and the conversation log ----------------------------------------------

struct Settings {
  std::wstring log;
  DWORD busyMs = 0;
  DWORD dieAfterCalls = 0;
  DWORD callDelayMs = 0;
  std::string missingMember;
};

Settings ReadSettings() {
  Settings settings;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return settings;
  }
  auto text = [&](const wchar_t* name) {
    wchar_t buffer[1024] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
      return std::wstring();
    }
    return std::wstring(buffer);
  };
  auto number = [&](const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD) {
      return DWORD{0};
    }
    return value;
  };
  settings.log = text(L"Log");
  settings.busyMs = number(L"BusyMs");
  settings.dieAfterCalls = number(L"DieAfterCalls");
  settings.callDelayMs = number(L"CallDelayMs");
  const std::wstring missing = text(L"MissingMember");
  settings.missingMember = FromWide(missing);
  ::RegCloseKey(key);
  return settings;
}

Settings settings;
ULONGLONG startTick = 0;
DWORD callCount = 0;
DWORD registration = 0;  // of the class object
LONG liveObjects = 0;

// Appends one line to the log; the file is closed after each line, so that a
// server that dies leaves a complete log behind.
void Log(const std::string& line) {
  if (settings.log.empty()) return;
  const HANDLE file = ::CreateFileW(settings.log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\n";
  DWORD written = 0;
  ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(file);
}

bool Busy() { return ::GetTickCount64() - startTick < settings.busyMs; }

std::string TypeName(VARTYPE type) {
  std::string name = (type & VT_BYREF) ? "VT_BYREF|" : "";
  switch (type & VT_TYPEMASK) {
    case VT_EMPTY:
      return name + "VT_EMPTY";
    case VT_NULL:
      return name + "VT_NULL";
    case VT_I2:
      return name + "VT_I2";
    case VT_I4:
      return name + "VT_I4";
    case VT_R8:
      return name + "VT_R8";
    case VT_BSTR:
      return name + "VT_BSTR";
    case VT_BOOL:
      return name + "VT_BOOL";
    case VT_DISPATCH:
      return name + "VT_DISPATCH";
    case VT_VARIANT:
      return name + "VT_VARIANT";
    default:
      return name + "VT_" + std::to_string(type & VT_TYPEMASK);
  }
}

// An argument as logged: its type and, for the simple ones, its value.
std::string ArgumentText(const VARIANT& argument) {
  std::string text = TypeName(V_VT(&argument));
  switch (V_VT(&argument)) {
    case VT_I2:
      return text + ":" + std::to_string(V_I2(&argument));
    case VT_I4:
      return text + ":" + std::to_string(V_I4(&argument));
    case VT_BYREF | VT_I4:
      return text + ":" + std::to_string(*V_I4REF(&argument));
    case VT_BSTR:
      return text + ":\"" + FromBstr(V_BSTR(&argument)) + "\"";
    default:
      return text;
  }
}

std::string FlagsText(WORD flags) {
  std::string text;
  auto add = [&](WORD flag, const char* name) {
    if (!(flags & flag)) return;
    if (!text.empty()) text += "|";
    text += name;
  };
  add(DISPATCH_METHOD, "method");
  add(DISPATCH_PROPERTYGET, "get");
  add(DISPATCH_PROPERTYPUT, "put");
  add(DISPATCH_PROPERTYPUTREF, "putref");
  return text;
}

// ---- the objects -------------------------------------------------------------------

// The member names that clients have looked up, by dispatch identifier (from
// 1; DISPID_VALUE, 0, is the default member). Every name gets one: whether the
// object has such a member, the in-process application says when it is called.
class MemberNames {
 public:
  DISPID IdOf(const std::string& name) {
    if (auto it = ids_.find(name); it != ids_.end()) return it->second;
    names_.push_back(name);
    const auto id = static_cast<DISPID>(names_.size());
    ids_.emplace(name, id);
    return id;
  }
  // The member's name ("" for the default member), or nothing for an unknown identifier.
  const std::string* NameOf(DISPID id) const {
    static const std::string kDefault;
    if (id == DISPID_VALUE) return &kDefault;
    if (id < 1 || static_cast<std::size_t>(id) > names_.size()) return nullptr;
    return &names_[static_cast<std::size_t>(id) - 1];
  }

 private:
  std::map<std::string, DISPID> ids_;
  std::vector<std::string> names_;
};

MemberNames memberNames;

HRESULT Fail(EXCEPINFO* exception, const std::string& source, const std::string& description) {
  if (exception) {
    *exception = EXCEPINFO{};
    exception->bstrSource = NewBstr(source);
    exception->bstrDescription = NewBstr(description);
    exception->scode = E_FAIL;
  }
  return DISP_E_EXCEPTION;
}

CallKind KindOf(WORD flags) {
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return CallKind::PropertyPut;
  if (flags & DISPATCH_METHOD) return CallKind::Method;
  return CallKind::PropertyGet;
}

// An object of the in-process application, served through IDispatch.
class ServedObject final : public IDispatch {
 public:
  explicit ServedObject(ObjectRef object) : object_(std::move(object)) {
    ::InterlockedIncrement(&liveObjects);
  }
  ~ServedObject() {
    if (::InterlockedDecrement(&liveObjects) == 0) ::PostQuitMessage(0);
  }
  ServedObject(const ServedObject&) = delete;
  ServedObject& operator=(const ServedObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *object = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) {
      const std::string name = FromWide(names[i]);
      if (!settings.missingMember.empty() && name == settings.missingMember) {
        Log(object_->TypeName() + "." + name + " unknown name");
        ids[i] = DISPID_UNKNOWN;
        result = DISP_E_UNKNOWNNAME;
      } else {
        ids[i] = memberNames.IdOf(name);
      }
    }
    return result;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* parameters,
                                   VARIANT* result, EXCEPINFO* exception,
                                   UINT* argumentError) override {
    // Busy even where COM did not consult the message filter.
    if (Busy()) {
      Log("REJECTED busy (by the object)");
      return RPC_E_CALL_REJECTED;
    }
    const std::string* member = memberNames.NameOf(id);
    if (!member) return DISP_E_MEMBERNOTFOUND;
    ++callCount;
    std::string line = object_->TypeName();
    line.append(".")
        .append(member->empty() ? "(default)" : *member)
        .append(" ")
        .append(FlagsText(flags));
    for (UINT i = parameters->cArgs; i-- > 0;) {
      line.append(" ").append(ArgumentText(parameters->rgvarg[i]));
    }
    Log(line);
    if (settings.dieAfterCalls != 0 && callCount == settings.dieAfterCalls) {
      // Gone without an answer, as a crashing application would be. The class
      // is withdrawn first, so that later activations start a new server.
      Log("DIED");
      ::CoRevokeClassObject(registration);
      ::ExitProcess(3);
    }
    if (settings.callDelayMs != 0) ::Sleep(settings.callDelayMs);
    if (result) ::VariantInit(result);
    return Call(*member, KindOf(flags), *parameters, result, exception, argumentError);
  }

 private:
  // The call carried to the in-process application: arguments (a put's new value, which
  // COM passes as a named argument, included) in call order, an index by
  // reference as a by-reference integer written back after the call.
  HRESULT Call(const std::string& member, CallKind kind, DISPPARAMS& parameters, VARIANT* result,
               EXCEPINFO* exception, UINT* argumentError) {
    const UINT count = parameters.cArgs;
    std::vector<Variant> args(count);
    std::vector<std::int32_t> references(count, 0);
    for (UINT i = 0; i < count; ++i) {
      VARIANT& arg = parameters.rgvarg[count - 1 - i];
      if (V_VT(&arg) == (VT_BYREF | VT_I4)) {
        references[i] = *V_I4REF(&arg);
        args[i] = Variant(crg::automation::Int32Ref{&references[i]});
        continue;
      }
      try {
        args[i] = crg::automation::com::FromVariant(arg, [](IDispatch* dispatch) -> ObjectRef {
          dispatch->Release();
          throw crg::Error("an object, which the in-process application takes nowhere");
        });
      } catch (const crg::Error&) {
        if (argumentError) *argumentError = count - 1 - i;
        return DISP_E_TYPEMISMATCH;
      }
    }
    try {
      const Variant value = object_->Invoke(member, kind, args);
      for (UINT i = 0; i < count; ++i) {
        VARIANT& arg = parameters.rgvarg[count - 1 - i];
        if (V_VT(&arg) == (VT_BYREF | VT_I4)) *V_I4REF(&arg) = references[i];
      }
      if (result) {
        crg::automation::com::ToVariant(value, *result, [](const ObjectRef& object) -> IDispatch* {
          return new ServedObject(object);
        });
      }
      return S_OK;
    } catch (const crg::Error& e) {
      return Fail(exception, object_->TypeName(), e.what());
    }
  }

  ULONG references_ = 1;
  ObjectRef object_;
};

// Rejects incoming calls while the server is busy, as an application that is
// still opening a large project does.
class BusyFilter final
    : public crg::automation::com::ProgramLifetimeObject<IMessageFilter, IID_IMessageFilter> {
 public:
  DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override {
    if (!Busy()) return SERVERCALL_ISHANDLED;
    Log("REJECTED busy (by the message filter)");
    return SERVERCALL_RETRYLATER;
  }
  DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD, DWORD) override {
    return static_cast<DWORD>(-1);
  }
  DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override {
    return PENDINGMSG_WAITDEFPROCESS;
  }
};

class ApplicationFactory final
    : public crg::automation::com::ProgramLifetimeObject<IClassFactory, IID_IClassFactory> {
 public:
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* application = new ServedObject(crg::inprocess::MakeApplication());
    const HRESULT hr = application->QueryInterface(iid, object);
    application->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

// ---- registration --------------------------------------------------------------------

bool SetValue(const std::wstring& keyPath, const std::wstring& value) {
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LONG status =
      ::RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

int Register() {
  wchar_t module[MAX_PATH];
  ::GetModuleFileNameW(nullptr, module, MAX_PATH);
  const std::wstring classes;
  const std::wstring classKey = classes + L"CLSID\\" + kClassIdText;
  const bool ok = SetValue(classes + kProgId, L"Gralto Application (test server)") &&
                  SetValue(classes + kProgId + L"\\CLSID", kClassIdText) &&
                  SetValue(classKey, L"Gralto Application (test server)") &&
                  SetValue(classKey + L"\\ProgID", kProgId) &&
                  SetValue(classKey + L"\\LocalServer32", std::wstring(L"\"") + module + L"\"");
  return ok ? 0 : 1;
}

int Unregister() {
  ::RegDeleteTreeW(HKEY_CLASSES_ROOT, kProgId);
  ::RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + kClassIdText).c_str());
  return 0;
}

int Serve() {
  startTick = ::GetTickCount64();
  settings = ReadSettings();
  if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  BusyFilter filter;
  IMessageFilter* previous = nullptr;
  ::CoRegisterMessageFilter(&filter, &previous);
  ApplicationFactory factory;
  if (FAILED(::CoRegisterClassObject(kClassId, &factory, CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE,
                                     &registration))) {
    ::CoUninitialize();
    return 1;
  }
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  ::CoRevokeClassObject(registration);
  ::CoRegisterMessageFilter(nullptr, &previous);
  ::CoUninitialize();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (::lstrcmpiA(arg.c_str(), "/RegServer") == 0 ||
        ::lstrcmpiA(arg.c_str(), "-RegServer") == 0) {
      return Register();
    }
    if (::lstrcmpiA(arg.c_str(), "/UnregServer") == 0 ||
        ::lstrcmpiA(arg.c_str(), "-UnregServer") == 0) {
      return Unregister();
    }
  }
  return Serve();
}
