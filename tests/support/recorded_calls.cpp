/*
 * Stands between a caller and an automation object, logging calls and failing chosen ones. Invoke
 * first hands the call to CallLog::Enter, which counts it, records it and may throw, then forwards
 * it with wrapped arguments unwrapped, and wraps an object that comes back around the same log.
 * One count and one list therefore cover a whole tree of objects. RecordedApplication registers a
 * factory that starts such a tree for each application made.
 */
#include "support/recorded_calls.h"

#include <vector>

#include "harvest/diagram_app.h"
#include "inprocess/inprocess_application.h"

namespace crg::testing {

using automation::CallKind;
using automation::ObjectRef;
using automation::Variant;

namespace {

// "text \"x\"", "int16 2", "int32& 0" ...: an argument as the log shows it.
std::string Describe(const Variant& v) {
  switch (v.kind()) {
    case Variant::Kind::Text:
      return "text \"" + std::string(v.AsText()) + "\"";
    case Variant::Kind::Int16:
      return "int16 " + std::to_string(v.AsInt16());
    case Variant::Kind::Int32:
      return "int32 " + std::to_string(v.AsInt32());
    case Variant::Kind::Int32Ref:
      // The variable is read now, before the wrapped object can write to it, so the log keeps the
      // value passed in.
      return v.AsInt32Ref().target ? "int32& " + std::to_string(*v.AsInt32Ref().target)
                                   : "int32& (no variable)";
    default:
      return std::string(automation::KindName(v.kind()));
  }
}

std::string CallLine(const std::string& typeName, std::string_view member, CallKind kind,
                     std::span<const Variant> args) {
  std::string line =
      typeName + "." + (member.empty() ? std::string("(default)") : std::string(member));
  line += kind == CallKind::PropertyPut ? " put(" : kind == CallKind::PropertyGet ? " get(" : "(";
  for (std::size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + Describe(args[i]);
  line += ")";
  return line;
}

class RecordedObject final : public automation::Object {
 public:
  RecordedObject(ObjectRef inner, std::shared_ptr<CallLog> log)
      : inner_(std::move(inner)), log_(std::move(log)) {}

  std::string TypeName() const override { return inner_->TypeName(); }

  Variant Invoke(std::string_view member, CallKind kind, std::span<const Variant> args) override {
    log_->Enter(inner_->TypeName(), member, kind, args);
    std::vector<Variant> unwrapped(args.begin(), args.end());
    for (Variant& arg : unwrapped) {
      if (!arg.is(Variant::Kind::Object)) continue;
      // An argument may be a wrapper that an earlier call returned; the wrapped object gets what
      // is inside it. Other objects, null ones included, give no match here and pass unchanged.
      if (const auto* recorded = dynamic_cast<const RecordedObject*>(arg.AsObject().get())) {
        arg = Variant(recorded->inner_);
      }
    }
    Variant result = inner_->Invoke(member, kind, unwrapped);
    // A null object goes back bare: a wrapper around it would look non-null to the caller and then
    // call through a null pointer.
    if (result.is(Variant::Kind::Object) && result.AsObject()) {
      return Variant(ObjectRef(std::make_shared<RecordedObject>(result.AsObject(), log_)));
    }
    return result;
  }

 private:
  ObjectRef inner_;
  std::shared_ptr<CallLog> log_;
};

}  // namespace

void CallLog::FailAtCall(std::size_t n, std::string message) {
  failingCall_ = n;
  failingCallMessage_ = std::move(message);
}

void CallLog::FailAtMember(std::string member, std::string message) {
  failingMember_ = std::move(member);
  failingMemberMessage_ = std::move(message);
}

void CallLog::Enter(const std::string& typeName, std::string_view member, CallKind kind,
                    std::span<const Variant> args) {
  ++count_;
  if (recording) calls.push_back(CallLine(typeName, member, kind, args));
  // The line is already written, so a failing call still shows in the log. The count is at least 1
  // here, so a planned call 0 would not match, and an unset plan equals nothing.
  if (failingCall_ == count_) throw Error(failingCallMessage_);
  if (failingMember_ == member) throw Error(failingMemberMessage_);
}

ObjectRef Recorded(ObjectRef object, std::shared_ptr<CallLog> log) {
  return std::make_shared<RecordedObject>(std::move(object), std::move(log));
}

ScopedClass::ScopedClass(std::string progId, automation::ClassFactory factory)
    : progId_(std::move(progId)) {
  automation::RegisterInProcessClass(progId_, std::move(factory));
}

ScopedClass::~ScopedClass() { automation::UnregisterInProcessClass(progId_); }

// log is declared before registration_, so it exists when the factory copies the pointer; that
// copy keeps the log alive as long as the factory.
RecordedApplication::RecordedApplication()
    : registration_(std::string(kDiagramAppProgId),
                    [log = log] { return Recorded(inprocess::MakeApplication(), log); }) {}

}  // namespace crg::testing
