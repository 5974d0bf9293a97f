#include "inprocess/inprocess_application.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/checked_int.h"
#include "base/errors.h"
#include "base/recent_texts.h"
#include "import/project_loader.h"

namespace crg::inprocess {
namespace {

using automation::CallKind;
using automation::ObjectRef;
using automation::Variant;
using import::DiagramIndex;
using import::FieldNameIndex;
using import::kTopLevelDiagram;
using import::Node;
using import::NodeIndex;
using import::ProjectModel;

// A network as the objects given out for it share it: the model read, and the
// field names that GetValue has been asked for, each resolved once to the
// model's index of field names (the harvest asks the same few names of every
// node), so that a node's fields are then told apart by index. Like every
// object of the application, it is used from one thread at a time.
class Network {
 public:
  explicit Network(ProjectModel model) : model_(std::move(model)) {}
  // The index by name holds views into this network's own names.
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

  const ProjectModel& model() const { return model_; }

  // The index of the field name equal to `name` (compared exactly), or
  // nothing when no node of the network lists a field of that name.
  std::optional<FieldNameIndex> FieldNamed(std::string_view name) {
    // Names are mostly asked in the same order node after node: the one
    // after the name found last is tried first.
    if (askedCount_ != 0 && SameText(asked_[guess_].name, name)) {
      const std::optional<FieldNameIndex> index = asked_[guess_].index;
      if (++guess_ == askedCount_) guess_ = 0;
      return index;
    }
    for (std::size_t i = 0; i < askedCount_; ++i) {
      if (SameText(asked_[i].name, name)) {
        guess_ = i + 1 == askedCount_ ? 0 : i + 1;
        return asked_[i].index;
      }
    }
    return Resolve(name);
  }

 private:
  struct AskedName {
    std::string name;
    std::optional<FieldNameIndex> index;
  };

  // How many names are looked for among all of the model's before an index
  // of them by name is made: a caller that asks the same few names, as the
  // harvest does, never pays for one, while one that asks many different
  // names does not go through them all for each.
  static constexpr std::size_t kScansBeforeIndex = 16;

  [[gnu::noinline]] std::optional<FieldNameIndex> Resolve(std::string_view name) {
    const std::optional<FieldNameIndex> index = Find(name);
    // The names asked last are kept, the oldest making room for a new one.
    // The slot is filled before anything else moves, so that a failure to
    // copy the name leaves the names kept as they were.
    AskedName& slot = asked_[nextSlot_];
    slot.name.assign(name);
    slot.index = index;
    nextSlot_ = (nextSlot_ + 1) % asked_.size();
    if (askedCount_ < asked_.size()) ++askedCount_;
    guess_ = nextSlot_ < askedCount_ ? nextSlot_ : 0;
    return index;
  }

  // The index of the model's field name equal to `name`, if any.
  std::optional<FieldNameIndex> Find(std::string_view name) {
    const std::vector<std::string>& names = model_.fieldNames;
    if (byName_.empty() && scans_ < kScansBeforeIndex) {
      ++scans_;
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (SameText(names[i], name)) return static_cast<FieldNameIndex>(i);
      }
      return std::nullopt;
    }
    if (byName_.empty()) {
      // Made whole before it is kept: one left half made would miss names.
      // The model holds each field name once.
      std::unordered_map<std::string_view, FieldNameIndex> byName;
      byName.reserve(names.size());
      for (std::size_t i = 0; i < names.size(); ++i) {
        byName.emplace(names[i], static_cast<FieldNameIndex>(i));
      }
      byName_.swap(byName);
    }
    if (const auto found = byName_.find(name); found != byName_.end()) return found->second;
    return std::nullopt;
  }

