/*
 * Harvests small JSON projects through a recorded in-process application and checks what comes
 * out: the component records, the exact calls made, the host's status texts and event passes, and
 * the errors. The fixture prepares the run state and the host, Harvest writes the project, opens
 * it and walks it, and the tests then read the state left behind, also after a harvest that threw.
 * Records and the node numbers in messages count from 1, while the application's Nodes collection
 * is indexed from 0. The last tests cover the 16-bit limit on nesting and a missing application.
 */
#include "harvest/diagram_harvest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "harvest/value_text.h"
#include "report/name_normalization.h"
#include "support/project_text.h"
#include "support/recorded_calls.h"
#include "support/test_support.h"
#ifdef CRG_COM_AUTOMATION
#include "harvest/com/apartment.h"
#endif

namespace crg {
namespace {

using automation::Variant;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::RecordingHost;

// Runs OpenProject and HarvestDiagram(-1) against the in-process application, every call
// recorded, as the report run does, and leaves the state for the test to
// inspect.
class HarvestTest : public ::testing::Test {
 protected:
  HarvestTest() {
    // The top-level diagram counts as the first level. A completed harvest gives each level back,
    // so the tests expect 0 afterwards.
    run_.NestingDepth = 1;
    // The harvest takes a host that is not running as a pressed Stop and throws StopRequested.
    host_.SetRunning(true);
  }

  // Harvests a project whose top-level diagram is `diagram` (JSON).
  void Harvest(const std::string& diagram) {
    // The path must be set before OpenProject, which passes it to OpenNetwork.
    run_.ProjectPath = testing::WriteProject(dir_, testing::ProjectWithDiagram(diagram));
    OpenProject(run_);
    // With no record as the parent, the active diagram is harvested as the top-level one.
    HarvestDiagram(run_, host_, kNoRecord);
  }

  const std::vector<std::string>& Calls() const { return application_.log->calls; }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (RecordIndex i = 1; i <= run_.Components.RecordCount(); ++i) {
      names.push_back(run_.Components.Texts(i).Name.str());
    }
    return names;
  }

  // The name of the first node of the application's active diagram.
  std::string FirstNodeOfTheActiveDiagram() {
    // These calls go to the same application object as the harvest's own, so a test that looks at
    // the last recorded call must do so before it calls this method.
    automation::Object& app = *run_.DiagramApp;
    const auto diagram = automation::ExpectObject(automation::GetProperty(app, "ActiveDiagram"),
                                                  app, "ActiveDiagram");
    const auto nodes =
        automation::ExpectObject(automation::GetProperty(*diagram, "Nodes"), *diagram, "Nodes");
    const std::array<Variant, 1> first{Variant(std::int32_t{0})};
    const auto node = automation::ExpectObject(automation::GetDefault(*nodes, first), *nodes, "");
    return std::string(automation::GetProperty(*node, "Name").AsText());
  }

