// A test automation server for the Windows build: an out-of-process COM server
// registered as "Gralto.Application" that implements the diagramming
// application's object model by hand-written IDispatch over our project files.
//
//   gralto_test_server /RegServer     registers the server (in HKEY_CLASSES_ROOT)
//   gralto_test_server /UnregServer   removes the registration
//   gralto_test_server -Embedding     what COM starts: serves until Quit or until
//                                     the last object is released
//
// It is told what to do through values under HKCU\Software\CRG Test Server,
// which a test sets before it starts a client:
//   Log            file to which every call is appended, one line each:
//                  "Node.GetValue method VT_BSTR:\"Quantity\""
//   BusyMs         for this long after start-up, calls are rejected as busy
//                  (SERVERCALL_RETRYLATER); each refusal is logged as "REJECTED busy ..."
//   DieAfterCalls  the process ends, without answering, on this call (1 = first)
//   MissingMember  a member name that the objects pretend not to have
//   CallDelayMs    every call takes at least this long, as in a slow application
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/windows_text.h"
#include "standin/project_file.h"
#include "standin/project_loader.h"

namespace {

using crg::automation::Variant;
using crg::standin::DiagramIndex;
using crg::standin::NodeIndex;
using crg::standin::ProjectModel;

// {6F1D2C3A-8B4E-4A7F-9C21-5D3E8A0B7C14}
constexpr CLSID kClassId = {
    0x6f1d2c3a, 0x8b4e, 0x4a7f, {0x9c, 0x21, 0x5d, 0x3e, 0x8a, 0x0b, 0x7c, 0x14}};
constexpr const wchar_t* kClassIdText = L"{6F1D2C3A-8B4E-4A7F-9C21-5D3E8A0B7C14}";
constexpr const wchar_t* kProgId = L"Gralto.Application";
constexpr const wchar_t* kSettingsKey = L"Software\\CRG Test Server";

// ---- text -------------------------------------------------------------------------

using crg::windows::FromWide;
using crg::windows::Widen;

BSTR NewBstr(const std::string& utf8) {
  const std::wstring wide = Widen(utf8);
  return ::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::string FromBstr(BSTR text) { return text ? FromWide({text, ::SysStringLen(text)}) : ""; }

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

// The project and the diagrams that are open, shared by all objects of one
// application.
struct Application;

HRESULT Fail(EXCEPINFO* exception, const std::string& description, HRESULT code = E_FAIL) {
  if (exception) {
    *exception = EXCEPINFO{};
    exception->bstrSource = NewBstr("Gralto.Application");
    exception->bstrDescription = NewBstr(description);
    exception->scode = code;
  }
  return DISP_E_EXCEPTION;
}

struct Member {
  const char* name;
  DISPID id;
};

// An object with members found by name. Names compare without regard to case,
// as automation names do.
class DispatchObject : public IDispatch {
 public:
  DispatchObject(std::string kind, std::vector<Member> members)
      : kind_(std::move(kind)), members_(std::move(members)) {
    ::InterlockedIncrement(&liveObjects);
  }
  virtual ~DispatchObject() {
    if (::InterlockedDecrement(&liveObjects) == 0) ::PostQuitMessage(0);
  }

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
      ids[i] = DISPID_UNKNOWN;
      for (const Member& member : members_) {
        if (::lstrcmpiA(member.name, name.c_str()) == 0 &&
            ::lstrcmpiA(member.name, settings.missingMember.c_str()) != 0) {
          ids[i] = member.id;
        }
      }
      if (ids[i] == DISPID_UNKNOWN) {
        Log(kind_ + "." + name + " unknown name");
        result = DISP_E_UNKNOWNNAME;
      }
    }
    return result;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* parameters,
                                   VARIANT* result, EXCEPINFO* exception, UINT*) override {
    // Busy even where COM did not consult the message filter.
    if (Busy()) {
      Log("REJECTED busy (by the object)");
      return RPC_E_CALL_REJECTED;
    }
    ++callCount;
    std::string line = kind_;
    line.append(".").append(MemberName(id)).append(" ").append(FlagsText(flags));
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
    return Call(id, flags, *parameters, result, exception);
  }

 protected:
  virtual HRESULT Call(DISPID id, WORD flags, const DISPPARAMS& parameters, VARIANT* result,
                       EXCEPINFO* exception) = 0;

  // The single argument of a call (the new value of a put), converted to `type`.
  static HRESULT Argument(const DISPPARAMS& parameters, UINT count, UINT index, VARTYPE type,
                          VARIANT& value) {
    if (parameters.cArgs != count) return DISP_E_BADPARAMCOUNT;
    ::VariantInit(&value);
    return ::VariantChangeType(&value, &parameters.rgvarg[count - 1 - index], 0, type);
  }