  const ProjectModel model_;
  std::array<AskedName, 8> asked_;
  std::size_t askedCount_ = 0;
  std::size_t nextSlot_ = 0;  // where the next name resolved is kept
  std::size_t guess_ = 0;     // the name tried first
  std::size_t scans_ = 0;     // names looked for without the index
  std::unordered_map<std::string_view, FieldNameIndex> byName_;
};

using NetworkPtr = std::shared_ptr<Network>;

// What the application's objects share: the open network and which of its
// diagrams are open, the innermost (the active one) last.
struct ApplicationState {
  NetworkPtr network;
  std::vector<DiagramIndex> openDiagrams;
  std::int16_t showWinMode = 1;
  std::int16_t showInspector = 1;
  bool quit = false;
};

using StatePtr = std::shared_ptr<ApplicationState>;

enum class Access { Method, ReadOnly, ReadWrite };

// The project that an application of this process opened last, and whether it
// was a drawing: asked after the run (NamesAsRead) without opening the file
// again, which a pipe or a FIFO would not allow.
struct LastOpened {
  std::mutex mutex;
  bool known = false;
  std::string path;
  bool fromDrawing = false;
} lastOpened;

void RememberOpened(const std::string& path, bool fromDrawing) {
  const std::lock_guard<std::mutex> lock(lastOpened.mutex);
  lastOpened.known = true;
  lastOpened.path = path;
  lastOpened.fromDrawing = fromDrawing;
}

// "Gralto.Nodes 'Count'", "Gralto.Nodes default member".
std::string MemberOf(const automation::Object& object, std::string_view member) {
  if (member == automation::kDefaultMember) return object.TypeName() + " default member";
  return object.TypeName() + " " + automation::MemberLabel(member);
}

std::string_view AccessPhrase(Access access) {
  switch (access) {
    case Access::Method:
      return "a method";
    case Access::ReadOnly:
      return "a read-only property";
    case Access::ReadWrite:
      return "a property";
  }
  return "a member";
}

std::string_view CallPhrase(CallKind kind) {
  switch (kind) {
    case CallKind::Method:
      return "called as a method";
    case CallKind::PropertyGet:
      return "read as a property";
    case CallKind::PropertyPut:
      return "set";
  }
  return "called";
}

bool Allows(Access access, CallKind kind) {
  switch (access) {
    case Access::Method:
      return kind == CallKind::Method;
    case Access::ReadOnly:
      return kind == CallKind::PropertyGet;
    case Access::ReadWrite:
      return kind != CallKind::Method;
  }
  return false;
}

// The common ground of the application's objects: the check that the
// application still runs, and the checks of a call's kind and arguments.
class InProcessObject : public automation::Object {
 public:
  explicit InProcessObject(StatePtr state) : state_(std::move(state)) {}

 protected:
  void RequireRunning(std::string_view member) const {
    if (state_->quit) Fail(member, "the application has quit");
  }

  // The failures are out of line, so that the calls that succeed pay
  // nothing for the messages they do not make.
  [[noreturn, gnu::noinline, gnu::cold]] void Fail(std::string_view member,
                                                   std::string_view problem) const {
    throw Error(MemberOf(*this, member) + ": " + std::string(problem));
  }

  [[noreturn, gnu::noinline, gnu::cold]] void NoSuchMember(std::string_view member) const {
    throw automation::UnknownMember(*this, member);
  }

  // Checks that `member` may be called so, and with `arguments` arguments (a
  // property that is set takes its new value as one argument more).
  void Expect(std::string_view member, Access access, CallKind kind, std::span<const Variant> args,
              std::size_t arguments = 0) const {
    // The calls that are right, nearly all, pass with two comparisons.
    if (Allows(access, kind) &&
        args.size() == arguments + (kind == CallKind::PropertyPut ? 1 : 0)) {
      return;
    }
    Refuse(member, access, kind, args, arguments);
  }

  [[gnu::noinline]] void Refuse(std::string_view member, Access access, CallKind kind,
                                std::span<const Variant> args, std::size_t arguments) const {
    if (!Allows(access, kind)) {
      Fail(member,
           std::string(AccessPhrase(access)) + " cannot be " + std::string(CallPhrase(kind)));
    }
    if (kind == CallKind::PropertyPut) ++arguments;
    if (args.size() != arguments) {
      Fail(member, "takes " + std::to_string(arguments) +
                       (arguments == 1 ? " argument" : " arguments") + ", not " +
                       std::to_string(args.size()));
    }
  }

