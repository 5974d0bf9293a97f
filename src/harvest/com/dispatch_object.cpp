/*
 * Wraps one IDispatch pointer so that members can be reached by name, turning failed calls into
 * errors that name the object, the member and the kind of call. A call resolves the name to an id,
 * converts the arguments into a reversed array of VARIANTs, invokes under the busy retry, then
 * copies by-reference integers back and converts the result. An object in the result becomes a new
 * wrapper that shares the same apartment hold and carries a longer name. Ids are cached for each
 * wrapper, and a failing result goes through one function that throws.
 */
#include "harvest/com/dispatch_object.h"

#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <cstddef>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/windows_text.h"
#include "harvest/com/message_filter.h"
#include "harvest/com/variant_conversion.h"

namespace crg::automation::com {
namespace {

std::string SystemText(HRESULT hr) {
  return windows::SystemMessageAndCode(static_cast<unsigned long>(hr));
}

class DispatchObject final : public Object {
 public:
  // Takes over the caller's reference without an AddRef, which the single Release in the
  // destructor balances.
  DispatchObject(IDispatch* dispatch, std::string typeName, ComApartment::Hold apartment)
      : dispatch_(dispatch), typeName_(std::move(typeName)), apartment_(std::move(apartment)) {}
  // The reference goes before the apartment may end.
  ~DispatchObject() override { dispatch_->Release(); }
  // A copy would release the same reference a second time.
  DispatchObject(const DispatchObject&) = delete;
  DispatchObject& operator=(const DispatchObject&) = delete;

  std::string TypeName() const override { return typeName_; }
  // The pointer is lent without a reference; whoever stores it must add one, as Invoke does for
  // object arguments.
  IDispatch* Dispatch() const { return dispatch_; }

  Variant Invoke(std::string_view member, CallKind kind, std::span<const Variant> args) override;

 private:
  DISPID MemberId(std::string_view member);
  // `exception` is not const because its deferred fill-in may still write to it and its strings
  // are taken out and freed here.
  [[noreturn]] void ThrowCallError(HRESULT hr, std::string_view member, CallKind kind,
                                   EXCEPINFO& exception, UINT argumentError,
                                   std::size_t argumentCount) const;

  IDispatch* dispatch_;
  std::string typeName_;
  // Members are destroyed after the destructor's body, so this hold is still in place while the
  // body calls Release.
  ComApartment::Hold apartment_;
  // The transparent comparison lets a string_view be looked up without building a string. Names
  // are keyed as the caller spelled them, so two spellings of one member take two entries.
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
      // The variable is read when the label is made. Invoke names a returned object after copying
      // by-reference values back, so the label shows the value the server left.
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
  // An empty member is the object's default member and adds no dot: parent "App" with the argument
  // 3 gives "App(3)".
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
  // Covers COM's own disconnection codes as well as the Win32 RPC errors, which arrive wrapped as
  // HRESULTs.
  return hr == RPC_E_DISCONNECTED || hr == RPC_E_SERVER_DIED || hr == RPC_E_SERVER_DIED_DNE ||
         hr == CO_E_OBJNOTCONNECTED || hr == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) ||
         hr == HRESULT_FROM_WIN32(RPC_S_CALL_FAILED) ||
         hr == HRESULT_FROM_WIN32(RPC_S_CALL_FAILED_DNE);
}

// The message for a call that failed with a server gone, a server busy beyond
// the limit, or any other fault of COM.
std::string FailedCallText(const std::string& object, const std::string& call, HRESULT hr) {
  if (IsServerGone(hr)) {
    return "The automation server of " + object + " is no longer running (it ended or broke " +
           "the connection) while " + call + ": " + SystemText(hr);
  }
  if (IsBusyRejection(hr)) {
    // The figure is derived from the limit, so the two minutes read as "120 s" and the text
    // follows a change of the constant.
    return "The automation server of " + object + " stayed busy and kept rejecting " + call +
           " for " +
           std::to_string(
               std::chrono::duration_cast<std::chrono::seconds>(kBusyRetryLimit).count()) +
           " s: " + SystemText(hr);
  }
  return object + ": " + call + " failed: " + SystemText(hr);
}

DISPID DispatchObject::MemberId(std::string_view member) {
  // The default member has a fixed id, so the server isn't asked.
  if (member.empty()) return DISPID_VALUE;
  if (auto it = memberIds_.find(member); it != memberIds_.end()) return it->second;
  std::wstring name = windows::Widen(member);
  // GetIDsOfNames takes an array of writable strings, hence the non-const `name`, which must
  // outlive the call.
  LPOLESTR names[] = {name.data()};
  DISPID id = DISPID_UNKNOWN;
  const HRESULT hr = CallWithBusyRetry(
      [&] { return dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id); });
  if (hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND) throw UnknownMember(*this, member);
  if (FAILED(hr)) throw Error(FailedCallText(typeName_, "looking up " + MemberLabel(member), hr));
  // Only successful lookups are kept; a name that failed is asked for again next time.
  memberIds_.emplace(std::string(member), id);
  return id;
}

