#include "harvest/diagram_harvest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "harvest/value_text.h"
#include "report/name_normalization.h"
#include "support/fake_diagram_app.h"
#include "support/test_support.h"

namespace crg {
namespace {

using automation::Variant;
using ::testing::ElementsAre;
using testing::FakeAppState;
using ::testing::HasSubstr;
using testing::RecordingHost;

// Runs OpenProject and HarvestDiagram(-1) against a fake application, as the
// report run does, and leaves the state for the test to inspect.
class HarvestTest : public ::testing::Test {
 protected:
  HarvestTest()
      : state_(std::make_shared<FakeAppState>()),
        registration_(std::string(kDiagramAppProgId),
                      [this] { return testing::MakeFakeApp(state_); }) {
    run_.ProjectPath = "/projects/campus.grl";
    run_.NestingDepth = 1;
    host_.SetRunning(true);
  }

  void Harvest() {
    OpenProject(run_);
    HarvestDiagram(run_, host_, kNoRecord);
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (RecordIndex i = 1; i <= run_.Components.RecordCount(); ++i) {
      names.push_back(run_.Components[i].Name.str());
    }
    return names;
  }

  std::shared_ptr<FakeAppState> state_;
  testing::ScopedClass registration_;
  RunState run_;
  RecordingHost host_;
};

TEST_F(HarvestTest, ConversationFollowsTheObjectModelInOrder) {
  auto& project = state_->project;
  auto& router = project.AddNode(0, "Router-1", "2");
  router.values.emplace_back("Manufacturer", Variant("Acme"));
  const int cards = project.AddComponents(0);
  project.AddNode(cards, "Card");
  project.AddNode(0, "Hub", "1");

  Harvest();

  const std::vector<std::string> node = {"Gralto.Node.GetValue(text \"Manufacturer\")",
                                         "Gralto.Node.GetValue(text \"Vendor\")",
                                         "Gralto.Node.GetValue(text \"Model/Feature\")"};
  std::vector<std::string> expected = {
      "Gralto.Application.OpenNetwork(text \"/projects/campus.grl\")",
      "Gralto.Application.ShowWinMode put(int16 2)",
      "Gralto.Application.ActiveNetwork get()",
      "Gralto.Network.ShowInspector put(int16 0)",
      "Gralto.Application.ActiveDiagram get()",
      "Gralto.Diagram.Nodes get()",
      "Gralto.Nodes.Count get()",  // the top-level total
      "Gralto.Nodes.Count get()",  // the walk's bound
      "Gralto.Nodes.(default) get(int32& 0)",
      "Gralto.Node.GetValue(text \"Quantity\")"};
  for (int copy = 0; copy < 2; ++copy) {  // the values are read again for every copy
    expected.push_back("Gralto.Node.Name get()");
    expected.insert(expected.end(), node.begin(), node.end());
  }
  expected.insert(expected.end(),
                  {"Gralto.Node.NumComponents get()", "Gralto.Node.open()",
                   "Gralto.Application.ActiveDiagram get()", "Gralto.Diagram.Nodes get()",
                   "Gralto.Nodes.Count get()",  // the total is known: one read only
                   "Gralto.Nodes.(default) get(int32& 0)",
                   "Gralto.Node.GetValue(text \"Quantity\")", "Gralto.Node.Name get()"});
  expected.insert(expected.end(), node.begin(), node.end());
  expected.insert(expected.end(),
                  {"Gralto.Node.NumComponents get()", "Gralto.Diagram.Close()",
                   "Gralto.Nodes.(default) get(int32& 1)",
                   "Gralto.Node.GetValue(text \"Quantity\")", "Gralto.Node.Name get()"});
  expected.insert(expected.end(), node.begin(), node.end());
  expected.push_back("Gralto.Node.NumComponents get()");

  EXPECT_EQ(state_->log, expected);
  EXPECT_EQ(state_->openedPath, "/projects/campus.grl");
  EXPECT_THAT(host_.statuses,
              ElementsAre("now processing node #1 of 2", "now processing node #2 of 2"));
  EXPECT_EQ(host_.eventPasses, 3);  // before every node, nested ones included
  EXPECT_EQ(run_.NestingDepth, 0);
  EXPECT_EQ(run_.TopLevelTotal, 2);
  EXPECT_EQ(run_.TopLevelDone, 2);
  EXPECT_EQ(run_.Components[1].Manufacturer, "Acme");
}

TEST_F(HarvestTest, ComponentsGoUnderTheLastCopyOnly) {
  auto& project = state_->project;
  project.AddNode(0, "Chassis", "2");
  const int cards = project.AddComponents(0);
  for (const char* name : {"Card-1", "Card-2", "Card-3"}) project.AddNode(cards, name);

  Harvest();

  ASSERT_EQ(run_.Components.RecordCount(), 5);
  EXPECT_THAT(Names(), ElementsAre("Chassis", "Chassis", "Card-1", "Card-2", "Card-3"));
  EXPECT_EQ(run_.Components[1].ChildCount(), 0);
  EXPECT_THAT(run_.Components[2].Children, ElementsAre(3, 4, 5));
  for (RecordIndex card = 3; card <= 5; ++card) EXPECT_EQ(run_.Components[card].Parent, 2);
  EXPECT_EQ(run_.Components[1].Parent, kNoRecord);
}

// Each copy reads the node's values again; equal texts are held once, and
// name normalization keeps them so.
TEST_F(HarvestTest, CopiesOfANodeShareTheirTexts) {
  testing::FakeNodeData& hub = state_->project.AddNode(0, "Hub-1", "3");
  hub.values.emplace_back("Vendor", automation::Variant(std::string(1000, 'v')));
  state_->project.AddNode(0, "Hub-1", "1");
  Harvest();
  ASSERT_EQ(run_.Components.RecordCount(), 4);
  const ComponentTable& table = run_.Components;
  for (RecordIndex copy : {2, 3}) {
    EXPECT_TRUE(table[copy].Vendor.SharesWith(table[1].Vendor));
    EXPECT_TRUE(table[copy].Name.SharesWith(table[1].Name));
  }
  EXPECT_EQ(table[1].Vendor, std::string(1000, 'v'));
  // Another node's equal name is a text of its own.
  EXPECT_FALSE(table[4].Name.SharesWith(table[1].Name));
  NormalizeNames(run_.Components);
  EXPECT_EQ(table[1].Name, "Hub");
  EXPECT_TRUE(table[3].Name.SharesWith(table[1].Name));
  EXPECT_EQ(table[4].Name, "Hub");
}

TEST_F(HarvestTest, EmptyComponentDiagramIsClosedAndLeavesNoChildren) {
  state_->project.AddNode(0, "Rack");
  state_->project.AddComponents(0);
  state_->project.diagrams[0][0].numComponents = Variant(std::int32_t{1});

  Harvest();

  ASSERT_EQ(run_.Components.RecordCount(), 1);
  EXPECT_EQ(run_.Components[1].ChildCount(), 0);
  EXPECT_EQ(state_->activeDiagrams, std::vector<int>{0});
  EXPECT_EQ(run_.NestingDepth, 0);
}

TEST_F(HarvestTest, EmptyTopLevelDiagramGivesNoRecords) {
  Harvest();
  EXPECT_EQ(run_.Components.RecordCount(), 0);
  EXPECT_TRUE(host_.statuses.empty());
}

TEST_F(HarvestTest, StopEndsTheRunBeforeTheNodesRecords) {
  auto& project = state_->project;
  project.AddNode(0, "Router");
  const int cards = project.AddComponents(0);
  project.AddNode(cards, "Card-1");
  project.AddNode(cards, "Card-2");
  // Stop is pressed during the event pass before the second card.
  host_.onEvents = [this](int pass) {
    if (pass == 3) host_.SetRunning(false);
  };

  EXPECT_THROW(Harvest(), StopRequested);
  EXPECT_THAT(Names(), ElementsAre("Router", "Card-1"));
  EXPECT_EQ(state_->log.back(), "Gralto.Nodes.(default) get(int32& 1)");
}

struct QuantityCase {
  Variant quantity;
  int records;
  friend void PrintTo(const QuantityCase& c, std::ostream* out) {
    *out << automation::KindName(c.quantity.kind()) << ' '
         << ::testing::PrintToString(ValueText(c.quantity)) << " -> " << c.records << " records";
  }
};

class QuantityTest : public HarvestTest, public ::testing::WithParamInterface<QuantityCase> {};

TEST_P(QuantityTest, GivesOneRecordPerUnit) {
  auto& node = state_->project.AddNode(0, "Hub");
  node.values[0].second = GetParam().quantity;
  Harvest();
  EXPECT_EQ(run_.Components.RecordCount(), GetParam().records);
}

INSTANTIATE_TEST_SUITE_P(
    Quantities, QuantityTest,
    ::testing::Values(QuantityCase{Variant("3"), 3}, QuantityCase{Variant("0"), 1},
                      QuantityCase{Variant("-2"), 1}, QuantityCase{Variant(""), 1},
                      QuantityCase{Variant("many"), 1}, QuantityCase{Variant("2.5"), 2},
                      QuantityCase{Variant("3.5"), 4}, QuantityCase{Variant(" \t4 "), 4},
                      QuantityCase{Variant("1e1"), 10}, QuantityCase{Variant("1,000"), 1},
                      QuantityCase{Variant("-0.5"), 1}, QuantityCase{Variant(), 1},
                      QuantityCase{Variant(std::int32_t{5}), 5}, QuantityCase{Variant(2.5), 2},
                      QuantityCase{Variant(true), 1}, QuantityCase{Variant("32767"), 32767}));

struct FailureCase {
  const char* title;
  std::function<void(testing::FakeProject&)> build;
  const char* message;
};

class HarvestFailureTest : public HarvestTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HarvestFailureTest, NamesTheNodeAndTheValue) {
  GetParam().build(state_->project);
  try {
    Harvest();
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), HasSubstr(GetParam().message));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, HarvestFailureTest,
    ::testing::Values(
        FailureCase{"QuantityOver16Bits",
                    [](testing::FakeProject& p) {
                      p.AddNode(0, "Hub");
                      p.AddNode(0, "Switch-9", "32768");
                    },
                    "Overflow: the quantity \"32768\" of node 2 of the top-level diagram "
                    "(\"Switch-9\") does not fit a 16-bit integer"},
        FailureCase{"HugeQuantity", [](testing::FakeProject& p) { p.AddNode(0, "Hub", "1e9"); },
                    "the quantity \"1e9\" of node 1"},
        FailureCase{"NegativeQuantityOutOfRange",
                    [](testing::FakeProject& p) { p.AddNode(0, "Hub", "-40000"); },
                    "the quantity \"-40000\""},
        FailureCase{"NullField",
                    [](testing::FakeProject& p) {
                      p.AddNode(0, "Router");
                      p.AddComponents(0);
                      p.AddNode(1, "Card").values.emplace_back("Vendor",
                                                               Variant(automation::Null{}));
                    },
                    "the field \"Vendor\" of node 1 of the components of record 1 \"Router\" is a "
                    "null value"},
        FailureCase{"NumComponentsWord",
                    [](testing::FakeProject& p) {
                      p.AddNode(0, "Router").numComponents = Variant("several");
                    },
                    "NumComponents of node 1 of the top-level diagram is \"several\""},
        FailureCase{"OpenWithoutComponents",
                    [](testing::FakeProject& p) {
                      p.AddNode(0, "Router").numComponents = Variant(std::int16_t{2});
                    },
                    "Gralto.Node.open: no components"}),
    [](const auto& instance) { return std::string(instance.param.title); });

