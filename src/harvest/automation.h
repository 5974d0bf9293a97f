// Late-bound calls by member name on automation objects.
//
// The harvest talks to the diagramming application only through this layer,
// by member name, exactly as it would over OLE Automation. A backend supplies
// objects (an in-process server of ours, or real COM on Windows); the caller
// never sees which.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/errors.h"  // every failed call throws crg::Error

namespace crg::automation {

class Object;
using ObjectRef = std::shared_ptr<Object>;

// The SQL-style null of automation (VT_NULL), distinct from an empty value.
struct Null {
  bool operator==(const Null&) const = default;
};

// A 32-bit integer passed by reference (VT_BYREF|VT_I4): the callee may read
// and write the caller's variable.
struct Int32Ref {
  std::int32_t* target = nullptr;
  bool operator==(const Int32Ref&) const = default;
};

// An automation value. Kinds, in the order of the alternatives:
// empty, null, boolean, 16-bit integer, 32-bit integer, double, text (UTF-8),
// object reference, by-reference 32-bit integer.
class Variant {
 public:
  enum class Kind { Empty, Null, Boolean, Int16, Int32, Double, Text, Object, Int32Ref };

  Variant() = default;
  Variant(Null) : value_(Null{}) {}
  Variant(bool b) : value_(b) {}
  Variant(std::int16_t i) : value_(i) {}
  Variant(std::int32_t i) : value_(i) {}
  Variant(double d) : value_(d) {}
  Variant(std::string s) : value_(std::move(s)) {}
  Variant(const char* s) : value_(std::string(s)) {}
  // A text made in place from its characters, with no string made first and
  // then moved in.
  explicit Variant(std::string_view s) : value_(std::in_place_type<std::string>, s) {}
  Variant(ObjectRef o) : value_(std::move(o)) {}
  Variant(Int32Ref r) : value_(r) {}

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool is(Kind k) const { return kind() == k; }

  // Typed access; a value of another kind throws a crg::Error ("Type mismatch: ...").
  bool AsBoolean() const { return Get<bool, Kind::Boolean>(); }
  std::int16_t AsInt16() const { return Get<std::int16_t, Kind::Int16>(); }
  std::int32_t AsInt32() const { return Get<std::int32_t, Kind::Int32>(); }
  double AsDouble() const { return Get<double, Kind::Double>(); }
  const std::string& AsText() const { return Get<std::string, Kind::Text>(); }
  const ObjectRef& AsObject() const { return Get<ObjectRef, Kind::Object>(); }
  Int32Ref AsInt32Ref() const { return Get<Int32Ref, Kind::Int32Ref>(); }
  // The object reference, taken out of the value (which then holds a null
  // reference); a value of another kind throws as AsObject does.
  ObjectRef TakeObject() {
    if (ObjectRef* object = std::get_if<ObjectRef>(&value_)) return std::move(*object);
    ThrowTypeMismatch(Kind::Object, kind());
  }

  bool operator==(const Variant&) const = default;

 private:
  [[noreturn]] static void ThrowTypeMismatch(Kind wanted, Kind got);

  template <typename T, Kind K>
  const T& Get() const {
    if (const T* v = std::get_if<T>(&value_)) return *v;
    ThrowTypeMismatch(K, kind());
  }

  std::variant<std::monostate, Null, bool, std::int16_t, std::int32_t, double, std::string,
               ObjectRef, Int32Ref>
      value_;
};

// Name of a variant kind for messages: "empty", "null", "boolean", "16-bit integer", ...
std::string_view KindName(Variant::Kind kind);

enum class CallKind { Method, PropertyGet, PropertyPut };

// The member name that stands for the default member (dispatch identifier 0).
inline constexpr std::string_view kDefaultMember{};

// An automation object. Arguments are passed in the order of the call; a
// PropertyPut passes the new value as its last argument.
class Object {
 public:
  virtual ~Object() = default;

  // The object's kind for messages, e.g. "Gralto.Node".
  virtual std::string TypeName() const = 0;

  // Calls `member` (kDefaultMember for the default member). An object that has
  // no such member throws a crg::Error naming TypeName() and the member.
  virtual Variant Invoke(std::string_view member, CallKind kind, std::span<const Variant> args) = 0;
};

// Convenience wrappers around Object::Invoke (in line: the harvest makes
// every one of its calls through them).
inline Variant CallMethod(Object& object, std::string_view member,
                          std::span<const Variant> args = {}) {
  return object.Invoke(member, CallKind::Method, args);
}
inline Variant GetProperty(Object& object, std::string_view member,
                           std::span<const Variant> args = {}) {
  return object.Invoke(member, CallKind::PropertyGet, args);
}
inline void PutProperty(Object& object, std::string_view member, const Variant& value) {
  object.Invoke(member, CallKind::PropertyPut, std::span<const Variant>(&value, 1));
}
// The default member, read as a property (a collection's item by index).
inline Variant GetDefault(Object& object, std::span<const Variant> args) {
  return object.Invoke(kDefaultMember, CallKind::PropertyGet, args);
}

// The object that a call returned; throws a crg::Error naming the member when the
// result is not an object. A result no longer needed gives its reference up
// rather than have it copied.
ObjectRef ExpectObject(const Variant& result, const Object& from, std::string_view member);
ObjectRef ExpectObject(Variant&& result, const Object& from, std::string_view member);

// How messages name a member: "'Count'", or "the default member" for kDefaultMember.
std::string MemberLabel(std::string_view member);

// The Error for a member that an object does not have:
// "Gralto.Node has no member 'Foo'".
Error UnknownMember(const Object& object, std::string_view member);

// ---- creation by ProgID ------------------------------------------------------

using ClassFactory = std::function<ObjectRef()>;

// Makes `factory` the in-process server for `progId`, as registering a class
// would. A later registration of the same ProgID replaces the earlier one.
void RegisterInProcessClass(std::string progId, ClassFactory factory);
void UnregisterInProcessClass(std::string_view progId);

// Creates an object by its ProgID: an in-process class registered above first,
// then the platform's automation (where the build has it). A ProgID that no
// class is registered under throws NotRegistered(progId).
ObjectRef CreateObject(std::string_view progId);

// Creates an object of a class that the platform itself has registered under
// `progId`, passing over the in-process classes: for an in-process class that
// hands some of its work on to the platform's own server. A build without OLE
// Automation knows no such class and throws NotRegistered(progId).
ObjectRef CreatePlatformObject(std::string_view progId);

// The Error for a ProgID that no class is registered under: "Cannot create the
// automation object "X": no application is registered under this name on this
// machine".
Error NotRegistered(std::string_view progId);

}  // namespace crg::automation
