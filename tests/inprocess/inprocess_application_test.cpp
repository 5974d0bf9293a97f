/*
 * Drives the in-process diagram application through its automation interface, with members named
 * by strings and values passed as Variants, and checks both the answers and the exact error
 * messages. The fixture writes a project to a scratch folder and opens it. The tests then walk
 * from the application to its active diagram, that diagram's node collection and single nodes. The
 * active diagram is shared state that a node's "open" and a diagram's "Close" move, so the order
 * of calls decides what a later lookup sees. Further tests register the application for creation
 * by its ProgID, run a whole harvest over it, and feed a table of wrong calls to each kind of
 * object.
 */
#include "inprocess/inprocess_application.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "harvest/diagram_harvest.h"
#include "import/project_loader.h"
#include "support/project_fixtures.h"

namespace crg::inprocess {
namespace {

using automation::CallKind;
using automation::CallMethod;
using automation::ExpectObject;
using automation::GetDefault;
using automation::GetProperty;
using automation::Int32Ref;
using automation::ObjectRef;
using automation::PutProperty;
using automation::Variant;
using crg::testing::kExampleProject;
using crg::testing::ScratchDir;
using crg::testing::WriteProject;
using ::testing::ElementsAre;
using ::testing::EndsWith;

// Top level: A and D; A opens to a diagram of B, B to a diagram of C.
const std::string kNestedProject = crg::testing::ProjectWithDiagram(R"({"nodes": [
  {"name": "A", "components": {"nodes": [
    {"name": "B", "components": {"nodes": [{"name": "C"}]}}
  ]}},
  {"name": "D"}
]})");

// The message of the automation error that `call` fails with.
std::string CallError(const std::function<void()>& call) {
  // Only crg::Error is caught. An exception of another type leaves this function and fails the
  // test under its own description.
  try {
    call();
  } catch (const crg::Error& error) {
    return error.what();
  }
  // Returned instead of failing here, so that the caller's comparison with the expected message
  // fails and shows in its output that no error came.
  return "(the call succeeded)";
}

// Each test gets a new application with the example project already open. A test that needs
// another project calls Open again, which replaces the first one in the same application.
class InProcessApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = MakeApplication();
    Open(kExampleProject);
  }

  void Open(const std::string& text) {
    // The counter is raised before use, so SetUp writes project1.grl and a test's own first Open
    // writes project2.grl. The file of the network opened before is thus left as it was.
    const Variant path(WriteProject(dir, text, "project" + std::to_string(++files) + ".grl"));
    // The arguments go as a pointer and a count, here one Variant, so the Variant must be a named
    // local that lives through the call.
    CallMethod(*app, "OpenNetwork", {&path, 1});
  }

  static ObjectRef Get(const ObjectRef& object, std::string_view member) {
    return ExpectObject(GetProperty(*object, member), *object, member);
  }

  ObjectRef ActiveDiagram() { return Get(app, "ActiveDiagram"); }
  ObjectRef ActiveNodes() { return Get(ActiveDiagram(), "Nodes"); }

  // The index travels as a reference to this function's own parameter, which is valid only until
  // the return. That is enough, because the lookup ends within the call. The empty member name
  // stands for the collection's default member, as in the error texts that say "default member".
  static ObjectRef Item(const ObjectRef& nodes, std::int32_t index) {
    const Variant arg(Int32Ref{&index});
    return ExpectObject(GetDefault(*nodes, {&arg, 1}), *nodes, "");
  }

  // Walks the collection as an outside client would, by Count and then by index from 0. It reads
  // the collection it is given, which need not belong to the active diagram, so tests can pass one
  // they fetched earlier.
  static std::vector<std::string> Names(const ObjectRef& nodes) {
    std::vector<std::string> names;
    const std::int32_t count = GetProperty(*nodes, "Count").AsInt32();
    for (std::int32_t i = 0; i < count; ++i) {
      // The text is copied into a string of the vector's own within this statement, while the node
      // and the returned Variant still exist.
      names.emplace_back(GetProperty(*Item(nodes, i), "Name").AsText());
    }
    return names;
  }

  static void Call(const ObjectRef& object, std::string_view member) {
    CallMethod(*object, member);
  }

  ScratchDir dir;
  int files = 0;
  ObjectRef app;
};