  [[noreturn, gnu::noinline, gnu::cold]] void WrongArgument(std::string_view member,
                                                            std::size_t position,
                                                            std::string_view wanted,
                                                            const Variant& given) const {
    Fail(member, "argument " + std::to_string(position + 1) + " must be " + std::string(wanted) +
                     ", not " + std::string(automation::KindName(given.kind())));
  }

  std::string_view TextArgument(std::string_view member, std::span<const Variant> args,
                                std::size_t position) const {
    const Variant& arg = args[position];
    if (!arg.is(Variant::Kind::Text)) WrongArgument(member, position, "a text", arg);
    return arg.AsText();
  }

  std::int16_t Int16Argument(std::string_view member, std::span<const Variant> args,
                             std::size_t position) const {
    const Variant& arg = args[position];
    if (arg.is(Variant::Kind::Int16)) return arg.AsInt16();
    if (arg.is(Variant::Kind::Int32)) {
      const std::int32_t value = arg.AsInt32();
      if (value < std::numeric_limits<std::int16_t>::min() ||
          value > std::numeric_limits<std::int16_t>::max()) {
        Fail(member, "the value " + std::to_string(value) + " does not fit a 16-bit integer");
      }
      return static_cast<std::int16_t>(value);
    }
    WrongArgument(member, position, "an integer", arg);
  }

  // The open network, which `network` must be.
  void RequireOpen(std::string_view member, const NetworkPtr& network) const {
    if (state_->network != network) Fail(member, "its network is no longer open");
  }

  ApplicationState& state() const { return *state_; }
  const StatePtr& sharedState() const { return state_; }

 private:
  StatePtr state_;
};

// An object of the application of the kind `Self`, whose calls its Call
// answers once the application is known to run: the call reaches it directly,
// with no second virtual call.
template <typename Self, typename Base = InProcessObject>
class Served : public Base {
 public:
  using Base::Base;

  Variant Invoke(std::string_view member, CallKind kind, std::span<const Variant> args) final {
    this->RequireRunning(member);
    return static_cast<Self&>(*this).Call(member, kind, args);
  }
};

// An object that stands for a part of one network: a diagram, its collection
// or a node, by index into the network it was given out for.
class NetworkPart : public InProcessObject {
 public:
  NetworkPart(StatePtr state, NetworkPtr network, std::uint32_t index)
      : InProcessObject(std::move(state)), network_(std::move(network)), index_(index) {}

 protected:
  const ProjectModel& model() const { return network_->model(); }

  NetworkPtr network_;
  std::uint32_t index_;  // the node (Gralto.Node) or diagram (Gralto.Diagram, Gralto.Nodes)
};

class NodeObject final : public Served<NodeObject, NetworkPart> {
 public:
  using Served::Served;

  std::string TypeName() const override { return "Gralto.Node"; }

  // Makes the object stand for another node of its network; only for an
  // object that nobody else holds.
  void StandFor(NodeIndex node) { index_ = node; }

  Variant Call(std::string_view member, CallKind kind, std::span<const Variant> args) {
    // The harvest asks four values of every node for each of its other calls.
    if (member == "GetValue") {
      Expect(member, Access::Method, kind, args, 1);
      const std::optional<FieldNameIndex> field =
          network_->FieldNamed(TextArgument(member, args, 0));
      if (!field) return {};
      return import::FieldValue(model(), index_, *field);
    }
    if (member == "Name") {
      Expect(member, Access::ReadOnly, kind, args);
      return Variant(import::NameOf(model(), index_));
    }
    if (member == "NumComponents") {
      Expect(member, Access::ReadOnly, kind, args);
      return import::NumComponentsOf(model(), index_);
    }
    if (member == "open") {
      Expect(member, Access::Method, kind, args);
      Open(member);
      return {};
    }
    NoSuchMember(member);
  }

 private:
  void Open(std::string_view member) {
    const Node& node = model().nodes[index_];
    if (!node.components) {
      Fail(member, "the node " + Quoted(import::NameOf(model(), index_)) + " has no components");
    }
    RequireOpen(member, network_);
    state().openDiagrams.push_back(*node.components);
  }
};

class NodesObject final : public Served<NodesObject, NetworkPart> {
 public:
  using Served::Served;