void DispatchObject::ThrowCallError(HRESULT hr, std::string_view member, CallKind kind,
                                    EXCEPINFO& exception, UINT argumentError,
                                    std::size_t argumentCount) const {
  const std::string call = CallLabel(member, kind);
  if (hr == DISP_E_EXCEPTION) {
    // A server may postpone filling in the texts, so this has to run before they are read.
    if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
    // The texts are ours to free, whatever the conversions below throw.
    const OwnedBstr sourceText(std::exchange(exception.bstrSource, nullptr));
    const OwnedBstr descriptionText(std::exchange(exception.bstrDescription, nullptr));
    const OwnedBstr helpFile(std::exchange(exception.bstrHelpFile, nullptr));
    const std::string source = FromBstr(sourceText.get());
    const std::string description = FromBstr(descriptionText.get());
    // A server reports its error in either scode or wCode; scode wins when it is set.
    const HRESULT code =
        exception.scode != 0 ? exception.scode : static_cast<HRESULT>(exception.wCode);
    std::string message = typeName_ + ": " + call + " failed: ";
    if (!source.empty()) message += source + ": ";
    if (!description.empty()) {
      message += description + " (" + windows::HexCode(static_cast<unsigned long>(code)) + ")";
    } else {
      message += SystemText(code);
    }
    throw Error(message);
  }
  // The name was resolved, but the member does not support this kind of access, so the
  // unknown-member text is extended with what was attempted.
  if (hr == DISP_E_MEMBERNOTFOUND) {
    const char* what = kind == CallKind::PropertyPut   ? " that can be set"
                       : kind == CallKind::PropertyGet ? " that can be read"
                                                       : " that can be called";
    throw Error(UnknownMember(*this, member).what() + std::string(what));
  }
  std::string message = FailedCallText(typeName_, call, hr);
  // The index refers to the reversed array. With three arguments, index 0 is reported as argument
  // 3 and index 2 as argument 1.
  if ((hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND) && argumentError < argumentCount) {
    // The arguments travel in reverse order.
    message += " (argument " + std::to_string(argumentCount - argumentError) + ")";
  }
  throw Error(message);
}

Variant DispatchObject::Invoke(std::string_view member, CallKind kind,
                               std::span<const Variant> args) {
  // Resolved first, so an unknown member is reported before any argument is converted.
  const DISPID id = MemberId(member);

  // DISPPARAMS holds the arguments last first. By-reference integers point
  // into `references` and are copied back to the caller after the call.
  const std::size_t count = args.size();
  // Neither vector may be resized from here on, since the VARIANTs point into `references` and
  // DISPPARAMS points into `arguments`. The elements clear themselves on every way out, releasing
  // strings and object references.
  std::vector<OwnedVariant> arguments(count);
  std::vector<LONG> references(count, 0);
  const DispatchOf dispatchOf = [&](const ObjectRef& object) -> IDispatch* {
    const auto* ours = dynamic_cast<const DispatchObject*>(object.get());
    if (!ours) throw Error("an object that COM cannot pass");
    // Clearing the argument's VARIANT releases one reference, so it needs one of its own.
    ours->Dispatch()->AddRef();
    return ours->Dispatch();
  };
  for (std::size_t i = 0; i < count; ++i) {
    try {
      ToVariant(args[i], arguments[count - 1 - i].value, dispatchOf, &references[i]);
    } catch (const Error& e) {
      // Conversion errors are worded as the end of a sentence, giving for example "argument 2 is a
      // by-reference integer without a variable".
      throw Error(typeName_ + ": " + CallLabel(member, kind) + ": argument " +
                  std::to_string(i + 1) + " is " + e.what());
    }
  }

  // The vector's elements are handed to COM as an array of VARIANT.
  static_assert(std::is_standard_layout_v<OwnedVariant> &&
                    sizeof(OwnedVariant) == sizeof(VARIANT) &&
                    alignof(OwnedVariant) == alignof(VARIANT) && offsetof(OwnedVariant, value) == 0,
                "an array of OwnedVariant must be an array of VARIANT");
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS parameters{};
  // With no arguments there is no first element whose address could be taken.
  parameters.rgvarg = count ? &arguments[0].value : nullptr;
  parameters.cArgs = static_cast<UINT>(count);
  WORD flags = DISPATCH_METHOD;
  if (kind == CallKind::PropertyGet) flags = DISPATCH_PROPERTYGET;
  if (kind == CallKind::PropertyPut) {
    flags = DISPATCH_PROPERTYPUT;
    // COM expects the new value of a property as a named argument, and named arguments come first
    // in the array. Reversal puts the caller's last argument there: setting an item with (3, 5)
    // sends 5 then 3, and the id marks the 5.
    parameters.rgdispidNamedArgs = &putId;
    parameters.cNamedArgs = 1;
  }

  OwnedVariant result;
  EXCEPINFO exception{};
  UINT argumentError = 0;
  // Each attempt starts with an empty result and exception record, so nothing from a rejected try
  // is taken for the outcome of the last one.
  const HRESULT hr = CallWithBusyRetry([&] {
    ::VariantClear(&result.value);
    exception = EXCEPINFO{};
    return dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters,
                             kind == CallKind::PropertyPut ? nullptr : &result.value, &exception,
                             &argumentError);
  });
  if (FAILED(hr)) ThrowCallError(hr, member, kind, exception, argumentError, count);

  for (std::size_t i = 0; i < count; ++i) {
    // ToVariant has already refused a null target. This runs only after success, so a failed call
    // leaves the caller's variables as they were.
    if (args[i].is(Variant::Kind::Int32Ref)) *args[i].AsInt32Ref().target = references[i];
  }
  if (kind == CallKind::PropertyPut) return Variant();
  try {
    // The wrapper receives the reference that FromVariant obtained for it; `result` still releases
    // its own on return.
    return FromVariant(result.value, [&](IDispatch* dispatch) {
      return MakeDispatchObject(dispatch, ChildName(typeName_, member, args), apartment_);
    });
  } catch (const Error& e) {
    throw Error(typeName_ + ": " + MemberLabel(member) + " returned " + e.what());
  }
}

}  // namespace

ObjectRef MakeDispatchObject(IDispatch* dispatch, std::string typeName,
                             ComApartment::Hold apartment) {
  return std::make_shared<DispatchObject>(dispatch, std::move(typeName), std::move(apartment));
}

}  // namespace crg::automation::com