  static HRESULT Return(VARIANT* result, IDispatch* object) {
    if (!result) {
      object->Release();
      return S_OK;
    }
    V_VT(result) = VT_DISPATCH;
    V_DISPATCH(result) = object;
    return S_OK;
  }

  static HRESULT Return(VARIANT* result, const Variant& value) {
    if (!result) return S_OK;
    using Kind = Variant::Kind;
    switch (value.kind()) {
      case Kind::Empty:
        break;
      case Kind::Null:
        V_VT(result) = VT_NULL;
        break;
      case Kind::Boolean:
        V_VT(result) = VT_BOOL;
        V_BOOL(result) = value.AsBoolean() ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      case Kind::Int16:
        V_VT(result) = VT_I2;
        V_I2(result) = value.AsInt16();
        break;
      case Kind::Int32:
        V_VT(result) = VT_I4;
        V_I4(result) = value.AsInt32();
        break;
      case Kind::Double:
        V_VT(result) = VT_R8;
        V_R8(result) = value.AsDouble();
        break;
      case Kind::Text:
        V_VT(result) = VT_BSTR;
        V_BSTR(result) = NewBstr(value.AsText());
        break;
      default:
        return E_UNEXPECTED;
    }
    return S_OK;
  }

 private:
  std::string MemberName(DISPID id) const {
    if (id == DISPID_VALUE) return "(default)";
    for (const Member& member : members_) {
      if (member.id == id) return member.name;
    }
    std::string name = "#";
    name += std::to_string(id);
    return name;
  }

  ULONG references_ = 1;
  std::string kind_;
  std::vector<Member> members_;
};

struct Application {
  ProjectModel model;
  bool open = false;
  std::vector<DiagramIndex> openDiagrams;  // the active one last
  short showWinMode = 1;
  short showInspector = -1;
};

using SharedApplication = std::shared_ptr<Application>;

class NodeObject final : public DispatchObject {
 public:
  enum : DISPID { kName = 1, kGetValue, kNumComponents, kOpen };
  NodeObject(SharedApplication app, NodeIndex node)
      : DispatchObject("Node", {{"Name", kName},
                                {"GetValue", kGetValue},
                                {"NumComponents", kNumComponents},
                                {"open", kOpen}}),
        app_(std::move(app)),
        node_(node) {}