// Builds a chain of `levels` diagrams: each holds one node whose components are
// the next diagram.
void BuildChain(testing::FakeProject& project, int levels) {
  project.AddNode(0, "Level");
  for (int diagram = 0; diagram + 1 < levels; ++diagram) {
    const int next = project.AddComponents(diagram);
    project.AddNode(next, "Level");
  }
}

TEST_F(HarvestTest, NestingAsDeepAsTheDepthCountAllowsCompletes) {
  state_->recordCalls = false;
  BuildChain(state_->project, 32767);
  Harvest();
  EXPECT_EQ(run_.Components.RecordCount(), 32767);
  EXPECT_EQ(run_.Components[32767].Parent, 32766);
  EXPECT_EQ(run_.NestingDepth, 0);
  EXPECT_EQ(state_->activeDiagrams, std::vector<int>{0});
}

TEST_F(HarvestTest, OneLevelDeeperFailsWithAnOverflow) {
  state_->recordCalls = false;
  BuildChain(state_->project, 32768);
  try {
    Harvest();
    FAIL() << "no error";
  } catch (const OverflowError& e) {
    EXPECT_THAT(e.what(), HasSubstr("the nesting depth after opening the components of node 1 of "
                                    "the components of record 32766"));
    EXPECT_THAT(e.what(), HasSubstr("is 32768, which does not fit a 16-bit integer"));
  }
}

TEST(OpenProjectTest, MissingApplicationNamesTheProgId) {
  RunState run;
  try {
    OpenProject(run);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), HasSubstr("\"Gralto.Application\""));
  }
}

}  // namespace
}  // namespace crg
