/*
 * Holds the out-of-line half of Variant (owned storage, comparison, the type mismatch error), the
 * wording of call errors, and the creation of objects by ProgID. Values that own nothing are
 * copied bytewise in the header; the others come here, where kind_ tells an object reference from
 * a long text. CreateObject searches a table shared by the whole process before it turns to the
 * platform.
 */
#include "harvest/automation.h"

#include <cstring>
#include <map>
#include <memory>
#include <new>

namespace crg::automation {

void Variant::ThrowTypeMismatch(Kind wanted, Kind got) {
  throw Error("Type mismatch: expected " + std::string(KindName(wanted)) + ", got " +
              std::string(KindName(got)));
}

Variant::Variant(const std::string& s) : Variant(std::string_view(s)) {}

Variant::Variant(const char* s) : Variant(std::string_view(s)) {}

// Expects kind_ to be Text already. owns_ is set only once the allocation has succeeded, so a
// throw leaves nothing to release.
void Variant::MakeLongText(std::string_view s) {
  auto block = std::make_unique_for_overwrite<char[]>(s.size());
  std::memcpy(block.get(), s.data(), s.size());
  longText_ = {block.release(), s.size()};
  owns_ = true;
}

// For a value under construction only: anything it already owned would be overwritten, not
// released.
void Variant::CopyOwned(const Variant& other) {
  kind_ = other.kind_;
  if (other.kind_ == Kind::Object) {
    // No shared_ptr lives in the union yet, so one is constructed in place; assigning would treat
    // stray bytes as a live reference.
    new (&object_) ObjectRef(other.object_);
  } else {
    MakeLongText(other.AsText());
  }
  owns_ = true;
}

// The bytes now belong to another value, so the shared_ptr's destructor must not run here: one
// reference would be counted down twice.
void Variant::LetGoOfOwned() noexcept {
  kind_ = Kind::Empty;
  owns_ = false;
}

// Call only while owns_ is true; otherwise inline bytes would be taken for a pointer and deleted.
// kind_ stays as it was, so a value that lives on must be overwritten next.
void Variant::Release() noexcept {
  if (kind_ == Kind::Object) {
    object_.~ObjectRef();
  } else {
    delete[] longText_.data;
  }
  owns_ = false;
}

// The union takes 24 bytes and the three one-byte fields 3 more, which alignment to 8 rounds up to
// 32.
static_assert(sizeof(Variant) == 32, "a value is four words");

bool Variant::operator==(const Variant& other) const {
  if (kind_ != other.kind_) return false;
  switch (kind_) {
    case Kind::Empty:
    case Kind::Null:
      return true;
    case Kind::Boolean:
      return boolean_ == other.boolean_;
    case Kind::Int16:
      return int16_ == other.int16_;
    case Kind::Int32:
      return int32_ == other.int32_;
    case Kind::Double:
      // By the rules of floating point, a NaN is unequal even to itself.
      return double_ == other.double_;
    case Kind::Text:
      return AsText() == other.AsText();
    case Kind::Object:
      return object_ == other.object_;
    case Kind::Int32Ref:
      return int32Ref_ == other.int32Ref_;
  }
  return false;
}

std::string_view KindName(Variant::Kind kind) {
  switch (kind) {
    case Variant::Kind::Empty:
      return "an empty value";
    case Variant::Kind::Null:
      return "a null value";
    case Variant::Kind::Boolean:
      return "a boolean";
    case Variant::Kind::Int16:
      return "a 16-bit integer";
    case Variant::Kind::Int32:
      return "a 32-bit integer";
    case Variant::Kind::Double:
      return "a double";
    case Variant::Kind::Text:
      return "a text";
    case Variant::Kind::Object:
      return "an object reference";
    case Variant::Kind::Int32Ref:
      return "a by-reference 32-bit integer";
  }
  return "an unknown value";
}

std::string MemberLabel(std::string_view member) {
  if (member.empty()) return "the default member";
  std::string label = "'";
  label.append(member).append("'");
  return label;
}

namespace {
[[noreturn]] void ThrowNotAnObject(const Variant& result, const Object& from,
                                   std::string_view member) {
  throw Error(MemberLabel(member) + " of " + from.TypeName() + " returned " +
              std::string(KindName(result.kind())) + " where an object was expected");
}
}  // namespace

ObjectRef ExpectObject(const Variant& result, const Object& from, std::string_view member) {
  // A null reference is refused as well, so callers may use the result without testing it.
  if (result.is(Variant::Kind::Object) && result.AsObject()) return result.AsObject();
  ThrowNotAnObject(result, from, member);
}

ObjectRef ExpectObject(Variant&& result, const Object& from, std::string_view member) {
  if (result.is(Variant::Kind::Object) && result.AsObject()) return result.TakeObject();
  ThrowNotAnObject(result, from, member);
}

Error UnknownMember(const Object& object, std::string_view member) {
  if (member.empty()) return Error(object.TypeName() + " has no default member");
  return Error(object.TypeName() + " has no member " + MemberLabel(member));
}

Error NotRegistered(std::string_view progId) {
  return Error("Cannot create the automation object " + Quoted(progId) +
               ": no application is registered under this name on this machine");
}

namespace {
// The in-process class table, as the platform's registry would hold it.
std::map<std::string, ClassFactory, std::less<>>& InProcessClasses() {
  // Built on first use, so static initialisers elsewhere can register classes in whatever order
  // they run. std::less<> lets find take a string_view without making a string.
  static std::map<std::string, ClassFactory, std::less<>> classes;
  return classes;
}
}  // namespace

void RegisterInProcessClass(std::string progId, ClassFactory factory) {
  InProcessClasses()[std::move(progId)] = std::move(factory);
}

void UnregisterInProcessClass(std::string_view progId) {
  auto& classes = InProcessClasses();
  if (auto it = classes.find(progId); it != classes.end()) classes.erase(it);
}

ObjectRef CreateObject(std::string_view progId) {
  auto& classes = InProcessClasses();
  // An in-process class hides a platform class of the same name; what its factory returns is
  // passed on unchecked.
  if (auto it = classes.find(progId); it != classes.end()) return it->second();
  return CreatePlatformObject(progId);
}

}  // namespace crg::automation