 protected:
  HRESULT Call(DISPID id, WORD, const DISPPARAMS& parameters, VARIANT* result,
               EXCEPINFO* exception) override {
    const crg::standin::Node& node = app_->model.nodes[node_];
    switch (id) {
      case kName:
        return Return(result, Variant(node.name));
      case kGetValue: {
        VARIANT field;
        if (HRESULT hr = Argument(parameters, 1, 0, VT_BSTR, field); FAILED(hr)) return hr;
        const std::string name = FromBstr(V_BSTR(&field));
        ::VariantClear(&field);
        return Return(result, crg::standin::FieldValue(app_->model, node_, name));
      }
      case kNumComponents:
        return Return(result, crg::standin::NumComponentsOf(app_->model, node_));
      case kOpen:
        if (!node.components)
          return Fail(exception, "The node " + node.name + " has no components");
        app_->openDiagrams.push_back(*node.components);
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  SharedApplication app_;
  NodeIndex node_;
};

class NodesObject final : public DispatchObject {
 public:
  enum : DISPID { kCount = 1 };
  NodesObject(SharedApplication app, DiagramIndex diagram)
      : DispatchObject("Nodes", {{"Count", kCount}}), app_(std::move(app)), diagram_(diagram) {}

 protected:
  HRESULT Call(DISPID id, WORD, const DISPPARAMS& parameters, VARIANT* result,
               EXCEPINFO* exception) override {
    const std::vector<NodeIndex>& nodes = app_->model.diagrams[diagram_].nodes;
    if (id == kCount) return Return(result, Variant(static_cast<std::int32_t>(nodes.size())));
    if (id != DISPID_VALUE) return DISP_E_MEMBERNOTFOUND;
    VARIANT index;
    if (HRESULT hr = Argument(parameters, 1, 0, VT_I4, index); FAILED(hr)) return hr;
    if (V_I4(&index) < 0 || static_cast<std::size_t>(V_I4(&index)) >= nodes.size()) {
      return Fail(exception, "No node at index " + std::to_string(V_I4(&index)), DISP_E_BADINDEX);
    }
    return Return(result, new NodeObject(app_, nodes[static_cast<std::size_t>(V_I4(&index))]));
  }

 private:
  SharedApplication app_;
  DiagramIndex diagram_;
};

class DiagramObject final : public DispatchObject {
 public:
  enum : DISPID { kNodes = 1, kClose };
  DiagramObject(SharedApplication app, DiagramIndex diagram)
      : DispatchObject("Diagram", {{"Nodes", kNodes}, {"Close", kClose}}),
        app_(std::move(app)),
        diagram_(diagram) {}

 protected:
  HRESULT Call(DISPID id, WORD, const DISPPARAMS&, VARIANT* result, EXCEPINFO* exception) override {
    if (id == kNodes) return Return(result, new NodesObject(app_, diagram_));
    if (id != kClose) return DISP_E_MEMBERNOTFOUND;
    std::vector<DiagramIndex>& open = app_->openDiagrams;
    if (open.size() < 2 || open.back() != diagram_) {
      return Fail(exception, "Only the active component diagram can be closed");
    }
    open.pop_back();
    return S_OK;
  }

 private:
  SharedApplication app_;
  DiagramIndex diagram_;
};

class NetworkObject final : public DispatchObject {
 public:
  enum : DISPID { kShowInspector = 1 };
  explicit NetworkObject(SharedApplication app)
      : DispatchObject("Network", {{"ShowInspector", kShowInspector}}), app_(std::move(app)) {}

 protected:
  HRESULT Call(DISPID id, WORD flags, const DISPPARAMS& parameters, VARIANT* result,
               EXCEPINFO*) override {
    if (id != kShowInspector) return DISP_E_MEMBERNOTFOUND;
    if (flags & DISPATCH_PROPERTYPUT) {
      VARIANT value;
      if (HRESULT hr = Argument(parameters, 1, 0, VT_I2, value); FAILED(hr)) return hr;
      app_->showInspector = V_I2(&value);
      return S_OK;
    }
    return Return(result, Variant(std::int16_t{app_->showInspector}));
  }

 private:
  SharedApplication app_;
};

class ApplicationObject final : public DispatchObject {
 public:
  enum : DISPID { kOpenNetwork = 1, kShowWinMode, kActiveNetwork, kActiveDiagram, kQuit };
  ApplicationObject()
      : DispatchObject("Application", {{"OpenNetwork", kOpenNetwork},
                                       {"ShowWinMode", kShowWinMode},
                                       {"ActiveNetwork", kActiveNetwork},
                                       {"ActiveDiagram", kActiveDiagram},
                                       {"Quit", kQuit}}),
        app_(std::make_shared<Application>()) {}

 protected:
  HRESULT Call(DISPID id, WORD flags, const DISPPARAMS& parameters, VARIANT* result,
               EXCEPINFO* exception) override {
    switch (id) {
      case kOpenNetwork: {
        VARIANT path;
        if (HRESULT hr = Argument(parameters, 1, 0, VT_BSTR, path); FAILED(hr)) return hr;
        const std::string file = FromBstr(V_BSTR(&path));
        ::VariantClear(&path);
        try {
          app_->model = crg::standin::LoadProject(file);
        } catch (const std::exception& e) {
          return Fail(exception, e.what());
        }
        app_->open = true;
        app_->openDiagrams.assign(1, crg::standin::kTopLevelDiagram);
        return S_OK;
      }
      case kShowWinMode:
        if (flags & DISPATCH_PROPERTYPUT) {
          VARIANT value;
          if (HRESULT hr = Argument(parameters, 1, 0, VT_I2, value); FAILED(hr)) return hr;
          app_->showWinMode = V_I2(&value);
          return S_OK;
        }
        return Return(result, Variant(std::int16_t{app_->showWinMode}));
      case kActiveNetwork:
        if (!app_->open) return Fail(exception, "No network is open");
        return Return(result, new NetworkObject(app_));
      case kActiveDiagram:
        if (!app_->open) return Fail(exception, "No network is open");
        return Return(result, new DiagramObject(app_, app_->openDiagrams.back()));
      case kQuit:
        // The server ends once the client has released the last object: ending
        // here, while the reply to this call is still on its way, would let
        // the client see the call fail.
        Log("QUIT");
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  SharedApplication app_;
};

// Rejects incoming calls while the server is busy, as an application that is
// still opening a large project does.
class BusyFilter final : public IMessageFilter {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IMessageFilter) {
      *object = static_cast<IMessageFilter*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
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

class ApplicationFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* application = new ApplicationObject();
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
