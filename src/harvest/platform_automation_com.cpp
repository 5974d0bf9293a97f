// OLE Automation through COM: creation by ProgID, late-bound calls through
// IDispatch, and the conversion between VARIANT and our Variant.
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "base/windows_text.h"
#include "harvest/com_automation.h"
#include "harvest/diagram_app.h"
#include "harvest/platform_automation.h"

namespace crg::automation {
namespace {

// ---- text ---------------------------------------------------------------------

// A BSTR may hold NUL characters and is null when empty.
std::string FromBstr(BSTR text) {
  // The length comes from SysUringLen's own count rather than from a search for the end, so
  // embedded NUL characters survive. The BSTR is only copied here; freeing it stays with the
  // caller.
  return text ? windows::FromWide({text, ::SysStringLen(text)}) : std::string();
}

// The system's text for `hr` with the code itself: "Unknown name. (0x80020006)".
std::string SystemText(HRESULT hr) {
  const std::string text = windows::SystemMessage(static_cast<DWORD>(hr));
  char code[24];
  // Going through unsigned long prints a negative HRESULT as its eight hex digits, so the buffer
  // needs 10 characters and the final NUL. A code for which the system has no text comes out as
  // "error 0x...".
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  if (text.empty()) return std::string("error ") + code;
  return text + " (" + code + ")";
}

// ---- the apartment --------------------------------------------------------------

class ComObject;

// The COM objects alive on this thread, released when its apartment ends.
std::set<ComObject*>& LiveObjects() {
  thread_local std::set<ComObject*> objects;
  return objects;
}

// Set by the first ComApartment made on a thread and cleared by its destructor. EnsureApartment
// reads it to see whether the thread still needs one.
thread_local ComApartment* activeApartment = nullptr;

// One value for all threads, read again at each rejection, so a change also applies to a call
// already being retried. A limit of 0 gives up at the first rejection, since an elapsed time of 0
// already reaches it.
std::chrono::milliseconds busyRetryLimit = std::chrono::minutes(2);

// Retries calls that a busy server rejected with SERVERCALL_RETRYLATER, every
// fifth of a second until the limit has passed. COM consults it for calls that
// the server's own message filter rejects; CallWithBusyRetry below for calls
// that come back rejected all the same.
class BusyRetryFilter final : public IMessageFilter {
 public:
  // COM reads the value returned by RetryRejectedCall as a delay only from 100 upwards; a smaller
  // one means to retry at once. CallWithBusyRetry passes the same number to Sleep.
  static constexpr DWORD kRetryDelayMs = 200;
  static constexpr DWORD kGiveUp = static_cast<DWORD>(-1);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IMessageFilter) {
      *object = static_cast<IMessageFilter*>(this);
      return S_OK;
    }
    *object = nullptr;
    // COM expects the out pointer to be null whenever an interface is refused, hence the
    // assignment before this return.
    return E_NOINTERFACE;
  }
  // A single object that lives as long as the program.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  // The counts are constant because the filter is a static object: no release may ever delete it,
  // however many references COM takes and gives back.
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override {
    return SERVERCALL_ISHANDLED;
  }
  DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD elapsedMs, DWORD rejectType) override {
    if (rejectType != SERVERCALL_RETRYLATER) return kGiveUp;
    if (std::chrono::milliseconds(elapsedMs) >= busyRetryLimit) return kGiveUp;
    return kRetryDelayMs;
  }
  // Called when a window message arrives while an outgoing call waits for its reply. This answer
  // keeps waiting and leaves the message to COM's default handling, so the call is not cancelled.
  DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override {
    return PENDINGMSG_WAITDEFPROCESS;
  }
};

BusyRetryFilter busyRetryFilter;

bool IsBusyRejection(HRESULT hr) {
  return hr == RPC_E_CALL_REJECTED || hr == RPC_E_SERVERCALL_RETRYLATER;
}