  std::string TypeName() const override { return "Gralto.Nodes"; }

  Variant Call(std::string_view member, CallKind kind, std::span<const Variant> args) {
    const std::vector<NodeIndex>& nodes = model().diagrams[index_].nodes;
    const auto count = static_cast<std::int64_t>(nodes.size());
    if (member == "Count") {
      Expect(member, Access::ReadOnly, kind, args);
      return CheckedInt32(count, "the number of nodes");
    }
    if (member == automation::kDefaultMember) {
      Expect(member, Access::ReadOnly, kind, args, 1);
      const std::int64_t index = IndexArgument(member, args);
      if (index < 0 || index >= count) {
        Fail(member, "index " + std::to_string(index) + " is out of range: the collection has " +
                         std::to_string(count) + (count == 1 ? " node" : " nodes") +
                         " (indices counted from 0)");
      }
      return ObjectRef(NodeAt(nodes[static_cast<std::size_t>(index)]));
    }
    NoSuchMember(member);
  }

 private:
  // The object for `node`. A walk asks for one node after another and lets
  // each go before it asks for the next: the object it let go serves again,
  // so that a node costs no memory block of its own. An object that someone
  // still holds is never changed.
  const std::shared_ptr<NodeObject>& NodeAt(NodeIndex node) {
    if (spare_ && spare_.use_count() == 1) {
      spare_->StandFor(node);
    } else {
      spare_ = std::make_shared<NodeObject>(sharedState(), network_, node);
    }
    return spare_;
  }

  std::shared_ptr<NodeObject> spare_;

  std::int64_t IndexArgument(std::string_view member, std::span<const Variant> args) const {
    const Variant& arg = args[0];
    switch (arg.kind()) {
      case Variant::Kind::Int32Ref:
        if (arg.AsInt32Ref().target == nullptr) Fail(member, "argument 1 refers to no variable");
        return *arg.AsInt32Ref().target;
      case Variant::Kind::Int32:
        return arg.AsInt32();
      case Variant::Kind::Int16:
        return arg.AsInt16();
      default:
        WrongArgument(member, 0, "a 32-bit index", arg);
    }
  }
};

class DiagramObject final : public Served<DiagramObject, NetworkPart> {
 public:
  using Served::Served;

  std::string TypeName() const override { return "Gralto.Diagram"; }

  Variant Call(std::string_view member, CallKind kind, std::span<const Variant> args) {
    if (member == "Nodes") {
      Expect(member, Access::ReadOnly, kind, args);
      return ObjectRef(std::make_shared<NodesObject>(sharedState(), network_, index_));
    }
    if (member == "Close") {
      Expect(member, Access::Method, kind, args);
      RequireOpen(member, network_);
      if (index_ == kTopLevelDiagram) {
        Fail(member, "the top-level diagram stays open while its network is open");
      }
      std::vector<DiagramIndex>& open = state().openDiagrams;
      if (open.back() != index_) Fail(member, "only the active diagram can be closed");
      open.pop_back();
      return {};
    }
    NoSuchMember(member);
  }
};

class NetworkObject final : public Served<NetworkObject> {
 public:
  using Served::Served;

  std::string TypeName() const override { return "Gralto.Network"; }

  Variant Call(std::string_view member, CallKind kind, std::span<const Variant> args) {
    if (member == "ShowInspector") {
      Expect(member, Access::ReadWrite, kind, args);
      if (kind == CallKind::PropertyGet) return state().showInspector;
      state().showInspector = Int16Argument(member, args, 0);
      return {};
    }
    NoSuchMember(member);
  }
};

class ApplicationObject final : public Served<ApplicationObject> {
 public:
  explicit ApplicationObject(ReaderSettings settings)
      : Served(std::make_shared<ApplicationState>()), settings_(std::move(settings)) {}

  std::string TypeName() const override { return "Gralto.Application"; }