TEST_F(InProcessApplicationTest, ActiveDiagramFollowsOpenAndClose) {
  // Item 0 is A at the top and B one level down, so two "open" calls lead from A, D to B and then
  // to C. Each "Close" goes back one step to the diagram from which the closed one was opened, not
  // straight to the top.
  Open(kNestedProject);
  EXPECT_THAT(Names(ActiveNodes()), ElementsAre("A", "D"));
  Call(Item(ActiveNodes(), 0), "open");
  EXPECT_THAT(Names(ActiveNodes()), ElementsAre("B"));
  Call(Item(ActiveNodes(), 0), "open");
  EXPECT_THAT(Names(ActiveNodes()), ElementsAre("C"));

  Call(ActiveDiagram(), "Close");
  EXPECT_THAT(Names(ActiveNodes()), ElementsAre("B"));
  Call(ActiveDiagram(), "Close");
  EXPECT_THAT(Names(ActiveNodes()), ElementsAre("A", "D"));
}

TEST_F(InProcessApplicationTest, NodesStayValidWhileOtherDiagramsOpenAndClose) {
  // The collection and the node are fetched before anything is opened and kept. Fetching them
  // again after "open" would give the component diagram's nodes and would not show that the old
  // references still work.
  const ObjectRef top = ActiveNodes();
  const ObjectRef router = Item(top, 0);
  Call(router, "open");
  const ObjectRef cards = ActiveNodes();
  EXPECT_THAT(Names(top), ElementsAre("Router-1", "Hub"));

  Call(ActiveDiagram(), "Close");
  EXPECT_THAT(Names(top), ElementsAre("Router-1", "Hub"));
  // This collection belongs to the diagram that was just closed, and it still lists its node.
  EXPECT_THAT(Names(cards), ElementsAre("Card-1"));
  EXPECT_EQ(GetProperty(*router, "Name"), Variant("Router-1"));
}

TEST_F(InProcessApplicationTest, OnlyTheActiveComponentDiagramCanBeClosed) {
  Open(kNestedProject);
  // Three diagrams are open in the end: the top one, the one listing B, and the one listing C,
  // which is active. The two held here are therefore both inactive when their "Close" is tried.
  const ObjectRef top = ActiveDiagram();
  Call(Item(ActiveNodes(), 0), "open");
  const ObjectRef ofB = ActiveDiagram();
  Call(Item(ActiveNodes(), 0), "open");

  EXPECT_EQ(CallError([&] { Call(ofB, "Close"); }),
            "Gralto.Diagram 'Close': only the active diagram can be closed");
  // The top-level diagram is not the active one here either, yet the message is the top-level one.
  // That refusal therefore comes before the check for the active diagram, and the two checks
  // cannot change places without changing this text.
  EXPECT_EQ(CallError([&] { Call(top, "Close"); }),
            "Gralto.Diagram 'Close': the top-level diagram stays open while its network is open");
  // A refused "Close" must leave the active diagram alone, so C is still the one shown.
  EXPECT_THAT(Names(ActiveNodes()), ElementsAre("C"));
}

TEST_F(InProcessApplicationTest, CollectionTakesItsIndexByReferenceOrByValue) {
  const ObjectRef nodes = ActiveNodes();
  // Index 1 is the second node, Hub. An index that was ignored or read as 0 would give Router-1
  // instead and be noticed.
  std::int32_t index = 1;
  for (const Variant& arg :
       {Variant(Int32Ref{&index}), Variant(std::int32_t{1}), Variant(std::int16_t{1})}) {
    const ObjectRef node = ExpectObject(GetDefault(*nodes, {&arg, 1}), *nodes, "");
    EXPECT_EQ(GetProperty(*node, "Name"), Variant("Hub"));
  }
  // The collection only reads through the reference; the caller's variable keeps its value.
  EXPECT_EQ(index, 1);
}