  // Members are destroyed in reverse order: run_, which holds the DiagramApp, goes before
  // application_ and its log, and the folder goes last.
  testing::ScratchDir dir_;
  testing::RecordedApplication application_;
  RunState run_;
  RecordingHost host_;
};

TEST_F(HarvestTest, ConversationFollowsTheObjectModelInOrder) {
  Harvest(R"({"nodes": [
    {"name": "Router-1", "values": {"Quantity": "2", "Manufacturer": "Acme"},
     "components": {"nodes": [{"name": "Card", "values": {"Quantity": "1"}}]}},
    {"name": "Hub", "values": {"Quantity": "1"}}]})");

  // The three text fields are read in this order for each node, after its Quantity and Name, so
  // the list is spliced in three times below.
  const std::vector<std::string> node = {"Gralto.Node.GetValue(text \"Manufacturer\")",
                                         "Gralto.Node.GetValue(text \"Vendor\")",
                                         "Gralto.Node.GetValue(text \"Model/Feature\")"};
  // Built after Harvest, because only Harvest sets the ProjectPath used in the first entry.
  std::vector<std::string> expected = {
      "Gralto.Application.OpenNetwork(text \"" + run_.ProjectPath + "\")",
      "Gralto.Application.ShowWinMode put(int16 2)",
      "Gralto.Application.ActiveNetwork get()",
      "Gralto.Network.ShowInspector put(int16 0)",
      "Gralto.Application.ActiveDiagram get()",
      "Gralto.Diagram.Nodes get()",
      "Gralto.Nodes.Count get()",  // the top-level total
      "Gralto.Nodes.Count get()",  // the walk's bound
      "Gralto.Nodes.(default) get(int32& 0)",
      "Gralto.Node.GetValue(text \"Quantity\")",
      "Gralto.Node.Name get()"};  // once for both copies
  expected.insert(expected.end(), node.begin(), node.end());
  // Router's components are harvested before Hub is fetched: open makes the inner diagram the
  // active one, which is then read afresh.
  expected.insert(expected.end(),
                  {"Gralto.Node.NumComponents get()", "Gralto.Node.open()",
                   "Gralto.Application.ActiveDiagram get()", "Gralto.Diagram.Nodes get()",
                   "Gralto.Nodes.Count get()",  // the total is known: one read only
                   "Gralto.Nodes.(default) get(int32& 0)",
                   "Gralto.Node.GetValue(text \"Quantity\")", "Gralto.Node.Name get()"});
  expected.insert(expected.end(), node.begin(), node.end());
  // After Close the walk goes on with the outer Nodes object it already holds, so neither
  // ActiveDiagram nor Count is read again before index 1.
  expected.insert(expected.end(),
                  {"Gralto.Node.NumComponents get()", "Gralto.Diagram.Close()",
                   "Gralto.Nodes.(default) get(int32& 1)",
                   "Gralto.Node.GetValue(text \"Quantity\")", "Gralto.Node.Name get()"});
  expected.insert(expected.end(), node.begin(), node.end());
  expected.push_back("Gralto.Node.NumComponents get()");

  EXPECT_EQ(Calls(), expected);
  // Only top-level nodes report a status: two texts for three visited nodes.
  EXPECT_THAT(host_.statuses,
              ElementsAre("now processing node #1 of 2", "now processing node #2 of 2"));
  EXPECT_EQ(host_.eventPasses, 3);  // before every node, nested ones included
  EXPECT_EQ(run_.NestingDepth, 0);
  // Counts nodes, not records: Router's quantity of 2 makes two records, yet it adds one here.
  EXPECT_EQ(run_.TopLevelTotal, 2);
  EXPECT_EQ(run_.TopLevelDone, 2);
  EXPECT_EQ(run_.Components.Texts(1).Manufacturer, "Acme");
}

TEST_F(HarvestTest, ComponentsGoUnderTheLastCopyOnly) {
  Harvest(R"({"nodes": [{"name": "Chassis", "values": {"Quantity": "2"},
    "components": {"nodes": [{"name": "Card-1"}, {"name": "Card-2"}, {"name": "Card-3"}]}}]})");

  // Two copies of the chassis, records 1 and 2, and three cards without a Quantity, one record
  // each: 3, 4 and 5. The assertion stops the test before it indexes records that do not exist.
  ASSERT_EQ(run_.Components.RecordCount(), 5);
  EXPECT_THAT(Names(), ElementsAre("Chassis", "Chassis", "Card-1", "Card-2", "Card-3"));
  EXPECT_EQ(run_.Components[1].ChildCount(), 0);
  EXPECT_THAT(run_.Components.Children(2), ElementsAre(3, 4, 5));
  for (RecordIndex card = 3; card <= 5; ++card) EXPECT_EQ(run_.Components[card].Parent, 2);
  EXPECT_EQ(run_.Components[1].Parent, kNoRecord);
}

// The copies of a node, and nodes of equal texts, hold each text once, and
// name normalization keeps them so.
TEST_F(HarvestTest, CopiesOfANodeShareTheirTexts) {
  // Quantity 3 makes records 1 to 3 and the second node makes record 4. The long Vendor also shows
  // that a text is neither cut nor mixed up when it is shared.
  Harvest(R"({"nodes": [
    {"name": "Hub-1", "values": {"Quantity": "3", "Vendor": ")" +
          std::string(1000, 'v') + R"("}},
    {"name": "Hub-1", "values": {"Quantity": "1"}}]})");
  ASSERT_EQ(run_.Components.RecordCount(), 4);
  const ComponentTable& table = run_.Components;
  for (RecordIndex copy : {2, 3}) {
    EXPECT_TRUE(table.Texts(copy).Vendor.SharesWith(table.Texts(1).Vendor));
    EXPECT_TRUE(table.Texts(copy).Name.SharesWith(table.Texts(1).Name));
  }
  EXPECT_EQ(table.Texts(1).Vendor, std::string(1000, 'v'));
  // Another node's equal name is the same text too.
  EXPECT_TRUE(table.Texts(4).Name.SharesWith(table.Texts(1).Name));
  // The table reference above still refers to run_.Components, so the checks below see the
  // normalized names.
  NormalizeNames(run_.Components);
  EXPECT_EQ(table.Texts(1).Name, "Hub");
  EXPECT_TRUE(table.Texts(3).Name.SharesWith(table.Texts(1).Name));
  EXPECT_EQ(table.Texts(4).Name, "Hub");
}

