// A recording, failing wrapper around any automation object: every call made
// on the object, and on every object its calls return, is written to a log in
// order, and a test can make the Nth call, or the calls of a named member,
// fail with an error of its choice.
//
// The log shows a call as
//   Gralto.Application.OpenNetwork(text "/p/x.grl")   a method
//   Gralto.Application.ShowWinMode put(int16 2)       a property set
//   Gralto.Nodes.Count get()                          a property read
//   Gralto.Nodes.(default) get(int32& 0)              the default member, an index by reference
// with the arguments as they are when the call is made.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harvest/automation.h"

namespace crg::testing {

// The log and the planned failures that the objects of one wrapper share.
class CallLog {
 public:
  // The calls made so far, one line each (see above); none while !recording.
  std::vector<std::string> calls;
  // Whether calls are written to `calls`; counting and failing go on regardless.
  bool recording = true;

  // The number of calls made so far, recorded or not.
  std::size_t CallCount() const { return count_; }

  // The `n`th call (1 for the first) fails with crg::Error(`message`) without
  // reaching the wrapped object.
  void FailAtCall(std::size_t n, std::string message);
  // Every call of `member` fails with crg::Error(`message`) without reaching
  // the wrapped object.
  void FailAtMember(std::string member, std::string message);

  // Counts a call and records it; throws the planned error when it is to fail.
  void Enter(const std::string& typeName, std::string_view member, automation::CallKind kind,
             std::span<const automation::Variant> args);

 private:
  std::size_t count_ = 0;
  std::optional<std::size_t> failingCall_;
  std::string failingCallMessage_;
  std::optional<std::string> failingMember_;
  std::string failingMemberMessage_;
};

// `object` behind the wrapper. The objects that its calls return are wrapped
// too, into the same log; objects passed as arguments reach the wrapped object
// as they were before wrapping.
automation::ObjectRef Recorded(automation::ObjectRef object, std::shared_ptr<CallLog> log);

// Registers a class for the length of a scope.
class ScopedClass {
 public:
  ScopedClass(std::string progId, automation::ClassFactory factory);
  ~ScopedClass();
  ScopedClass(const ScopedClass&) = delete;
  ScopedClass& operator=(const ScopedClass&) = delete;

 private:
  std::string progId_;
};

// The in-process application registered as the diagramming application for the
// length of a scope, every application it makes recorded into `log`.
class RecordedApplication {
 public:
  RecordedApplication();
  const std::shared_ptr<CallLog> log = std::make_shared<CallLog>();

 private:
  ScopedClass registration_;
};

}  // namespace crg::testing
