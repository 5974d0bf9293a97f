// Late-bound calls by member name on automation objects.
//
// The harvest talks to the diagramming application only through this layer,
// by member name, exactly as it would over OLE Automation. A backend supplies
// objects (an in-process server of ours, or real COM on Windows); the caller
// never sees which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>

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

// An automation value. Kinds: empty, null, boolean, 16-bit integer, 32-bit
// integer, double, text (UTF-8), object reference, by-reference 32-bit integer.
//
// What it promises: a value owns what it holds. A text is copied in when the
// value is made, and stays as it was for the life of the value whatever
// becomes of the characters it was made from; a text of up to kInlineText
// bytes lies within the value itself, so that making, copying and destroying
// it allocates nothing; a longer one has a memory block of its own. An object
// reference keeps its object alive. Two values are equal when they are of one
// kind and hold equal values (texts by their characters, objects and
// by-reference integers by what they refer to). A value that was moved from
// is empty where it held a long text or an object, and otherwise unchanged;
// one whose object was taken holds a null reference.
class Variant {
 public:
  enum class Kind : std::uint8_t {
    Empty,
    Null,
    Boolean,
    Int16,
    Int32,
    Double,
    Text,
    Object,
    Int32Ref
  };

  // The longest text that a value holds without a memory block of its own.
  static constexpr std::size_t kInlineText = 24;

  Variant() noexcept : boolean_(false) {}
  Variant(Null) noexcept : kind_(Kind::Null) {}
  Variant(bool b) noexcept : kind_(Kind::Boolean) { boolean_ = b; }
  Variant(std::int16_t i) noexcept : kind_(Kind::Int16) { int16_ = i; }
  Variant(std::int32_t i) noexcept : kind_(Kind::Int32) { int32_ = i; }
  Variant(double d) noexcept : kind_(Kind::Double) { double_ = d; }
  // Texts. The one from a view is made in line, for the servers that hand
  // their texts back as views; the others are out of line.
  Variant(const std::string& s);
  Variant(const char* s);
  explicit Variant(std::string_view s) : kind_(Kind::Text) {
    if (s.size() <= kInlineText) {
      CopyShortText(s);
    } else {
      MakeLongText(s);
    }
  }
  Variant(ObjectRef o) noexcept : kind_(Kind::Object), owns_(true) {
    new (&object_) ObjectRef(std::move(o));
  }
  Variant(Int32Ref r) noexcept : kind_(Kind::Int32Ref) { int32Ref_ = r; }

  Variant(const Variant& other) {
    if (other.owns_) {
      CopyOwned(other);
    } else {
      std::memcpy(static_cast<void*>(this), &other, sizeof(Variant));
    }
  }
  Variant(Variant&& other) noexcept {
    std::memcpy(static_cast<void*>(this), &other, sizeof(Variant));
    if (other.owns_) other.LetGoOfOwned();
  }
  Variant& operator=(const Variant& other) {
    if (this != &other) *this = Variant(other);
    return *this;
  }
  Variant& operator=(Variant&& other) noexcept {
    if (this != &other) {
      // `other` is taken over before this value lets its own contents go:
      // they may be what keeps `other` alive (an object that owns it).
      alignas(Variant) unsigned char taken[sizeof(Variant)];
      std::memcpy(taken, static_cast<const void*>(&other), sizeof(Variant));
      if (other.owns_) other.LetGoOfOwned();
      if (owns_) Release();
      std::memcpy(static_cast<void*>(this), taken, sizeof(Variant));
    }
    return *this;
  }
  ~Variant() {
    if (owns_) Release();
  }

  Kind kind() const { return kind_; }
  bool is(Kind k) const { return kind_ == k; }

  // Typed access; a value of another kind throws a crg::Error ("Type mismatch: ...").
  bool AsBoolean() const {
    Expect(Kind::Boolean);
    return boolean_;
  }
  std::int16_t AsInt16() const {
    Expect(Kind::Int16);
    return int16_;
  }
  std::int32_t AsInt32() const {
    Expect(Kind::Int32);
    return int32_;
  }
  double AsDouble() const {
    Expect(Kind::Double);
    return double_;
  }
  // The text, valid while the value lives and is not moved from or assigned to.
  std::string_view AsText() const {
    Expect(Kind::Text);
    if (owns_) return {longText_.data, longText_.size};
    return {shortText_, shortSize_};
  }
  const ObjectRef& AsObject() const {
    Expect(Kind::Object);
    return object_;
  }
  Int32Ref AsInt32Ref() const {
    Expect(Kind::Int32Ref);
    return int32Ref_;
  }
  // The object reference, taken out of the value (which then holds a null
  // reference); a value of another kind throws as AsObject does.
  ObjectRef TakeObject() {
    Expect(Kind::Object);
    return std::move(object_);
  }

  bool operator==(const Variant& other) const;

 private:
  struct LongText {
    char* data;
    std::size_t size;
  };

  void Expect(Kind k) const {
    if (kind_ != k) ThrowTypeMismatch(k, kind_);
  }
  [[noreturn]] static void ThrowTypeMismatch(Kind wanted, Kind got);

  // Copies a text of up to kInlineText bytes in, a few words at a time, the
  // last word overlapping the one before it.
  void CopyShortText(std::string_view s) noexcept {
    const std::size_t size = s.size();
    shortSize_ = static_cast<std::uint8_t>(size);
    const auto words = [&](auto word) {
      constexpr std::size_t w = sizeof word;
      std::memcpy(shortText_, s.data(), w);
      if (size > 2 * w) std::memcpy(shortText_ + w, s.data() + w, w);
      std::memcpy(shortText_ + size - w, s.data() + size - w, w);
    };
    if (size >= 8) {
      words(std::uint64_t{});
    } else if (size >= 4) {
      words(std::uint32_t{});
    } else {
      for (std::size_t i = 0; i < size; ++i) shortText_[i] = s[i];
    }
  }
  void MakeLongText(std::string_view s);
  void CopyOwned(const Variant& other);
  // After the value's bytes were moved to another value: it no longer owns them.
  void LetGoOfOwned() noexcept;
  void Release() noexcept;

  union {
    bool boolean_;
    std::int16_t int16_;
    std::int32_t int32_;
    double double_;
    Int32Ref int32Ref_;
    ObjectRef object_;
    LongText longText_;
    char shortText_[kInlineText];
  };
  std::uint8_t shortSize_ = 0;
  Kind kind_ = Kind::Empty;
  // Whether the value holds an object reference or a long text, which it
  // releases when it ends.
  bool owns_ = false;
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