// Makes `call` (returning an HRESULT) and repeats it while the server rejects
// it as busy and the message filter says to try again.
template <typename Call>
HRESULT CallWithBusyRetry(Call&& call) {
  // The clock starts before the first attempt, so time that COM itself spent retrying inside
  // `call` counts towards the same limit. If the filter used up the whole two minutes there, the
  // first check below gives up instead of waiting two minutes more.
  const ULONGLONG start = ::GetTickCount64();
  for (;;) {
    // `call` may run many times, so it must reset whatever it fills in; Invoke clears its result
    // and exception data in the lambda for this reason. Any result other than a busy rejection,
    // success or failure, ends the loop at once.
    const HRESULT hr = call();
    if (!IsBusyRejection(hr)) return hr;
    const DWORD elapsed = static_cast<DWORD>(::GetTickCount64() - start);
    const DWORD delay = busyRetryFilter.RetryRejectedCall(nullptr, elapsed, SERVERCALL_RETRYLATER);
    if (delay == BusyRetryFilter::kGiveUp) return hr;
    ::Sleep(delay);
  }
}

void EnsureApartment() {
  if (activeApartment) return;
  thread_local std::optional<ComApartment> implicitApartment;
  implicitApartment.emplace();
}

// ---- VARIANT ----------------------------------------------------------------------

// A VARIANT that is cleared when it goes out of scope.
struct OwnedVariant {
  // This must stay the only data member: Invoke passes the address of the first element of a
  // vector of these to COM as a plain array of VARIANT.
  VARIANT value;
  OwnedVariant() { ::VariantInit(&value); }
  ~OwnedVariant() { ::VariantClear(&value); }
  // A copied VARIANT would share its BSTR or interface pointer with the original, and both
  // destructors would then release it.
  OwnedVariant(const OwnedVariant&) = delete;
  OwnedVariant& operator=(const OwnedVariant&) = delete;
};

// ---- objects ----------------------------------------------------------------------

class ComObject final : public Object {
 public:
  // Takes over one reference of `dispatch`.
  ComObject(IDispatch* dispatch, std::string typeName)
      : dispatch_(dispatch), typeName_(std::move(typeName)) {
    // The set belongs to the current thread, so an object has to be destroyed on the thread that
    // made it; otherwise the destructor would look for it in another thread's set.
    LiveObjects().insert(this);
  }
  ~ComObject() override {
    LiveObjects().erase(this);
    ReleaseDispatch();
  }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  std::string TypeName() const override { return typeName_; }
  IDispatch* Dispatch() const { return dispatch_; }

  void ReleaseDispatch() {
    // The member is null before Release runs, so a second call does nothing. This lets the
    // apartment release the interface early and the destructor come by later.
    if (dispatch_) std::exchange(dispatch_, nullptr)->Release();
  }

  Variant Invoke(std::string_view member, CallKind kind, std::span<const Variant> args) override;

 private:
  DISPID MemberId(std::string_view member);
  Variant FromVariant(const VARIANT& value, std::string_view member,
                      std::span<const Variant> args) const;
  [[noreturn]] void ThrowCallError(HRESULT hr, std::string_view member, CallKind kind,
                                   EXCEPINFO& exception, UINT argumentError,
                                   std::size_t argumentCount) const;

  // Owned reference, null once the apartment has ended. The object itself may outlive that moment,
  // so MemberId and Invoke test it before use and report the server as gone.
  IDispatch* dispatch_;
  std::string typeName_;
  // Ids found so far for this one object, which saves a call to the server for each repeated
  // member. The transparent comparison lets a string_view be looked up without building a string.
  std::map<std::string, DISPID, std::less<>> memberIds_;
};

// What a call was, for messages: "calling 'Quit'", "reading 'Count'".
std::string CallLabel(std::string_view member, CallKind kind) {
  switch (kind) {
    case CallKind::Method:
      return "calling " + MemberLabel(member);
    case CallKind::PropertyGet:
      return "reading " + MemberLabel(member);
    case CallKind::PropertyPut:
      return "setting " + MemberLabel(member);
  }
  return MemberLabel(member);
}

// A value as it reads in an object's name: 3, "Quantity".
std::string ArgumentLabel(const Variant& value) {
  switch (value.kind()) {
    case Variant::Kind::Int16:
      return std::to_string(value.AsInt16());
    case Variant::Kind::Int32:
      return std::to_string(value.AsInt32());
    case Variant::Kind::Int32Ref:
      // The variable is read when the label is made. FromVariant runs after Invoke has copied
      // by-reference results back, so a name shows the value as the call left it.
      return value.AsInt32Ref().target ? std::to_string(*value.AsInt32Ref().target) : "?";
    case Variant::Kind::Text:
      return Quoted(value.AsText());
    default:
      return "...";
  }
}

