#include "harvest/diagram_harvest.h"

#include <array>
#include <utility>
#include <vector>

#include "base/checked_int.h"
#include "base/errors.h"
#include "base/recent_texts.h"
#include "harvest/value_text.h"

namespace crg {

using automation::CallMethod;
using automation::ExpectObject;
using automation::GetProperty;
using automation::ObjectRef;
using automation::PutProperty;
using automation::Variant;

namespace {

// The automation layer says what failed; here it is said what for.
ObjectRef StartDiagramApp() {
  try {
    return automation::CreateObject(kDiagramAppProgId);
  } catch (const Error& e) {
    throw Error(std::string("Cannot start the diagramming application: ") + e.what());
  }
}

}  // namespace

void OpenProject(RunState& run) {
  run.DiagramApp = StartDiagramApp();
  automation::Object& app = *run.DiagramApp;
  const std::array<Variant, 1> path{Variant(run.ProjectPath)};
  CallMethod(app, "OpenNetwork", path);
  PutProperty(app, "ShowWinMode", Variant(std::int16_t{2}));
  const ObjectRef network = ExpectObject(GetProperty(app, "ActiveNetwork"), app, "ActiveNetwork");
  PutProperty(*network, "ShowInspector", Variant(std::int16_t{0}));
}

namespace {

// One diagram being walked. The harvest keeps these on a stack of its own
// instead of the C++ call stack, so that nesting as deep as NestingDepth can
// count never exhausts the thread's stack.
struct DiagramWalk {
  ObjectRef diagram;
  ObjectRef nodes;
  std::int32_t count = 0;
  std::int32_t next = 0;  // index of the next node, counted from 0
  RecordIndex parent = kNoRecord;
};

// A node of a walk, named for messages only when a message needs it.
struct NodeAt {
  const RunState& run;
  const DiagramWalk& walk;
  std::int32_t index;

  // "node 3 of the top-level diagram" or "node 2 of the components of record 17
  // "Router-1"" (nodes counted from 1).
  std::string Place() const {
    std::string place = "node " + std::to_string(index + 1) + " of ";
    if (walk.parent == kNoRecord) return place + "the top-level diagram";
    return place + "the components of record " + std::to_string(walk.parent) + " " +
           Quoted(run.Components.Texts(walk.parent).Name);
  }
};

std::int32_t CollectionCount(automation::Object& nodes) {
  const Variant count = GetProperty(nodes, "Count");
  const auto value = IntegerValue(count);
  if (!value) {
    throw Error("Type mismatch: Count of " + nodes.TypeName() + " is " +
                std::string(automation::KindName(count.kind())) + ", not a whole number");
  }
  if (*value < 0) {
    throw Error("Invalid count: Count of " + nodes.TypeName() + " is " + std::to_string(*value) +
                ", which is not a number of nodes");
  }
  return CheckedInt32(*value, "the node count of a diagram");
}

// The table's texts of the four texts of nodes met lately, in sets of two by
// a hash of their identities; within a set the one found or added last stands
// first, and the one met longest ago makes way.
class NodeTextsCache {
 public:
  // The entry for `identities`: its table texts, or 0 when they are not among
  // the recent ones (the caller then adds them and stores their number here).
  TextsIndex& Find(const RecordTexts::Identities& identities) {
    Set& set = sets_[RecordTexts::IdentitiesHash{}(identities) & (sets_.size() - 1)];
    if (set[0].identities == identities) return set[0].texts;
    if (set[1].identities != identities) set[1] = Slot{identities, 0};
    std::swap(set[0], set[1]);
    return set[0].texts;
  }