// Hosts of distinct names between parts that recur: more distinct texts than
// the harvest keeps among the recent ones, so that entries make way for
// others. Every record still has its own node's texts, and the recurring
// parts share their entries rather than taking one per node.
TEST_F(HarvestTest, DistinctNamesBetweenRecurringPartsKeepTheirOwnTexts) {
  constexpr int kHosts = 3000;
  const auto hostName = [](int host) { return std::string("Host ").append(std::to_string(host)); };
  // Cycles through P0, P1 and P2, so each model comes back after three hosts.
  const auto partModel = [](int host) { return std::string("P").append(std::to_string(host % 3)); };
  std::string diagram = R"({"nodes": [)";
  for (int host = 0; host < kHosts; ++host) {
    if (host > 0) diagram += ',';
    diagram.append(R"({"name": ")").append(hostName(host));
    diagram.append(R"(", "values": {"Quantity": "1"}},)");
    diagram.append(R"({"name": "Port", "values": {"Quantity": "2", "Model/Feature": ")");
    diagram.append(partModel(host)).append(R"("}})");
  }
  Harvest(diagram + "]}");
  const ComponentTable& table = run_.Components;
  ASSERT_EQ(table.RecordCount(), 3 * kHosts);
  for (int host = 0; host < kHosts; ++host) {
    // Each host takes three records, its own and two ports: host 0 has 1, 2 and 3, host 1 has 4, 5
    // and 6.
    const RecordIndex at = 3 * host + 1;
    EXPECT_EQ(table.Texts(at).Name, hostName(host));
    // The host gives no model, so a value here would have leaked from a neighbouring port.
    EXPECT_EQ(table.Texts(at).ModelFeature, "");
    for (const RecordIndex port : {at + 1, at + 2}) {
      EXPECT_EQ(table.Texts(port).Name, "Port");
      EXPECT_EQ(table.Texts(port).ModelFeature, partModel(host));
    }
  }
  // One entry a host, the empty one and the three parts; a part pushed out by
  // two newcomers of its place between its visits takes one more.
  EXPECT_GE(table.TextsCount(), std::size_t{kHosts + 4});
  // The bounds allow 3004 to 3103 entries. One entry for each Port node on top of the hosts would
  // make at least 6000.
  EXPECT_LT(table.TextsCount(), std::size_t{kHosts + 4 + 100});
}

TEST_F(HarvestTest, EmptyComponentDiagramIsClosedAndLeavesNoChildren) {
  // The project states numComponents itself, so that the harvest opens a diagram that turns out to
  // hold no nodes.
  Harvest(R"({"nodes": [{"name": "Rack", "numComponents": 1, "components": {"nodes": []}}]})");

  ASSERT_EQ(run_.Components.RecordCount(), 1);
  EXPECT_EQ(run_.Components[1].ChildCount(), 0);
  EXPECT_EQ(Calls().back(), "Gralto.Diagram.Close()");
  // Finding Rack shows that the top-level diagram is active again after the close.
  EXPECT_EQ(FirstNodeOfTheActiveDiagram(), "Rack");
  EXPECT_EQ(run_.NestingDepth, 0);
}

TEST_F(HarvestTest, EmptyTopLevelDiagramGivesNoRecords) {
  Harvest(R"({"nodes": []})");
  EXPECT_EQ(run_.Components.RecordCount(), 0);
  EXPECT_TRUE(host_.statuses.empty());
}