// The name of an object that `member` of `parent` returned, for messages:
// "Gralto.Application.ActiveDiagram", "Gralto.Application.ActiveDiagram.Nodes(3)".
std::string ChildName(const std::string& parent, std::string_view member,
                      std::span<const Variant> args) {
  std::string name = parent;
  // The default member has an empty name and adds no dot: with the argument 3 on
  // "Gralto.Application.ActiveDiagram.Nodes" only "(3)" is appended. The number is the raw index,
  // so a collection walked from 0 shows "(0)" for its first node.
  if (!member.empty()) name.append(".").append(member);
  if (!args.empty()) {
    name += '(';
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (i > 0) name += ", ";
      name += ArgumentLabel(args[i]);
    }
    name += ')';
  }
  return name;
}

bool IsServerGone(HRESULT hr) {
  // These codes mean that the connection is lost, not that the member failed. CO_E_OBJNOTCONNECTED
  // is also what this class itself passes when its interface has already been released.
  return hr == RPC_E_DISCONNECTED || hr == RPC_E_SERVER_DIED || hr == RPC_E_SERVER_DIED_DNE ||
         hr == CO_E_OBJNOTCONNECTED || hr == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) ||
         hr == HRESULT_FROM_WIN32(RPC_S_CALL_FAILED) ||
         hr == HRESULT_FROM_WIN32(RPC_S_CALL_FAILED_DNE);
}

std::string ServerGoneText(const std::string& object, const std::string& call, HRESULT hr) {
  return "The automation server of " + object + " is no longer running (it ended or broke " +
         "the connection) while " + call + ": " + SystemText(hr);
}

std::string BusyText(const std::string& object, const std::string& call, HRESULT hr) {
  return "The automation server of " + object + " stayed busy and kept rejecting " + call +
         " for " + std::to_string(busyRetryLimit.count() / 1000) + " s: " + SystemText(hr);
}

DISPID ComObject::MemberId(std::string_view member) {
  // The default member has a fixed id and needs no lookup. This return and the one for a cached id
  // come before the null test below, which is why Invoke tests dispatch_ again.
  if (member.empty()) return DISPID_VALUE;
  if (auto it = memberIds_.find(member); it != memberIds_.end()) return it->second;
  if (!dispatch_)
    throw Error(
        ServerGoneText(typeName_, "looking up " + MemberLabel(member), CO_E_OBJNOTCONNECTED));
  // GetIDsOfNames takes a pointer to non-const characters, so the wide name is a modifiable local,
  // and it has to live until the last retry is over.
  std::wstring name = windows::Widen(member);
  LPOLESTR names[] = {name.data()};
  DISPID id = DISPID_UNKNOWN;
  const HRESULT hr = CallWithBusyRetry(
      [&] { return dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id); });
  if (hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND) throw UnknownMember(*this, member);
  const std::string call = "looking up " + MemberLabel(member);
  if (IsServerGone(hr)) throw Error(ServerGoneText(typeName_, call, hr));
  if (IsBusyRejection(hr)) throw Error(BusyText(typeName_, call, hr));
  if (FAILED(hr)) throw Error(typeName_ + ": " + call + " failed: " + SystemText(hr));
  // Only a successful lookup is remembered; after any failure the next call asks the server again.
  memberIds_.emplace(std::string(member), id);
  return id;
}

