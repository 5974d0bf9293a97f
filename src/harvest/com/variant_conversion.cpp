/*
 * Translates values between the automation layer's Variant and COM's VARIANT. Objects pass through
 * callbacks supplied by the caller, so the conversion does not depend on how they are wrapped.
 * Errors are worded as noun phrases, which the caller completes with the member or argument
 * concerned.
 */
#include "harvest/com/variant_conversion.h"

#include <cstdio>

#include "base/errors.h"
#include "base/windows_text.h"

namespace crg::automation::com {

std::string FromBstr(BSTR text) {
  // The length comes from the BSTR itself, not from a terminator, so embedded NULs survive.
  return text ? windows::FromWide({text, ::SysStringLen(text)}) : std::string();
}

BSTR NewBstr(std::string_view utf8) {
  const std::wstring text = windows::Widen(utf8);
  BSTR bstr = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!bstr) {
    throw Error("a text of " + std::to_string(text.size()) +
                " characters, for which there is no memory");
  }
  return bstr;
}

void ToVariant(const Variant& value, VARIANT& out, const DispatchOf& dispatchOf, LONG* reference) {
  switch (value.kind()) {
    case Variant::Kind::Empty:
      // `out` is empty by precondition and already stands for this value.
      return;
    case Variant::Kind::Null:
      V_VT(&out) = VT_NULL;
      return;
    case Variant::Kind::Boolean:
      V_VT(&out) = VT_BOOL;
      // COM's true is -1, not 1, so the constants are needed.
      V_BOOL(&out) = value.AsBoolean() ? VARIANT_TRUE : VARIANT_FALSE;
      return;
    case Variant::Kind::Int16:
      V_VT(&out) = VT_I2;
      V_I2(&out) = value.AsInt16();
      return;
    case Variant::Kind::Int32:
      V_VT(&out) = VT_I4;
      V_I4(&out) = value.AsInt32();
      return;
    case Variant::Kind::Double:
      V_VT(&out) = VT_R8;
      V_R8(&out) = value.AsDouble();
      return;
    case Variant::Kind::Text: {
      // The type is set only after the allocation. If that throws, `out` is still empty and
      // clearing it frees nothing.
      V_BSTR(&out) = NewBstr(value.AsText());
      V_VT(&out) = VT_BSTR;
      return;
    }
    case Variant::Kind::Object:
      // As with text, a throwing callback leaves `out` empty.
      V_DISPATCH(&out) = value.AsObject() ? dispatchOf(value.AsObject()) : nullptr;
      V_VT(&out) = VT_DISPATCH;
      return;
    case Variant::Kind::Int32Ref: {
      const Int32Ref ref = value.AsInt32Ref();
      if (!ref.target) throw Error("a by-reference integer without a variable");
      if (!reference) throw Error("a by-reference integer, which cannot travel here");
      *reference = *ref.target;
      V_VT(&out) = VT_BYREF | VT_I4;
      // The VARIANT borrows this address, so `reference` must stay in place until the call is
      // over.
      V_I4REF(&out) = reference;
      return;
    }
  }
}

Variant FromVariant(const VARIANT& value, const ObjectOf& objectOf) {
  if (V_VT(&value) & VT_BYREF) {
    OwnedVariant direct;
    // Makes an owned copy of what is referred to, which is then converted like a direct value and
    // cleared on return.
    const HRESULT hr = ::VariantCopyInd(&direct.value, const_cast<VARIANT*>(&value));
    if (FAILED(hr)) {
      throw Error("a reference whose value cannot be read: " +
                  windows::SystemMessageAndCode(static_cast<unsigned long>(hr)));
    }
    return FromVariant(direct.value, objectOf);
  }
  switch (V_VT(&value)) {
    case VT_EMPTY:
      return Variant();
    case VT_NULL:
      return Variant(Null{});
    case VT_BOOL:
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
      // QueryInterface adds the reference that `objectOf` takes over; the VARIANT keeps its own.
      if (FAILED(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) {
        throw Error("an object that offers no automation (IDispatch)");
      }
      return Variant(objectOf(dispatch));
    }
    case VT_ERROR:
      // An optional value left out ("Missing") reads as empty.
      if (V_ERROR(&value) == DISP_E_PARAMNOTFOUND) return Variant();
      // Other error codes go on to the text conversion below.
      break;
    default:
      break;
  }
  // Every other type is given as its text.
  OwnedVariant text;
  // Converts into a separate VARIANT, leaving the source unchanged. Dates, for example, come this
  // way.
  const HRESULT hr = ::VariantChangeType(&text.value, const_cast<VARIANT*>(&value), 0, VT_BSTR);
  if (FAILED(hr)) {
    char type[16];
    // The type is 16 bits wide, so at most six characters and the terminator are written; VT_I8,
    // which is 20, reads 0x0014.
    std::snprintf(type, sizeof type, "0x%04X", static_cast<unsigned>(V_VT(&value)));
    throw Error(std::string("a value of type ") + type + " that cannot be converted to text: " +
                windows::SystemMessageAndCode(static_cast<unsigned long>(hr)));
  }
  return Variant(FromBstr(V_BSTR(&text.value)));
}

}  // namespace crg::automation::com