TEST_F(HarvestTest, StopEndsTheRunBeforeTheNodesRecords) {
  // Stop is pressed during the event pass before the second card.
  host_.onEvents = [this](int pass) {
    // Passes count from 1 and come once before each node: Router, Card-1, then Card-2.
    if (pass == 3) host_.SetRunning(false);
  };

  EXPECT_THROW(Harvest(R"({"nodes": [{"name": "Router",
    "components": {"nodes": [{"name": "Card-1"}, {"name": "Card-2"}]}}]})"),
               StopRequested);
  EXPECT_THAT(Names(), ElementsAre("Router", "Card-1"));
  // The second card had been fetched when Stop was seen, but none of its values was read, and the
  // open component diagram is not closed on the way out.
  EXPECT_EQ(Calls().back(), "Gralto.Nodes.(default) get(int32& 1)");
}

// The value is raw JSON: a quoted one reaches the harvest as text, a bare 5, 2.5 or true as a
// number or a boolean.
struct QuantityCase {
  const char* value;  // the Quantity as the project file gives it; nullptr: not listed
  int records;
  // GoogleTest finds this through argument-dependent lookup and uses it to describe a case;
  // otherwise it would print the bytes of the struct.
  friend void PrintTo(const QuantityCase& c, std::ostream* out) {
    *out << (c.value ? c.value : "(not listed)") << " -> " << c.records << " records";
  }
};

class QuantityTest : public HarvestTest, public ::testing::WithParamInterface<QuantityCase> {};

TEST_P(QuantityTest, GivesOneRecordPerUnit) {
  const char* value = GetParam().value;
  // For nullptr the values object stays empty, so the node has no Quantity at all.
  Harvest(std::string(R"({"nodes": [{"name": "Hub", "values": {)") +
          (value ? std::string(R"("Quantity": )") + value : std::string()) + "}}]}");
  EXPECT_EQ(run_.Components.RecordCount(), GetParam().records);
}

// Halves round to even, so 2.5 gives 2 and 3.5 gives 4. Results below 1, and texts that are not
// plain numbers such as 1,000, give one record. The \t stands in a raw string, so it is the JSON
// escape for a tab. 32767 is the largest quantity that fits 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Quantities, QuantityTest,
    ::testing::Values(QuantityCase{R"("3")", 3}, QuantityCase{R"("0")", 1},
                      QuantityCase{R"("-2")", 1}, QuantityCase{R"("")", 1},
                      QuantityCase{R"("many")", 1}, QuantityCase{R"("2.5")", 2},
                      QuantityCase{R"("3.5")", 4}, QuantityCase{R"(" \t4 ")", 4},
                      QuantityCase{R"("1e1")", 10}, QuantityCase{R"("1,000")", 1},
                      QuantityCase{R"("-0.5")", 1}, QuantityCase{nullptr, 1}, QuantityCase{"5", 5},
                      QuantityCase{"2.5", 2}, QuantityCase{"true", 1},
                      QuantityCase{R"("32767")", 32767}));

// The title becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores; the message need only be a part of the error's text.
struct FailureCase {
  const char* title;
  const char* diagram;  // the top-level diagram (JSON)
  const char* message;
};

class HarvestFailureTest : public HarvestTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HarvestFailureTest, NamesTheNodeAndTheValue) {
  try {
    Harvest(GetParam().diagram);
    // Reached only when Harvest returns; without it, a harvest that wrongly succeeds would pass
    // the test.
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), HasSubstr(GetParam().message));
  }
}

// The 16-bit range is checked before small quantities are raised to one record: -40000 fails here,
// while -2 above gives one. The last case states two components but lists none, so the harvest
// calls open and the application itself refuses.
INSTANTIATE_TEST_SUITE_P(
    Failures, HarvestFailureTest,
    ::testing::Values(
        FailureCase{"QuantityOver16Bits",
                    R"({"nodes": [{"name": "Hub"},
                                  {"name": "Switch-9", "values": {"Quantity": "32768"}}]})",
                    "Overflow: the quantity \"32768\" of node 2 of the top-level diagram "
                    "(\"Switch-9\") does not fit a 16-bit integer"},
        FailureCase{"HugeQuantity",
                    R"({"nodes": [{"name": "Hub", "values": {"Quantity": "1e9"}}]})",
                    "the quantity \"1e9\" of node 1"},
        FailureCase{"NegativeQuantityOutOfRange",
                    R"({"nodes": [{"name": "Hub", "values": {"Quantity": "-40000"}}]})",
                    "the quantity \"-40000\""},
        FailureCase{"NullField",
                    R"({"nodes": [{"name": "Router", "components": {"nodes": [
                         {"name": "Card", "values": {"Vendor": null}}]}}]})",
                    "the field \"Vendor\" of node 1 of the components of record 1 \"Router\" is a "
                    "null value"},
        FailureCase{"NumComponentsWord",
                    R"({"nodes": [{"name": "Router", "numComponents": "several"}]})",
                    "NumComponents of node 1 of the top-level diagram is \"several\""},
        FailureCase{"OpenWithoutComponents",
                    R"({"nodes": [{"name": "Router", "numComponents": 2}]})",
                    "Gralto.Node 'open': the node \"Router\" has no components"}),
    [](const auto& instance) { return std::string(instance.param.title); });