TEST_F(InProcessApplicationTest, NodeAnswersItsNameFieldsAndComponentCount) {
  const ObjectRef router = Item(ActiveNodes(), 0);
  const ObjectRef hub = Item(ActiveNodes(), 1);
  const Variant quantity("Quantity");
  const Variant colour("Colour");
  // A field keeps the kind it has in the project: the router's Quantity is the text "2", while the
  // card's below is the 32-bit integer 4. A field the node does not list gives an empty Variant,
  // not an error.
  EXPECT_EQ(CallMethod(*router, "GetValue", {&quantity, 1}), Variant("2"));
  EXPECT_EQ(CallMethod(*router, "GetValue", {&colour, 1}), Variant());
  EXPECT_EQ(GetProperty(*router, "NumComponents"), Variant(std::int32_t{1}));
  // A node without components answers with an empty value rather than 0, so a caller must test for
  // empty before reading a number.
  EXPECT_EQ(GetProperty(*hub, "NumComponents"), Variant());

  Call(router, "open");
  const ObjectRef card = Item(ActiveNodes(), 0);
  EXPECT_EQ(CallMethod(*card, "GetValue", {&quantity, 1}), Variant(std::int32_t{4}));
}

// A project of six nodes that list twelve field names (more than a server
// would keep resolved at once), each node a different few in its own order,
// the value naming the node and the field; field names are numbered from
// `first`, so that two such projects hold the same names in other orders.
std::string ProjectOfManyFieldNames(int first) {
  std::string nodes;
  for (int node = 0; node < 6; ++node) {
    if (node > 0) nodes.append(",\n");
    nodes.append("{\"name\": \"N").append(std::to_string(node)).append("\", \"values\": {");
    for (int k = 0; k < 2 + node; ++k) {
      // Node 0 with `first` 0 gets F0 and F7, with the values "0/0" and "0/7"; with `first` 5 it
      // gets F5 and F0. Steps of 7 modulo 12 do not repeat within twelve steps, and a node has at
      // most seven fields, so no node lists a name twice.
      const std::string field = std::to_string((first + node * 5 + k * 7) % 12);
      if (k > 0) nodes.append(", ");
      nodes.append("\"F").append(field).append("\": \"");
      nodes.append(std::to_string(node)).append("/").append(field).append("\"");
    }
    nodes.append("}}");
  }
  return crg::testing::ProjectWithDiagram("{\"nodes\": [" + nodes + "]}");
}