void ComObject::ThrowCallError(HRESULT hr, std::string_view member, CallKind kind,
                               EXCEPINFO& exception, UINT argumentError,
                               std::size_t argumentCount) const {
  const std::string call = CallLabel(member, kind);
  if (hr == DISP_E_EXCEPTION) {
    // A server may postpone filling in the texts until they are wanted, so this has to run before
    // any field of `exception` is read.
    if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
    // The three strings of EXCEPINFO belong to the caller. The two used in the message are copied
    // first, then all three are freed, before anything is thrown.
    const std::string source = FromBstr(exception.bstrSource);
    const std::string description = FromBstr(exception.bstrDescription);
    // A server fills in either scode or wCode. A wCode of 1004 with scode 0 is shown as
    // 0x000003EC.
    const HRESULT code =
        exception.scode != 0 ? exception.scode : static_cast<HRESULT>(exception.wCode);
    ::SysFreeString(exception.bstrSource);
    ::SysFreeString(exception.bstrDescription);
    ::SysFreeString(exception.bstrHelpFile);
    std::string message = typeName_ + ": " + call + " failed: ";
    if (!source.empty()) message += source + ": ";
    if (!description.empty()) {
      char codeText[24];
      std::snprintf(codeText, sizeof codeText, "0x%08lX", static_cast<unsigned long>(code));
      message += description + " (" + codeText + ")";
    } else {
      message += SystemText(code);
    }
    throw Error(message);
  }
  if (hr == DISP_E_MEMBERNOTFOUND) {
    // The name was resolved, but the member does not support this kind of access, such as setting
    // a read-only property. The message therefore says which use was not found.
    const char* what = kind == CallKind::PropertyPut   ? " that can be set"
                       : kind == CallKind::PropertyGet ? " that can be read"
                                                       : " that can be called";
    throw Error(UnknownMember(*this, member).what() + std::string(what));
  }
  if (IsServerGone(hr)) throw Error(ServerGoneText(typeName_, call, hr));
  if (IsBusyRejection(hr)) throw Error(BusyText(typeName_, call, hr));
  std::string message = typeName_ + ": " + call + " failed: " + SystemText(hr);
  // COM reports a position in the reversed array, and only for these two codes. With 3 arguments,
  // position 0 is argument 3 and position 2 is argument 1. The range test keeps the subtraction
  // from going below 1.
  if ((hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND) && argumentError < argumentCount) {
    // The arguments travel in reverse order.
    message += " (argument " + std::to_string(argumentCount - argumentError) + ")";
  }
  throw Error(message);
}

Variant ComObject::FromVariant(const VARIANT& value, std::string_view member,
                               std::span<const Variant> args) const {
  // A by-reference value points at storage that is not ours, so it is first copied into a VARIANT
  // of its own, and the copy is converted by the same function.
  if (V_VT(&value) & VT_BYREF) {
    OwnedVariant direct;
    const HRESULT hr = ::VariantCopyInd(&direct.value, const_cast<VARIANT*>(&value));
    if (FAILED(hr)) {
      throw Error(typeName_ + ": the value of " + MemberLabel(member) +
                  " cannot be read: " + SystemText(hr));
    }
    return FromVariant(direct.value, member, args);
  }
  switch (V_VT(&value)) {
    case VT_EMPTY:
      return Variant();
    case VT_NULL:
      return Variant(Null{});
    case VT_BOOL:
      // VARIANT_TRUE is -1, so the test is against VARIANT_FALSE and not against 1.
      return Variant(V_BOOL(&value) != VARIANT_FALSE);
    case VT_I2:
      return Variant(static_cast<std::int16_t>(V_I2(&value)));
    case VT_I4:
      return Variant(static_cast<std::int32_t>(V_I4(&value)));
    case VT_R8:
      return Variant(V_R8(&value));
    case VT_BSTR:
      return Variant(FromBstr(V_BSTR(&value)));
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      IUnknown* unknown = V_VT(&value) == VT_DISPATCH ? V_DISPATCH(&value) : V_UNKNOWN(&value);
      if (!unknown) return Variant(ObjectRef());  // Nothing
      IDispatch* dispatch = nullptr;
      // Asked for even when the type is already VT_DISPATCH, because the query also adds a
      // reference. The new ComObject takes that one over, while the VARIANT's own is released when
      // it is cleared.
      if (FAILED(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) {
        throw Error(typeName_ + ": " + MemberLabel(member) +
                    " returned an object that offers no automation (IDispatch)");
      }
      return Variant(
          ObjectRef(std::make_shared<ComObject>(dispatch, ChildName(typeName_, member, args))));
    }
    case VT_ERROR:
      // An optional value left out ("Missing") reads as empty.
      if (V_ERROR(&value) == DISP_E_PARAMNOTFOUND) return Variant();
      // Any other error code goes on to the text conversion below.
      break;
    default:
      break;
  }
  // Every other type is given as its text.
  OwnedVariant text;
  // Covers types without a Variant kind of their own: a VT_UI4 of 7 becomes "7". What has no text
  // form fails with the type in hex; an array of VARIANTs, for example, is 0x200C.
  const HRESULT hr = ::VariantChangeType(&text.value, const_cast<VARIANT*>(&value), 0, VT_BSTR);
  if (FAILED(hr)) {
    char type[16];
    std::snprintf(type, sizeof type, "0x%04X", static_cast<unsigned>(V_VT(&value)));
    throw Error(typeName_ + ": " + MemberLabel(member) + " returned a value of type " + type +
                " that cannot be converted to text: " + SystemText(hr));
  }
  return Variant(FromBstr(V_BSTR(&text.value)));
}

