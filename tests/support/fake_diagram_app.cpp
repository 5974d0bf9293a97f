/*
 * Plays the diagramming application out of data held in memory. Every object handed out shares one
 * FakeAppState; a call enters through FakeObject::Invoke, which logs it and refuses it after a
 * quit, and goes on to the class's own Handle. A caller walks from the application to the active
 * diagram, its nodes and a single node; opening a node pushes its component diagram on a stack,
 * and closing that diagram pops it. OpenNetwork has to come before ActiveDiagram, as it puts the
 * first entry on the stack.
 */
#include "support/fake_diagram_app.h"

#include <stdexcept>

namespace crg::testing {

using automation::CallKind;
using automation::ObjectRef;
using automation::Variant;

// The reference holds until the next node is added to the same diagram, which may move the nodes.
// An unknown diagram index throws from at().
FakeNodeData& FakeProject::AddNode(int diagram, std::string name, std::string quantity) {
  auto& node = diagrams.at(static_cast<std::size_t>(diagram)).emplace_back();
  node.name = Variant(std::move(name));
  node.values.emplace_back("Quantity", Variant(std::move(quantity)));
  return node;
}

// The new index is the count before the append: a fresh project, holding just diagram 0, returns
// 1. `diagram` must already have a node, as back() needs one.
int FakeProject::AddComponents(int diagram) {
  const int index = static_cast<int>(diagrams.size());
  diagrams.emplace_back();
  // Looked up after the append, because growing the outer vector may move the diagrams.
  diagrams.at(static_cast<std::size_t>(diagram)).back().components = index;
  return index;
}

namespace {

// "text \"x\"", "int16 2", "int32& 0" ...: an argument as the log shows it.
std::string Describe(const Variant& v) {
  switch (v.kind()) {
    case Variant::Kind::Text:
      return "text \"" + v.AsText() + "\"";
    case Variant::Kind::Int16:
      return "int16 " + std::to_string(v.AsInt16());
    case Variant::Kind::Int32:
      return "int32 " + std::to_string(v.AsInt32());
    case Variant::Kind::Int32Ref:
      // The log shows the number referred to at the time of the call, not the reference.
      return "int32& " + std::to_string(*v.AsInt32Ref().target);
    default:
      return std::string(automation::KindName(v.kind()));
  }
}

class FakeObject : public automation::Object {
 public:
  FakeObject(std::shared_ptr<FakeAppState> state, std::string type)
      : state_(std::move(state)), type_(std::move(type)) {}
  std::string TypeName() const override { return type_; }

  // A default-member read with a reference to 0 is logged as "Gralto.Nodes.(default) get(int32&
  // 0)"; a method call has no word before its bracket.
  Variant Invoke(std::string_view member, CallKind kind, std::span<const Variant> args) override {
    std::string call =
        type_ + "." + (member.empty() ? std::string("(default)") : std::string(member));
    call += kind == CallKind::PropertyPut ? " put(" : kind == CallKind::PropertyGet ? " get(" : "(";
    for (std::size_t i = 0; i < args.size(); ++i) call += (i ? ", " : "") + Describe(args[i]);
    call += ")";
    // Recorded before the quit check and before Handle, so calls that throw are in the log too.
    state_->Record(call);
    if (state_->quit) throw crg::Error(type_ + ": the application has quit");
    return Handle(member, kind, args);
  }

 protected:
  virtual Variant Handle(std::string_view member, CallKind kind, std::span<const Variant> args) = 0;
  std::shared_ptr<FakeAppState> state_;
  std::string type_;
};

// Holds indices and looks its data up at each call, so it stays usable when the project's vectors
// grow and move.
class FakeNode : public FakeObject {
 public:
  FakeNode(std::shared_ptr<FakeAppState> s, int diagram, int index)
      : FakeObject(std::move(s), "Gralto.Node"), diagram_(diagram), index_(index) {}

 private:
  const FakeNodeData& Data() const {
    return state_->project
        .diagrams[static_cast<std::size_t>(diagram_)][static_cast<std::size_t>(index_)];
  }
  Variant Handle(std::string_view member, CallKind, std::span<const Variant> args) override {
    const FakeNodeData& node = Data();
    if (member == "Name") return node.name;
    if (member == "GetValue") {
      for (const auto& [field, value] : node.values) {
        // The first field of that name wins; a name not found gives an empty value, not an error.
        if (field == args[0].AsText()) return value;
      }
      return Variant();
    }
    if (member == "NumComponents") {
      // The scripted answer goes first, even for a node that has no components, so a test can make
      // the count disagree with the diagram.
      if (node.numComponents) return *node.numComponents;
      if (node.components < 0) return Variant();
      return Variant(static_cast<std::int32_t>(
          state_->project.diagrams[static_cast<std::size_t>(node.components)].size()));
    }
    if (member == "open") {
      if (node.components < 0) throw crg::Error("Gralto.Node.open: no components");
      state_->activeDiagrams.push_back(node.components);
      return Variant();
    }
    throw automation::UnknownMember(*this, member);
  }
  int diagram_, index_;
};

class FakeNodes : public FakeObject {
 public:
  FakeNodes(std::shared_ptr<FakeAppState> s, int diagram)
      : FakeObject(std::move(s), "Gralto.Nodes"), diagram_(diagram) {}