 private:
  struct Slot {
    RecordTexts::Identities identities{};
    TextsIndex texts = 0;
  };
  using Set = std::array<Slot, 2>;
  std::vector<Set> sets_ = std::vector<Set>(1024);  // a power of two; off the stack
};

// The texts that the harvest takes from the pool, and for each of a node's
// values the one the node before gave: neighbours mostly repeat their maker,
// vendor and model, which are then found by one comparison.
struct HarvestTexts {
  SharedTextPool pool;
  SharedText name;
  SharedText quantity;
  SharedText manufacturer;
  SharedText vendor;
  SharedText modelFeature;
  RecordTexts::Identities lastNode{};
  TextsIndex lastNodeTexts = 0;
  // The table's texts of the four texts met lately: nodes of the same four
  // share one entry while it is among the recent ones. It is a fixed cache and
  // not a map of all of them, because a network's nodes mostly differ in name
  // (host names), and one allocated entry per node cost more than the sharing
  // saves; nodes that repeat their texts (numbered copies, the same part in
  // many places) meet them again soon. Two entries of equal texts are as good
  // as one to every later stage, which compares the texts themselves. The
  // pool keeps every text alive for the whole harvest, so an identity stands
  // for one text throughout.
  NodeTextsCache nodeTexts;
};

// The text of a value, from the pool (`last` is the one the same value of the
// node before gave, and becomes this one): a text as it is, without a copy,
// any other value as ValueText writes it. `what` names the value for the message.
template <typename What>
SharedText PooledText(const Variant& value, SharedTextPool& texts, SharedText& last, What what) {
  if (value.is(Variant::Kind::Text)) {
    const std::string_view text = value.AsText();
    if (!SameText(last.view(), text)) last = texts.Intern(text);
    return last;
  }
  const auto text = ValueText(value);
  if (!text) {
    throw Error("Invalid use of Null: " + what() + " is " +
                std::string(automation::KindName(value.kind())) + ", which has no text");
  }
  return texts.Intern(*text);
}

// A field the harvest reads of every node, with the argument that GetValue
// takes for it, made once rather than for every node.
struct HarvestedField {
  explicit HarvestedField(const char* field) : name(field), argument{Variant(field)} {}
  const char* name;
  std::array<Variant, 1> argument;
};
const HarvestedField kQuantity("Quantity");
const HarvestedField kManufacturer("Manufacturer");
const HarvestedField kVendor("Vendor");
const HarvestedField kModelFeature("Model/Feature");

SharedText FieldText(automation::Object& node, const HarvestedField& field, const NodeAt& at,
                     SharedTextPool& texts, SharedText& last) {
  return PooledText(CallMethod(node, "GetValue", field.argument), texts, last,
                    [&] { return "the field " + Quoted(field.name) + " of " + at.Place(); });
}

// Opens the application's active diagram for walking under `parent`.
DiagramWalk BeginDiagram(RunState& run, RecordIndex parent) {
  automation::Object& app = *run.DiagramApp;
  DiagramWalk walk;
  walk.parent = parent;
  walk.diagram = ExpectObject(GetProperty(app, "ActiveDiagram"), app, "ActiveDiagram");
  walk.nodes = ExpectObject(GetProperty(*walk.diagram, "Nodes"), *walk.diagram, "Nodes");
  if (run.TopLevelTotal == 0) {
    run.TopLevelTotal =
        CheckedInt16(CollectionCount(*walk.nodes), "the number of nodes of the top-level diagram");
  }
  // The node indices are fixed before the first node is read.
  walk.count = CollectionCount(*walk.nodes);
  return walk;
}

// Records the node at `index` of `walk`, then returns whether it has a
// component diagram (which the caller opens and walks next).
bool HarvestNode(RunState& run, RunHost& host, const DiagramWalk& walk, std::int32_t index,
                 HarvestTexts& texts, ObjectRef& node) {
  std::int32_t byRefIndex = index;
  const std::array<Variant, 1> item{Variant(automation::Int32Ref{&byRefIndex})};
  node = ExpectObject(automation::GetDefault(*walk.nodes, item), *walk.nodes, "");

  if (run.NestingDepth == 1) {
    run.TopLevelDone =
        CheckedInt16(std::int64_t{run.TopLevelDone} + 1, "the number of top-level nodes done");
    host.SetStatus("now processing node #" + std::to_string(run.TopLevelDone) + " of " +
                   std::to_string(run.TopLevelTotal));
  }
  host.HandlePendingEvents();
  if (!host.Running()) throw StopRequested{};

  const NodeAt at{run, walk, index};
  const SharedText quantityText = FieldText(*node, kQuantity, at, texts.pool, texts.quantity);
  const auto quantity = QuantityFromText(quantityText);
  if (!quantity) {
    const Variant name = GetProperty(*node, "Name");
    ThrowInt16Overflow("the quantity " + Quoted(quantityText) + " of " + at.Place() + " (" +
                       Quoted(ValueText(name).value_or("")) + ")");
  }

  // The name and the values are read once; every copy holds the same texts,
  // and equal texts of all nodes are held once. (Within one harvest a node
  // gives the same value each time it is asked.)
  RecordTexts unit;
  unit.Name = PooledText(GetProperty(*node, "Name"), texts.pool, texts.name,
                         [&] { return "the name of " + at.Place(); });
  unit.Manufacturer = FieldText(*node, kManufacturer, at, texts.pool, texts.manufacturer);
  unit.Vendor = FieldText(*node, kVendor, at, texts.pool, texts.vendor);
  unit.ModelFeature = FieldText(*node, kModelFeature, at, texts.pool, texts.modelFeature);
  const RecordTexts::Identities identities = unit.Identity();
  if (identities != texts.lastNode || texts.lastNodeTexts == 0) {
    TextsIndex& entry = texts.nodeTexts.Find(identities);
    if (entry == 0) entry = run.Components.AddTexts(std::move(unit));
    texts.lastNode = identities;
    texts.lastNodeTexts = entry;
  }
  run.Components.AppendCopies(texts.lastNodeTexts, walk.parent, *quantity);

  const Variant components = GetProperty(*node, "NumComponents");
  const auto hasComponents = HasComponents(components);
  if (!hasComponents) {
    throw Error("Type mismatch: NumComponents of " + at.Place() + " is " +
                (components.is(Variant::Kind::Text)
                     ? Quoted(components.AsText())
                     : std::string(automation::KindName(components.kind()))) +
                ", which is not a number");
  }
  return *hasComponents;
}

}  // namespace

void HarvestDiagram(RunState& run, RunHost& host, RecordIndex parent) {
  std::vector<DiagramWalk> walks;
  HarvestTexts texts;
  walks.push_back(BeginDiagram(run, parent));
  while (!walks.empty()) {
    DiagramWalk& walk = walks.back();
    if (walk.next >= walk.count) {
      run.NestingDepth = static_cast<std::int16_t>(run.NestingDepth - 1);
      // A component diagram is closed when its walk ends; the top-level one stays open.
      if (run.NestingDepth > 0) CallMethod(*walk.diagram, "Close");
      walks.pop_back();
      continue;
    }
    const std::int32_t index = walk.next++;
    ObjectRef node;
    if (!HarvestNode(run, host, walk, index, texts, node)) continue;
    CallMethod(*node, "open");
    node.reset();  // nothing more is asked of the node
    const std::int64_t depth = std::int64_t{run.NestingDepth} + 1;
    if (depth > INT16_MAX) {  // the message is made only when it is needed
      CheckedInt16(depth, "the nesting depth after opening the components of " +
                              NodeAt{run, walk, index}.Place());
    }
    run.NestingDepth = static_cast<std::int16_t>(depth);
    // The components belong to the last copy just made; its index is fixed here.
    const RecordIndex lastCopy = run.Components.RecordCount();
    walks.push_back(BeginDiagram(run, lastCopy));
  }
}

}  // namespace crg