Variant ComObject::Invoke(std::string_view member, CallKind kind, std::span<const Variant> args) {
  const DISPID id = MemberId(member);
  // MemberId can succeed without touching the interface, for the default member or a cached id, so
  // a released object may get as far as this line.
  if (!dispatch_) {
    throw Error(ServerGoneText(typeName_, CallLabel(member, kind), CO_E_OBJNOTCONNECTED));
  }

  // DISPPARAMS holds the arguments last first. By-reference integers point
  // into `references` and are copied back to the caller after the call.
  const std::size_t count = args.size();
  std::vector<OwnedVariant> arguments(count);
  // Sized once and never grown, since the VARIANTs hold pointers to its elements. It is indexed in
  // the caller's order, unlike `arguments`.
  std::vector<LONG> references(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const Variant& arg = args[i];
    // For two arguments, the first goes to arguments[1] and the second to arguments[0].
    VARIANT& out = arguments[count - 1 - i].value;
    switch (arg.kind()) {
      case Variant::Kind::Empty:
        // VariantInit has already left the slot as VT_EMPTY.
        break;
      case Variant::Kind::Null:
        V_VT(&out) = VT_NULL;
        break;
      case Variant::Kind::Boolean:
        V_VT(&out) = VT_BOOL;
        V_BOOL(&out) = arg.AsBoolean() ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      case Variant::Kind::Int16:
        V_VT(&out) = VT_I2;
        V_I2(&out) = arg.AsInt16();
        break;
      case Variant::Kind::Int32:
        V_VT(&out) = VT_I4;
        V_I4(&out) = arg.AsInt32();
        break;
      case Variant::Kind::Double:
        V_VT(&out) = VT_R8;
        V_R8(&out) = arg.AsDouble();
        break;
      case Variant::Kind::Text: {
        const std::wstring text = windows::Widen(arg.AsText());
        V_VT(&out) = VT_BSTR;
        // The explicit length keeps embedded NUL characters. The slot owns the string from here
        // on, and OwnedVariant frees it, also when a later argument throws.
        V_BSTR(&out) = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (!V_BSTR(&out)) throw Error(typeName_ + ": out of memory for a text argument");
        break;
      }
      case Variant::Kind::Object: {
        const auto* object = dynamic_cast<const ComObject*>(arg.AsObject().get());
        // A null object is allowed and travels as a null VT_DISPATCH. Refused are objects of
        // another implementation of Object and COM objects whose interface has been released.
        if (arg.AsObject() && (!object || !object->Dispatch())) {
          throw Error(typeName_ + ": " + CallLabel(member, kind) + ": argument " +
                      std::to_string(i + 1) + " is an object that COM cannot pass");
        }
        V_VT(&out) = VT_DISPATCH;
        V_DISPATCH(&out) = object ? object->Dispatch() : nullptr;
        // The slot needs a reference of its own, because VariantClear releases one when
        // `arguments` goes away.
        if (V_DISPATCH(&out)) V_DISPATCH(&out)->AddRef();
        break;
      }
      case Variant::Kind::Int32Ref: {
        const Int32Ref ref = arg.AsInt32Ref();
        if (!ref.target) throw Error(typeName_ + ": a by-reference argument without a variable");
        references[i] = *ref.target;
        V_VT(&out) = VT_BYREF | VT_I4;
        V_I4REF(&out) = &references[i];
        break;
      }
    }
  }

  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS parameters{};
  parameters.rgvarg = count ? &arguments[0].value : nullptr;
  parameters.cArgs = static_cast<UINT>(count);
  WORD flags = DISPATCH_METHOD;
  if (kind == CallKind::PropertyGet) flags = DISPATCH_PROPERTYGET;
  if (kind == CallKind::PropertyPut) {
    // COM requires the new value of a property to be a named argument with the id
    // DISPID_PROPERTYPUT. Named arguments stand first in the array, so the value has to be the
    // last of `args`, which the reversal puts in slot 0.
    flags = DISPATCH_PROPERTYPUT;
    parameters.rgdispidNamedArgs = &putId;
    parameters.cNamedArgs = 1;
  }

  OwnedVariant result;
  EXCEPINFO exception{};
  UINT argumentError = 0;
  const HRESULT hr = CallWithBusyRetry([&] {
    ::VariantClear(&result.value);
    exception = EXCEPINFO{};
    return dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters,
                             kind == CallKind::PropertyPut ? nullptr : &result.value, &exception,
                             &argumentError);
  });
  // This throws, so the caller's by-reference variables keep their old values when a call fails.
  if (FAILED(hr)) ThrowCallError(hr, member, kind, exception, argumentError, count);

  for (std::size_t i = 0; i < count; ++i) {
    if (args[i].is(Variant::Kind::Int32Ref)) *args[i].AsInt32Ref().target = references[i];
  }
  if (kind == CallKind::PropertyPut) return Variant();
  return FromVariant(result.value, member, args);
}