// GetValue answers what the node lists under exactly that name, whatever the
// order in which names are asked: in one order node after node, in another
// for each node, names no node lists, names that differ only in case, and on
// a node of a network that another network has since replaced. Sixteen names
// are asked, more than the network keeps, so that names are found both among
// the model's one by one and through its index of them.
TEST_F(InProcessApplicationTest, GetValueAnswersTheFieldOfThatNameInAnyOrderOfAsking) {
  std::vector<std::string> asked;
  for (int field = 0; field < 12; ++field)
    asked.push_back(std::string("F").append(std::to_string(field)));
  // No node lists these four. "f3" and "F1 " differ from listed names only by case and by a
  // trailing space, so a lookup that folds case or trims would give a value where an empty one is
  // expected.
  asked.insert(asked.end(), {"f3", "", "Quantity", "F1 "});

  // Each network's nodes, held, with the network's model read apart.
  struct Opened {
    import::ProjectModel model;
    std::vector<ObjectRef> nodes;
  };
  const auto open = [&](int first) {
    const std::string text = ProjectOfManyFieldNames(first);
    // The expected answers come from this model, which the loader reads from the same text, and
    // not from the application under test. Open writes the text to a numbered file of its own.
    Opened opened{import::LoadProject(WriteProject(dir, text, "fields.grl"), {}), {}};
    Open(text);
    const ObjectRef nodes = ActiveNodes();
    // Holding the nodes themselves lets the first network's nodes be asked again after the second
    // network has taken its place.
    for (std::int32_t node = 0; node < 6; ++node) opened.nodes.push_back(Item(nodes, node));
    return opened;
  };

  // Every node asked every name in turn, then the names in another order for
  // every node, and each name of a node twice running.
  std::vector<std::pair<std::size_t, std::size_t>> asks;  // (node, name)
  // This pass makes 6 times 16, or 96 asks; the next makes 192, as it asks each pair twice in a
  // row. Together they are 288.
  for (std::size_t node = 0; node < 6; ++node) {
    for (std::size_t name = 0; name < asked.size(); ++name) asks.emplace_back(node, name);
  }
  for (std::size_t round = 0; round < asked.size(); ++round) {
    for (std::size_t node = 0; node < 6; ++node) {
      // Steps of 5 modulo 16 reach each of the sixteen names once per node: node 0 is asked names
      // 0, 5, 10, 15, 4 and so on, and node 1 starts at name 3. Neighbouring asks thus seldom
      // follow the order in the file.
      asks.emplace_back(node, (round * 5 + node * 3) % asked.size());
      asks.emplace_back(node, (round * 5 + node * 3) % asked.size());
    }
  }
  std::size_t listed = 0;
  const auto check = [&](const Opened& opened, std::size_t node, std::size_t name) {
    const Variant field(asked[name]);
    const Variant expected = import::FieldValue(
        opened.model, opened.model.diagrams[import::kTopLevelDiagram].nodes[node], asked[name]);
    if (!expected.is(Variant::Kind::Empty)) ++listed;
    EXPECT_EQ(CallMethod(*opened.nodes[node], "GetValue", {&field, 1}), expected)
        << "node " << node << ", field " << Quoted(asked[name]);
  };

  const Opened first = open(0);
  for (const auto& [node, name] : asks) check(first, node, name);
  // The nodes list 2+3+4+5+6+7 = 27 fields, and each is asked three times, so 81 of the 288 asks
  // find one, just above the limit of 72. Changing the field counts or the names asked can break
  // this check. It stands before the second network because `listed` goes on counting there.
  EXPECT_GT(listed, asks.size() / 4);  // the asks find fields, not only empty values

  // The same names in other orders in the network that replaces it; each
  // network's nodes answer from their own.
  const Opened second = open(5);
  // The asks alternate between the networks, so an answer remembered from one would show up in the
  // other. For example, F7 of node 0 is "0/7" in the first network and empty in the second.
  for (const auto& [node, name] : asks) {
    check(second, node, name);
    check(first, node, name);
  }
}

// A value that a call returned is the caller's: it reads the same after its
// network is replaced and after the application quit and every object of it
// is gone (a name and values long enough to need memory of their own too).
TEST_F(InProcessApplicationTest, ValuesReturnedOutliveTheirNetworkAndTheApplication) {
  const std::string longName(40, 'N');
  const std::string longModel(300, 'M');
  Open(crg::testing::ProjectWithDiagram(R"({"nodes": [{"name": ")" + longName +
                                        R"(", "values": {"Model/Feature": ")" + longModel +
                                        R"(", "Vendor": "V"}}]})"));
  const Variant model("Model/Feature");
  const Variant vendor("Vendor");
  std::vector<Variant> kept;
  {
    // The node lives only in this block, so that afterwards the test holds nothing of the network
    // but the returned values.
    const ObjectRef node = Item(ActiveNodes(), 0);
    kept.push_back(GetProperty(*node, "Name"));
    kept.push_back(CallMethod(*node, "GetValue", {&model, 1}));
    kept.push_back(CallMethod(*node, "GetValue", {&vendor, 1}));
  }
  Open(kNestedProject);
  EXPECT_EQ(kept[0], Variant(longName));
  Call(app, "Quit");
  // Gives up the test's last reference to the application. The values compared below must
  // therefore hold their own text.
  app.reset();
  EXPECT_EQ(kept[0], Variant(longName));
  EXPECT_EQ(kept[1], Variant(longModel));
  EXPECT_EQ(kept[2], Variant("V"));
}

TEST_F(InProcessApplicationTest, WindowSettingsKeepTheValueGiven) {
  const ObjectRef network = Get(app, "ActiveNetwork");
  EXPECT_EQ(GetProperty(*app, "ShowWinMode"), Variant(std::int16_t{1}));
  EXPECT_EQ(GetProperty(*network, "ShowInspector"), Variant(std::int16_t{1}));

  PutProperty(*app, "ShowWinMode", Variant(std::int16_t{2}));
  PutProperty(*network, "ShowInspector", Variant(std::int16_t{0}));
  EXPECT_EQ(GetProperty(*app, "ShowWinMode"), Variant(std::int16_t{2}));
  // The network is fetched anew, which shows that the setting belongs to the open network and not
  // to the reference through which it was set.
  EXPECT_EQ(GetProperty(*Get(app, "ActiveNetwork"), "ShowInspector"), Variant(std::int16_t{0}));

  // A 32-bit value is accepted if it fits 16 bits and is expected back as a 16-bit one; the table
  // of bad calls below has 40000 as one that does not fit.
  PutProperty(*app, "ShowWinMode", Variant(std::int32_t{3}));  // any integer kind
  EXPECT_EQ(GetProperty(*app, "ShowWinMode"), Variant(std::int16_t{3}));
}