// A call that the application fails ends the harvest with the application's
// message as it stands, at the first call of each member the harvest makes.
class ApplicationErrorTest : public HarvestTest,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(ApplicationErrorTest, EndsTheHarvestWithTheApplicationsMessage) {
  // Must be set before Harvest, since OpenNetwork is already the first call of the run.
  application_.log->FailAtMember(GetParam(), "the application refused");
  try {
    // The nested card is needed for the open and Close cases, as a node without components is
    // never opened.
    Harvest(R"({"nodes": [{"name": "Router", "components": {"nodes": [{"name": "Card"}]}}]})");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "the application refused");
  }
  // The failing call is recorded too and must be the last one: the harvest makes no further call
  // to tidy up. The dot ties the match to the start of the member's name.
  EXPECT_THAT(Calls().back(), HasSubstr(std::string(".") + GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Members, ApplicationErrorTest,
                         ::testing::Values("OpenNetwork", "ShowInspector", "Count", "GetValue",
                                           "NumComponents", "open", "Close"),
                         [](const auto& instance) { return std::string(instance.param); });

// A chain of `levels` diagrams: each holds one node whose components are the
// next diagram. The top-level node is "Top", every other one "Level".
std::string Chain(int levels) {
  std::string text;
  // A middle level takes 46 characters: 27 for the node, 16 for the components key and 3 for the
  // closing brackets. So 48 a level avoids regrowth.
  text.reserve(static_cast<std::size_t>(levels) * 48);
  for (int level = 0; level < levels; ++level) {
    text += level == 0 ? R"({"nodes": [{"name": "Top")" : R"({"nodes": [{"name": "Level")";
    // The innermost node gets no components key, which ends the chain.
    if (level + 1 < levels) text += R"(, "components": )";
  }
  for (int level = 0; level < levels; ++level) text += "}]}";
  return text;
}

TEST_F(HarvestTest, NestingAsDeepAsTheDepthCountAllowsCompletes) {
  // The log would otherwise keep a string for every call made on 32767 nodes.
  application_.log->recording = false;
  // The depth starts at 1 and rises with each of the 32766 opens, reaching 32767, the largest
  // 16-bit value.
  Harvest(Chain(32767));
  EXPECT_EQ(run_.Components.RecordCount(), 32767);
  // Every diagram holds one node of one record, so the parent of record n is record n - 1.
  EXPECT_EQ(run_.Components[32767].Parent, 32766);
  EXPECT_EQ(run_.NestingDepth, 0);
  EXPECT_EQ(FirstNodeOfTheActiveDiagram(), "Top");
}

TEST_F(HarvestTest, OneLevelDeeperFailsWithAnOverflow) {
  application_.log->recording = false;
  try {
    // The node at level 32767 is record 32767, named in the message as node 1 under record 32766.
    // Opening its components would make the depth 32768.
    Harvest(Chain(32768));
    FAIL() << "no error";
  } catch (const OverflowError& e) {
    EXPECT_THAT(e.what(), HasSubstr("the nesting depth after opening the components of node 1 of "
                                    "the components of record 32766"));
    EXPECT_THAT(e.what(), HasSubstr("is 32768, which does not fit a 16-bit integer"));
  }
}

// A plain TEST, because the fixture's application_ member would provide the application that must
// be absent here.
TEST(OpenProjectTest, MissingApplicationIsNamedWithItsProgId) {
#ifdef CRG_COM_AUTOMATION
  // COM must be initialized on this thread before an object can be requested; otherwise the call
  // would fail for that reason, with a different message.
  automation::ComApartment apartment;
#endif
  RunState run;
  try {
    OpenProject(run);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(),
                 "Cannot start the diagramming application: Cannot create the automation object "
                 "\"Gralto.Application\": no application is registered under this name on this "
                 "machine");
  }
}

}  // namespace
}  // namespace crg
