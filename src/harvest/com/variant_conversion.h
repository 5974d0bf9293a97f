// Conversion between the VARIANT of COM and the automation layer's Variant,
// for both sides of a call: the client's arguments and results, and a
// server's (our test server serves the in-process application through it).
#pragma once

#include <objbase.h>
#include <oleauto.h>

#include <functional>
#include <string>
#include <string_view>

#include "harvest/automation.h"

namespace crg::automation::com {

// A VARIANT that is cleared when it goes out of scope. It is nothing but the
// VARIANT, so that an array of them is an array of VARIANT (DISPPARAMS).
struct OwnedVariant {
  VARIANT value;
  OwnedVariant() { ::VariantInit(&value); }
  ~OwnedVariant() { ::VariantClear(&value); }
  OwnedVariant(const OwnedVariant&) = delete;
  OwnedVariant& operator=(const OwnedVariant&) = delete;
};

// A BSTR's text in UTF-8; a BSTR may hold NUL characters and is null when empty.
std::string FromBstr(BSTR text);

// Owns a BSTR handed over by a call (as those of an EXCEPINFO): frees it when
// it goes, also when an exception passes.
class OwnedBstr {
 public:
  explicit OwnedBstr(BSTR text) : text_(text) {}
  ~OwnedBstr() { ::SysFreeString(text_); }
  OwnedBstr(const OwnedBstr&) = delete;
  OwnedBstr& operator=(const OwnedBstr&) = delete;
  BSTR get() const { return text_; }

 private:
  BSTR text_;
};

// `utf8` as a new BSTR; throws a crg::Error when memory runs out.
BSTR NewBstr(std::string_view utf8);

// The IDispatch that an object argument or result travels as, with a reference
// of its own for the VARIANT; throws a crg::Error for an object that cannot travel.
using DispatchOf = std::function<IDispatch*(const ObjectRef&)>;
// The object for an IDispatch that a VARIANT holds; it takes over a reference.
using ObjectOf = std::function<ObjectRef(IDispatch*)>;

// Puts `value` into `out`, which must be empty. A null object reference
// travels as a null VT_DISPATCH. A by-reference integer (VT_BYREF|VT_I4)
// refers to `reference`, which starts with the caller's value; the caller
// copies it back after the call. Without a `reference`, one is an error.
// Throws a crg::Error that says what cannot travel.
void ToVariant(const Variant& value, VARIANT& out, const DispatchOf& dispatchOf,
               LONG* reference = nullptr);

// `value` as a Variant, a by-reference value read through. Objects (VT_DISPATCH,
// VT_UNKNOWN that offers IDispatch) through `objectOf`; an absent optional
// value ("Missing") reads as empty; any other type as its text. Throws a
// crg::Error that says what the value is ("a value of type 0x200C that cannot
// be converted to text: ...").
Variant FromVariant(const VARIANT& value, const ObjectOf& objectOf);

}  // namespace crg::automation::com