TEST_F(InProcessApplicationTest, EveryCallFailsAfterQuit) {
  // One object of each kind is fetched before "Quit", since the application hands out none
  // afterwards.
  const ObjectRef network = Get(app, "ActiveNetwork");
  const ObjectRef diagram = ActiveDiagram();
  const ObjectRef nodes = ActiveNodes();
  const ObjectRef node = Item(nodes, 0);
  Call(app, "Quit");

  EXPECT_EQ(CallError([&] { ActiveDiagram(); }),
            "Gralto.Application 'ActiveDiagram': the application has quit");
  EXPECT_EQ(CallError([&] { Call(app, "Quit"); }),
            "Gralto.Application 'Quit': the application has quit");
  EXPECT_EQ(CallError([&] { GetProperty(*network, "ShowInspector"); }),
            "Gralto.Network 'ShowInspector': the application has quit");
  // This is the top-level diagram, whose "Close" is refused at other times too. The message shows
  // that the check for a quit application comes first.
  EXPECT_EQ(CallError([&] { Call(diagram, "Close"); }),
            "Gralto.Diagram 'Close': the application has quit");
  EXPECT_EQ(CallError([&] { Item(nodes, 0); }),
            "Gralto.Nodes default member: the application has quit");
  EXPECT_EQ(CallError([&] { GetProperty(*node, "Name"); }),
            "Gralto.Node 'Name': the application has quit");
}

TEST_F(InProcessApplicationTest, OpenNetworkFailsWithTheLoadersMessageAndKeepsTheOpenNetwork) {
  // The loader's message is expected unchanged, without the object and member that begin the
  // application's own errors.
  const std::string missing = (dir / "missing.grl").string();
  EXPECT_EQ(CallError([&] {
              const Variant path(missing);
              CallMethod(*app, "OpenNetwork", {&path, 1});
            }),
            "Cannot open project " + Quoted(missing) + ": No such file or directory");
  // Here the file exists but its diagram has no "nodes", so loading fails later than for the
  // missing file. Only the end of the message is compared.
  EXPECT_THAT(CallError([&] { Open(crg::testing::ProjectWithDiagram("{}")); }),
              EndsWith(R"(: diagram: missing member "nodes")"));
  // The new network may take the old one's place only once it has loaded completely; after both
  // failures the example is still open.
  EXPECT_THAT(Names(ActiveNodes()), ElementsAre("Router-1", "Hub"));
}

TEST_F(InProcessApplicationTest, AnotherNetworkReplacesTheOpenOne) {
  const ObjectRef router = Item(ActiveNodes(), 0);
  Call(router, "open");
  const ObjectRef cards = ActiveDiagram();

  Open(kNestedProject);
  EXPECT_THAT(Names(ActiveNodes()), ElementsAre("A", "D"));
  // Objects of the replaced network can still be read, but the calls below, which would change the
  // active diagram, are refused. Without that check an old node could open its diagram inside the
  // new network.
  EXPECT_EQ(GetProperty(*router, "Name"), Variant("Router-1"));
  EXPECT_EQ(CallError([&] { Call(cards, "Close"); }),
            "Gralto.Diagram 'Close': its network is no longer open");
  EXPECT_EQ(CallError([&] { Call(router, "open"); }),
            "Gralto.Node 'open': its network is no longer open");
}