  Variant Call(std::string_view member, CallKind kind, std::span<const Variant> args) {
    ApplicationState& app = state();
    if (member == "OpenNetwork") {
      Expect(member, Access::Method, kind, args, 1);
      const std::string path(TextArgument(member, args, 0));
      app.network = std::make_shared<Network>(import::LoadProject(path, SettingsToLoad()));
      RememberOpened(path, app.network->model().fromDrawing);
      app.openDiagrams.assign(1, kTopLevelDiagram);
      return {};
    }
    if (member == "ShowWinMode") {
      Expect(member, Access::ReadWrite, kind, args);
      if (kind == CallKind::PropertyGet) return app.showWinMode;
      app.showWinMode = Int16Argument(member, args, 0);
      return {};
    }
    if (member == "ActiveNetwork") {
      Expect(member, Access::ReadOnly, kind, args);
      RequireNetwork(member);
      return ObjectRef(std::make_shared<NetworkObject>(sharedState()));
    }
    if (member == "ActiveDiagram") {
      Expect(member, Access::ReadOnly, kind, args);
      RequireNetwork(member);
      return ObjectRef(
          std::make_shared<DiagramObject>(sharedState(), app.network, app.openDiagrams.back()));
    }
    if (member == "Quit") {
      Expect(member, Access::Method, kind, args);
      app.quit = true;
      app.network.reset();
      app.openDiagrams.clear();
      return {};
    }
    NoSuchMember(member);
  }

 private:
  void RequireNetwork(std::string_view member) const {
    if (!state().network) Fail(member, "no network is open (call OpenNetwork first)");
  }

  import::LoadSettings SettingsToLoad() const {
    import::LoadSettings load;
    load.read.topLevelPages = settings_.topLevelPages;
    load.warn = settings_.warn;
    return load;
  }

  ReaderSettings settings_;
};

}  // namespace

ObjectRef MakeApplicationWith(const ReaderSettings& settings) {
  return std::make_shared<ApplicationObject>(settings);
}

ObjectRef MakeApplication() { return MakeApplicationWith(ReaderSettings{}); }

void RegisterApplication(std::function<std::string()> projectPath, automation::ClassFactory others,
                         ReaderSettings settings) {
  if (!others) {
#ifdef CRG_COM_AUTOMATION
    others = [] { return automation::CreatePlatformObject(kDiagramAppProgId); };
#else
    // The in-process application reads every project: the path is not asked,
    // so that the project is opened once, by the reader (a FIFO opens once).
    others = [settings] { return MakeApplicationWith(settings); };
    projectPath = nullptr;
#endif
  }
  if (!projectPath) {
    automation::RegisterInProcessClass(std::string(kDiagramAppProgId), std::move(others));
    return;
  }
  automation::RegisterInProcessClass(
      std::string(kDiagramAppProgId),
      [projectPath = std::move(projectPath), others = std::move(others),
       settings = std::move(settings)]() -> ObjectRef {
        if (import::IsDrawing(projectPath())) return MakeApplicationWith(settings);
        return others();
      });
}

bool NamesAsRead(const std::string& path) {
  {
    const std::lock_guard<std::mutex> lock(lastOpened.mutex);
    if (lastOpened.known && lastOpened.path == path) return lastOpened.fromDrawing;
  }
  return import::IsDrawing(path);
}

std::vector<std::string> ExplainDrawing(const std::string& path,
                                        const std::vector<std::string>& topLevelPages) {
  import::ReadOptions options;
  options.explain = true;
  options.topLevelPages = topLevelPages;
  const import::Drawing drawing = import::ReadDrawing(path, options);
  std::vector<std::string> lines;
  lines.reserve(drawing.notes.size());
  for (const import::ShapeNote& note : drawing.notes) {
    lines.push_back("page=" + QuotedValue(drawing.pages[note.page].name) + " id=" +
                    QuotedValue(note.id) + (note.counted ? " counted=yes" : " counted=no") +
                    " kind=" + note.kind + " label=" + QuotedValue(note.label) +
                    " family=" + QuotedValue(note.family) + " rule=" + QuotedValue(note.rule));
  }
  for (const std::string& warning : import::DrawingWarnings(drawing, path)) {
    lines.push_back("warning: " + warning);
  }
  return lines;
}

}  // namespace crg::inprocess