 private:
  Variant Handle(std::string_view member, CallKind, std::span<const Variant> args) override {
    const auto& nodes = state_->project.diagrams[static_cast<std::size_t>(diagram_)];
    if (member == "Count") return Variant(static_cast<std::int32_t>(nodes.size()));
    if (member.empty()) {
      // The index arrives by reference and counts from 0, so with three nodes 0 to 2 are valid.
      const std::int32_t index = *args[0].AsInt32Ref().target;
      if (index < 0 || static_cast<std::size_t>(index) >= nodes.size()) {
        throw crg::Error("Gralto.Nodes: index out of range");
      }
      return Variant(ObjectRef(std::make_shared<FakeNode>(state_, diagram_, index)));
    }
    throw automation::UnknownMember(*this, member);
  }
  int diagram_;
};

class FakeDiagram : public FakeObject {
 public:
  FakeDiagram(std::shared_ptr<FakeAppState> s, int diagram)
      : FakeObject(std::move(s), "Gralto.Diagram"), diagram_(diagram) {}

 private:
  Variant Handle(std::string_view member, CallKind, std::span<const Variant>) override {
    if (member == "Nodes") return Variant(ObjectRef(std::make_shared<FakeNodes>(state_, diagram_)));
    if (member == "Close") {
      // Diagrams close in the reverse of the order they were opened, and the bottom one stays.
      // With the stack at {0, 3}, closing 3 leaves {0}; closing 0 throws.
      if (state_->activeDiagrams.size() < 2 || state_->activeDiagrams.back() != diagram_) {
        throw crg::Error("Gralto.Diagram.Close: not the active component diagram");
      }
      state_->activeDiagrams.pop_back();
      return Variant();
    }
    throw automation::UnknownMember(*this, member);
  }
  int diagram_;
};

class FakeNetwork : public FakeObject {
 public:
  explicit FakeNetwork(std::shared_ptr<FakeAppState> s)
      : FakeObject(std::move(s), "Gralto.Network") {}

 private:
  Variant Handle(std::string_view member, CallKind kind, std::span<const Variant>) override {
    // Setting the property is accepted and has no effect; reading it ends in the unknown-member
    // error.
    if (member == "ShowInspector" && kind == CallKind::PropertyPut) return Variant();
    throw automation::UnknownMember(*this, member);
  }
};

class FakeApp : public FakeObject {
 public:
  explicit FakeApp(std::shared_ptr<FakeAppState> s)
      : FakeObject(std::move(s), "Gralto.Application") {}

 private:
  Variant Handle(std::string_view member, CallKind kind, std::span<const Variant> args) override {
    if (member == "OpenNetwork") {
      state_->openedPath = args[0].AsText();
      // Opening starts the stack afresh with the top-level diagram. The path is merely noted; the
      // nodes come from state_->project.
      state_->activeDiagrams = {0};
      return Variant();
    }
    if (member == "ShowWinMode" && kind == CallKind::PropertyPut) return Variant();
    if (member == "ActiveNetwork") return Variant(ObjectRef(std::make_shared<FakeNetwork>(state_)));
    if (member == "ActiveDiagram") {
      return Variant(
          ObjectRef(std::make_shared<FakeDiagram>(state_, state_->activeDiagrams.back())));
    }
    if (member == "Quit") {
      // Quit itself succeeds, since Invoke has already checked the flag; from the next call on,
      // every object sharing this state throws.
      state_->quit = true;
      return Variant();
    }
    throw automation::UnknownMember(*this, member);
  }
};

}  // namespace

// The caller can keep its own pointer to the state and read the log or the stack while the
// application is in use.
ObjectRef MakeFakeApp(std::shared_ptr<FakeAppState> state) {
  return std::make_shared<FakeApp>(std::move(state));
}

ScopedClass::ScopedClass(std::string progId, automation::ClassFactory factory)
    : progId_(std::move(progId)) {
  // Registers under the stored progId_, the same key the destructor uses to unregister.
  automation::RegisterClass(progId_, std::move(factory));
}

ScopedClass::~ScopedClass() { automation::UnregisterClass(progId_); }

}  // namespace crg::testing