TEST(RegistrationTest, EachCreationMakesANewApplication) {
  RegisterApplication({}, &MakeApplication);
  const ObjectRef first = automation::CreateObject(kDiagramAppProgId);
  const ObjectRef second = automation::CreateObject(kDiagramAppProgId);
  // Removes the registration so that it does not reach later tests in the same process. The two
  // objects already made go on working.
  automation::UnregisterInProcessClass(kDiagramAppProgId);

  EXPECT_EQ(first->TypeName(), "Gralto.Application");
  ScratchDir dir;
  const Variant path(WriteProject(dir, kExampleProject));
  CallMethod(*first, "OpenNetwork", {&path, 1});
  // Only the first application opened a network, so this error proves that the two share no state.
  EXPECT_EQ(CallError([&] { GetProperty(*second, "ActiveDiagram"); }),
            "Gralto.Application 'ActiveDiagram': no network is open (call OpenNetwork first)");
}

// The whole conversation of a harvest, held with the in-process application.
TEST(InProcessHarvestTest, HarvestOfTheExampleGivesItsRecordsAndClosesWhatItOpened) {
  ScratchDir dir;
  RunState run;
  run.ProjectPath = WriteProject(dir, kExampleProject);
  crg::testing::RecordingHost host;
  host.SetRunning(true);
  // The registration must be in place before OpenProject, which obtains its application through
  // it. It can go right afterwards, since the run then holds the application itself.
  RegisterApplication({}, &MakeApplication);
  OpenProject(run);
  automation::UnregisterInProcessClass(kDiagramAppProgId);
  run.NestingDepth = 1;
  HarvestDiagram(run, host, kNoRecord);

  std::vector<std::string> records;
  // Records are numbered from 1, so the loop includes the count itself.
  for (RecordIndex i = 1; i <= run.Components.RecordCount(); ++i) {
    records.push_back(run.Components.Texts(i).Name.str() + " under " +
                      std::to_string(run.Components[i].Parent));
  }
  // A node gives one record per copy: Router-1 with quantity 2 makes records 1 and 2, and the card
  // with quantity 4 makes records 3 to 6. The cards hang under record 2, the router's last copy,
  // not under both. Top-level records have the parent -1.
  EXPECT_THAT(records, ElementsAre("Router-1 under -1", "Router-1 under -1", "Card-1 under 2",
                                   "Card-1 under 2", "Card-1 under 2", "Card-1 under 2",
                                   "Hub under -1", "Hub under -1", "Hub under -1"));
  EXPECT_EQ(run.Components.Texts(1).ModelFeature, "R-7200");
  automation::Object& app = *run.DiagramApp;
  EXPECT_EQ(GetProperty(app, "ShowWinMode"), Variant(std::int16_t{2}));
  const ObjectRef top = ExpectObject(GetProperty(app, "ActiveDiagram"), app, "ActiveDiagram");
  const ObjectRef nodes = ExpectObject(GetProperty(*top, "Nodes"), *top, "Nodes");
  // Two nodes mean that the top-level diagram is active again; the router's own diagram, left
  // open, would count one.
  EXPECT_EQ(GetProperty(*nodes, "Count"), Variant(std::int32_t{2}));
}

// The table of cases is built outside any test, before an application exists, so a case can only
// name its object. TargetObject looks it up once the fixture has opened the example.
enum class Target { Application, Network, Diagram, Nodes, Router, Hub };

struct BadCallCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits and underscores only.
  const char* name;
  Target target;
  const char* member;
  CallKind kind;
  std::vector<Variant> args;
  std::string expected;
};

class InProcessBadCallTest : public InProcessApplicationTest,
                             public ::testing::WithParamInterface<BadCallCase> {
 protected:
  ObjectRef TargetObject() {
    switch (GetParam().target) {
      case Target::Application:
        return app;
      case Target::Network:
        return Get(app, "ActiveNetwork");
      case Target::Diagram:
        return ActiveDiagram();
      case Target::Nodes:
        return ActiveNodes();
      case Target::Router:
        return Item(ActiveNodes(), 0);
      case Target::Hub:
        return Item(ActiveNodes(), 1);
    }
    // Each enumerator returns above; this only gives the function a result on its remaining path.
    return nullptr;
  }
};