std::string NotInstalledText(std::string_view progId) {
  if (progId == kDiagramAppProgId) {
    return "Cannot start the diagramming application: the diagramming application (" +
           Quoted(progId) + ") is not installed on this machine";
  }
  return "Cannot create the automation object " + Quoted(progId) +
         ": no application is registered under this name on this machine";
}

}  // namespace

ComApartment::ComApartment() {
  LiveObjects();  // made first, so that it outlives an apartment made on demand
  const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // RPC_E_CHANGED_MODE means that the thread already runs COM in another mode. COM is usable then,
  // so this is not treated as an error.
  if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) {
    throw Error("Cannot start OLE Automation on this thread: " + SystemText(hr));
  }
  // Only a successful CoInitializeEx may be balanced by CoUninitialize. S_FALSE, for a thread
  // initialised before, counts as success and needs it too; RPC_E_CHANGED_MODE does not.
  initialised_ = SUCCEEDED(hr);
  // An apartment made inside another on the same thread leaves the filter and the live objects to
  // the outer one.
  if (!activeApartment) {
    activeApartment = this;
    IMessageFilter* previous = nullptr;
    ::CoRegisterMessageFilter(&busyRetryFilter, &previous);
    // COM hands over its reference to the filter that was replaced, so it is released here; that
    // filter is not put back later.
    if (previous) previous->Release();
  }
}

ComApartment::~ComApartment() {
  if (activeApartment == this) {
    // The interfaces must be released before CoUninitialize, after which they can no longer be
    // called. The ComObjects themselves stay, and later calls on them throw an Error.
    for (ComObject* object : LiveObjects()) object->ReleaseDispatch();
    IMessageFilter* previous = nullptr;
    ::CoRegisterMessageFilter(nullptr, &previous);
    activeApartment = nullptr;
  }
  if (initialised_) ::CoUninitialize();
}

void SetBusyRetryLimit(std::chrono::milliseconds limit) { busyRetryLimit = limit; }

ObjectRef CreatePlatformObject(std::string_view progId) {
  EnsureApartment();
  const std::wstring wideProgId = windows::Widen(progId);
  CLSID classId{};
  HRESULT hr = ::CLSIDFromProgID(wideProgId.c_str(), &classId);
  if (hr == CO_E_CLASSSTRING || hr == REGDB_E_CLASSNOTREG || hr == REGDB_E_READREGDB) {
    throw Error(NotInstalledText(progId));
  }
  if (FAILED(hr)) {
    throw Error("Cannot create the automation object " + Quoted(progId) + ": " + SystemText(hr));
  }
  IDispatch* dispatch = nullptr;
  hr = CallWithBusyRetry([&] {
    return ::CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                              IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  });
  // The ProgID can be registered while its class has no server of the requested kinds; for the
  // user that is the same as not installed.
  if (hr == REGDB_E_CLASSNOTREG) throw Error(NotInstalledText(progId));
  if (FAILED(hr)) {
    throw Error("Cannot create the automation object " + Quoted(progId) + ": " + SystemText(hr));
  }
  // The reference from CoCreateInstance passes to the ComObject without another AddRef. The ProgID
  // becomes the root of the names that ChildName builds for everything reached from here.
  return std::make_shared<ComObject>(dispatch, std::string(progId));
}

}  // namespace crg::automation