TEST_P(InProcessBadCallTest, FailsNamingTheObjectAndTheMember) {
  const ObjectRef object = TargetObject();
  const BadCallCase& call = GetParam();
  // Invoke is called directly, because the helpers each fix the kind of call, while the cases need
  // wrong pairs of member, kind and arguments.
  EXPECT_EQ(CallError([&] { object->Invoke(call.member, call.kind, call.args); }), call.expected);
}

constexpr auto kMethod = CallKind::Method;
constexpr auto kGet = CallKind::PropertyGet;
constexpr auto kPut = CallKind::PropertyPut;

// Each case is meant to have one thing wrong, so that its message is certain. "ItemCalledAsMethod"
// passes the valid index 0 and errs only in the kind of call, and "IndexAtCount" asks for 2 where
// two nodes allow 0 and 1. 40000 is above 32767, the largest 16-bit integer. The messages are
// compared whole, so a change of wording in the application must be made here too.
INSTANTIATE_TEST_SUITE_P(
    Cases, InProcessBadCallTest,
    ::testing::Values(
        BadCallCase{"UnknownNodeMember",
                    Target::Router,
                    "Foo",
                    kGet,
                    {},
                    "Gralto.Node has no member 'Foo'"},
        BadCallCase{"NamesAreCaseSensitive",
                    Target::Router,
                    "name",
                    kGet,
                    {},
                    "Gralto.Node has no member 'name'"},
        BadCallCase{"UnknownApplicationMember",
                    Target::Application,
                    "Open",
                    kMethod,
                    {},
                    "Gralto.Application has no member 'Open'"},
        BadCallCase{"NoNamedItem",
                    Target::Nodes,
                    "Item",
                    kGet,
                    {Variant(std::int32_t{0})},
                    "Gralto.Nodes has no member 'Item'"},
        BadCallCase{"UnknownDiagramMember",
                    Target::Diagram,
                    "Count",
                    kGet,
                    {},
                    "Gralto.Diagram has no member 'Count'"},
        BadCallCase{"UnknownNetworkMember",
                    Target::Network,
                    "ShowWinMode",
                    kPut,
                    {Variant(std::int16_t{2})},
                    "Gralto.Network has no member 'ShowWinMode'"},
        BadCallCase{"ReadOnlyPropertySet",
                    Target::Router,
                    "Name",
                    kPut,
                    {Variant("x")},
                    "Gralto.Node 'Name': a read-only property cannot be set"},
        BadCallCase{"MethodReadAsProperty",
                    Target::Router,
                    "open",
                    kGet,
                    {},
                    "Gralto.Node 'open': a method cannot be read as a property"},
        BadCallCase{"QuitReadAsProperty",
                    Target::Application,
                    "Quit",
                    kGet,
                    {},
                    "Gralto.Application 'Quit': a method cannot be read as a property"},
        BadCallCase{"PropertyCalledAsMethod",
                    Target::Network,
                    "ShowInspector",
                    kMethod,
                    {},
                    "Gralto.Network 'ShowInspector': a property cannot be called as a method"},
        BadCallCase{"CountCalledAsMethod",
                    Target::Nodes,
                    "Count",
                    kMethod,
                    {},
                    "Gralto.Nodes 'Count': a read-only property cannot be called as a method"},
        BadCallCase{"ItemCalledAsMethod",
                    Target::Nodes,
                    "",
                    kMethod,
                    {Variant(std::int32_t{0})},
                    "Gralto.Nodes default member: a read-only property cannot be called as a "
                    "method"},
        BadCallCase{"GetValueWithoutField",
                    Target::Router,
                    "GetValue",
                    kMethod,
                    {},
                    "Gralto.Node 'GetValue': takes 1 argument, not 0"},
        BadCallCase{"GetValueOfANumber",
                    Target::Router,
                    "GetValue",
                    kMethod,
                    {Variant(std::int32_t{1})},
                    "Gralto.Node 'GetValue': argument 1 must be a text, not a 32-bit integer"},
        BadCallCase{"NameWithArgument",
                    Target::Router,
                    "Name",
                    kGet,
                    {Variant("x")},
                    "Gralto.Node 'Name': takes 0 arguments, not 1"},
        BadCallCase{"CloseWithArgument",
                    Target::Diagram,
                    "Close",
                    kMethod,
                    {Variant(std::int16_t{1})},
                    "Gralto.Diagram 'Close': takes 0 arguments, not 1"},
        BadCallCase{"CloseTopLevel",
                    Target::Diagram,
                    "Close",
                    kMethod,
                    {},
                    "Gralto.Diagram 'Close': the top-level diagram stays open while its network "
                    "is open"},
        BadCallCase{"OpenWithoutComponents",
                    Target::Hub,
                    "open",
                    kMethod,
                    {},
                    "Gralto.Node 'open': the node \"Hub\" has no components"},
        BadCallCase{"IndexAsText",
                    Target::Nodes,
                    "",
                    kGet,
                    {Variant("1")},
                    "Gralto.Nodes default member: argument 1 must be a 32-bit index, not a text"},
        BadCallCase{"IndexMissing",
                    Target::Nodes,
                    "",
                    kGet,
                    {},
                    "Gralto.Nodes default member: takes 1 argument, not 0"},
        BadCallCase{"IndexRefersToNothing",
                    Target::Nodes,
                    "",
                    kGet,
                    {Variant(Int32Ref{})},
                    "Gralto.Nodes default member: argument 1 refers to no variable"},
        BadCallCase{"IndexAtCount",
                    Target::Nodes,
                    "",
                    kGet,
                    {Variant(std::int32_t{2})},
                    "Gralto.Nodes default member: index 2 is out of range: the collection has 2 "
                    "nodes (indices counted from 0)"},
        BadCallCase{"NegativeIndex",
                    Target::Nodes,
                    "",
                    kGet,
                    {Variant(std::int16_t{-1})},
                    "Gralto.Nodes default member: index -1 is out of range: the collection has 2 "
                    "nodes (indices counted from 0)"},
        BadCallCase{"WinModeAsText",
                    Target::Application,
                    "ShowWinMode",
                    kPut,
                    {Variant("2")},
                    "Gralto.Application 'ShowWinMode': argument 1 must be an integer, not a text"},
        BadCallCase{"WinModeBeyond16Bit",
                    Target::Application,
                    "ShowWinMode",
                    kPut,
                    {Variant(std::int32_t{40000})},
                    "Gralto.Application 'ShowWinMode': the value 40000 does not fit a 16-bit "
                    "integer"},
        BadCallCase{"InspectorWithTwoValues",
                    Target::Network,
                    "ShowInspector",
                    kPut,
                    {Variant(std::int16_t{0}), Variant(std::int16_t{1})},
                    "Gralto.Network 'ShowInspector': takes 1 argument, not 2"},
        BadCallCase{"OpenNetworkOfANumber",
                    Target::Application,
                    "OpenNetwork",
                    kMethod,
                    {Variant(std::int16_t{1})},
                    "Gralto.Application 'OpenNetwork': argument 1 must be a text, not a 16-bit "
                    "integer"}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST(RegistrationTest, DrawingsGoToTheInProcessApplicationAndOtherProjectsToThePlatformsOwn) {
  ScratchDir dir;
  const std::string drawing = WriteProject(
      dir,
      R"(<mxfile><diagram id="p"><mxGraphModel><root><mxCell id="0"/></root></mxGraphModel>)"
      R"(</diagram></mxfile>)",
      "site.drawio");
  const std::string project = WriteProject(dir, kExampleProject);
  std::string path;
  int applications = 0;
  // The path is captured by reference and read when an object is created, not when the class is
  // registered. One registration can thus serve the three paths set in the loop below. The second
  // function counts how often it is asked for an application.
  RegisterApplication([&path] { return path; },
                      [&applications] {
                        ++applications;
                        return MakeApplication();
                      });
  for (const std::string& opened : {drawing, project, (dir / "missing.grl").string()}) {
    path = opened;
    // Creation succeeds for the missing file as well; that a project cannot be read is reported
    // only when it is opened.
    EXPECT_TRUE(automation::CreateObject(kDiagramAppProgId));
  }
  // The registered functions refer to this test's local variables, so they must be removed before
  // those go out of scope.
  automation::UnregisterInProcessClass(kDiagramAppProgId);
  // The .grl project and the missing one went to the application, the drawing not.
  EXPECT_EQ(applications, 2);
}

}  // namespace
}  // namespace crg::inprocess
