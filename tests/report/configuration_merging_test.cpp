#include "report/configuration_merging.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "reference_consolidation.h"
#include "table_builder.h"

namespace crg {
namespace {

using testing::BuildTable;
using testing::Row;

// The records that stay, as index:ConfigurationQuantity/TotalQuantity, and the
// merged ones as index:merged.
std::vector<std::string> Outcome(const ComponentTable& table) {
  std::vector<std::string> outcome;
  for (RecordIndex r = 1; r <= table.RecordCount(); ++r) {
    outcome.push_back(std::to_string(r) + ":" +
                      (table[r].Merged ? std::string("merged")
                                       : std::to_string(table[r].ConfigurationQuantity) + "/" +
                                             std::to_string(table[r].TotalQuantity)));
  }
  return outcome;
}

std::vector<std::string> MergedOutcome(std::vector<Row> rows) {
  ComponentTable table = BuildTable(rows);
  MergeIdenticalConfigurations(table);
  return Outcome(table);
}

TEST(MergeIdenticalConfigurationsTest, IdenticalRoutersAndHubsFoldIntoTheFirst) {
  EXPECT_EQ(MergedOutcome({{"Router"},
                           {"Card", 1},
                           {"Card", 1},
                           {"Router"},
                           {"Card", 4},
                           {"Card", 4},
                           {"Hub"},
                           {"Hub"},
                           {"Hub"}}),
            (std::vector<std::string>{"1:2/2", "2:2/4", "3:merged", "4:merged", "5:merged",
                                      "6:merged", "7:3/3", "8:merged", "9:merged"}));
}

TEST(MergeIdenticalConfigurationsTest, DifferentChildCountsKeepRecordsApart) {
  EXPECT_EQ(MergedOutcome({{"Chassis"}, {"Chassis"}, {"Card", 2}}),
            (std::vector<std::string>{"1:1/1", "2:1/1", "3:1/1"}));
}

TEST(MergeIdenticalConfigurationsTest, TotalsMultiplyDownTheKeptSubtree) {
  EXPECT_EQ(MergedOutcome({{"Shelf"},
                           {"Card", 1},
                           {"Port", 2},
                           {"Card", 1},
                           {"Port", 4},
                           {"Shelf"},
                           {"Card", 6},
                           {"Port", 7},
                           {"Card", 6},
                           {"Port", 9},
                           {"Shelf"},
                           {"Card", 11}}),
            (std::vector<std::string>{"1:2/2", "2:2/4", "3:1/4", "4:merged", "5:merged", "6:merged",
                                      "7:merged", "8:merged", "9:merged", "10:merged", "11:1/1",
                                      "12:1/1"}));
}

TEST(MergeIdenticalConfigurationsTest, OnlyIdenticalSiblingsMerge) {
  // Children named differently; equal subtrees under different parents; names
  // that differ in letter case only.
  EXPECT_EQ(MergedOutcome({{"Rack"}, {"Fan", 1}, {"Rack"}, {"Psu", 3}}),
            (std::vector<std::string>{"1:1/1", "2:1/1", "3:1/1", "4:1/1"}));
  EXPECT_EQ(MergedOutcome({{"Site"}, {"Hub", 1}, {"Building", 1}, {"Hub", 3}}),
            (std::vector<std::string>{"1:1/1", "2:1/1", "3:1/1", "4:1/1"}));
  EXPECT_EQ(MergedOutcome({{"Card"}, {"card"}, {"CARD"}}),
            (std::vector<std::string>{"1:1/1", "2:1/1", "3:1/1"}));
}

TEST(MergeIdenticalConfigurationsTest, DevicesOfOneNameButAnotherMakeOrModelStayApart) {
  // Switch Acme S-100 and Switch Other Z-900 are two items of the bill of
  // materials; a third Acme S-100 still folds into the first.
  EXPECT_EQ(MergedOutcome({{"Switch", kNoRecord, "Acme", "", "S-100"},
                           {"Switch", kNoRecord, "Other", "", "Z-900"},
                           {"Switch", kNoRecord, "Acme", "", "S-100"}}),
            (std::vector<std::string>{"1:2/2", "2:1/1", "3:merged"}));
  // Each of the four texts alone keeps two records apart.
  for (int field = 0; field < 4; ++field) {
    Row other{"Card"};
    (field == 0   ? other.name
     : field == 1 ? other.manufacturer
     : field == 2 ? other.vendor
                  : other.modelFeature) += "'";
    EXPECT_EQ(MergedOutcome({{"Card"}, other}), (std::vector<std::string>{"1:1/1", "2:1/1"}))
        << "field " << field;
  }
}

TEST(MergeIdenticalConfigurationsTest, ChildrenOfAnotherModelKeepTheirParentsApart) {
  // Two racks whose cards differ in model only are two configurations; a third
  // rack like the first merges into it, and its card with the first's card.
  EXPECT_EQ(MergedOutcome({{"Rack"},
                           {"Card", 1, "M", "V", "C-1"},
                           {"Rack"},
                           {"Card", 3, "M", "V", "C-2"},
                           {"Rack"},
                           {"Card", 5, "M", "V", "C-1"}}),
            (std::vector<std::string>{"1:2/2", "2:1/2", "3:1/1", "4:1/1", "5:merged", "6:merged"}));
  // Within one rack, the cards pair up by model whatever their order.
  EXPECT_EQ(
      MergedOutcome({{"Rack"},
                     {"Card", 1, "M", "V", "C-1"},
                     {"Card", 1, "M", "V", "C-2"},
                     {"Rack"},
                     {"Card", 4, "M", "V", "C-2"},
                     {"Card", 4, "M", "V", "C-1"}}),
      (std::vector<std::string>{"1:2/2", "2:1/2", "3:1/2", "4:merged", "5:merged", "6:merged"}));
}

TEST(MergeIdenticalConfigurationsTest, ChildrenInAnotherOrderStillMatchTheirPartners) {
  // Rack 1 holds Card(Port, Port) and Fan; rack 4 holds Fan and Card(Port, Port).
  EXPECT_EQ(MergedOutcome({{"Rack"},
                           {"Card", 1},
                           {"Fan", 1},
                           {"Rack"},
                           {"Fan", 4},
                           {"Card", 4},
                           {"Port", 2},
                           {"Port", 2},
                           {"Port", 6},
                           {"Port", 6}}),
            (std::vector<std::string>{"1:2/2", "2:1/2", "3:1/2", "4:merged", "5:merged", "6:merged",
                                      "7:2/4", "8:merged", "9:merged", "10:merged"}));
}

std::vector<Row> IdenticalLeaves(int count) { return std::vector<Row>(count, Row{"Port"}); }

TEST(MergeIdenticalConfigurationsTest, CountsUpTo32767IdenticalSiblings) {
  ComponentTable table = BuildTable(IdenticalLeaves(32767));
  MergeIdenticalConfigurations(table);
  EXPECT_EQ(table[1].ConfigurationQuantity, 32767);
  EXPECT_EQ(table[1].TotalQuantity, 32767);
  EXPECT_TRUE(table[32767].Merged);
}

TEST(MergeIdenticalConfigurationsTest, The32768thIdenticalSiblingOverflowsTheCount) {
  ComponentTable table = BuildTable(IdenticalLeaves(32768));
  try {
    MergeIdenticalConfigurations(table);
    FAIL() << "no overflow";
  } catch (const OverflowError& error) {
    EXPECT_STREQ(error.what(),
                 "Overflow: the configuration quantity of record 1 \"Port\" is 32768, which does "
                 "not fit a 16-bit integer (-32768 to 32767)");
  }
}

std::string OverflowMessage(void (*merge)(ComponentTable&), ComponentTable table) {
  try {
    merge(table);
  } catch (const OverflowError& error) {
    return error.what();
  }
  return "no overflow";
}

TEST(MergeIdenticalConfigurationsTest, TotalOverflowIsFoundWhereAddingOneByOneMeetsIt) {
  // 182 racks of 181 cards: each kept card counts 182, and folding its 180
  // siblings into it reaches 182 * 181 = 32942 with the last one.
  std::vector<Row> rows;
  for (int rack = 0; rack < 182; ++rack) {
    const RecordIndex rackIndex = static_cast<RecordIndex>(rows.size()) + 1;
    rows.push_back({"Rack"});
    for (int card = 0; card < 181; ++card) rows.push_back({"Card", rackIndex});
  }
  const ComponentTable table = BuildTable(rows);
  const std::string expected =
      "Overflow: the total quantity of record 2 \"Card\" is 32942, which does not fit a 16-bit "
      "integer (-32768 to 32767)";
  EXPECT_EQ(OverflowMessage([](ComponentTable& t) { MergeIdenticalConfigurations(t); }, table),
            expected);
  EXPECT_EQ(OverflowMessage(reference::MergeIdenticalConfigurations, table), expected);
}

// Counts the stop checks of a whole merge of `rows`, then merges them again
// with a stop at the last of those checks; returns the table as it was left.
ComponentTable StoppedAtTheLastCheck(const std::vector<Row>& rows, int& checks) {
  struct Stopped {};
  ComponentTable counted = BuildTable(rows);
  checks = 0;
  try {
    MergeIdenticalConfigurations(counted, [&] { ++checks; });
  } catch (const OverflowError&) {
  }
  ComponentTable stopped = BuildTable(rows);
  int calls = 0;
  EXPECT_THROW(MergeIdenticalConfigurations(stopped,
                                            [&] {
                                              if (++calls == checks) throw Stopped{};
                                            }),
               Stopped);
  return stopped;
}

// 10000 identical top-level records: one of them absorbs all the others at
// once; every pass over them is interrupted by the stop checks.
TEST(MergeIdenticalConfigurationsTest, StopChecksComeEveryFewThousandRecordsOfEachPass) {
  int checks = 0;
  const ComponentTable stopped = StoppedAtTheLastCheck(std::vector<Row>(10000, Row{"Hub"}), checks);
  // Identifying, folding and writing back the merge.
  EXPECT_GE(checks, 3 * (10000 / 4096));

  ComponentTable table = BuildTable(std::vector<Row>(10000, Row{"Hub"}));
  MergeIdenticalConfigurations(table);
  EXPECT_EQ(table[1].ConfigurationQuantity, 10000);
}

// 32768 identical top-level records: the count overflows, so that they are
// merged into the first one by one, and that single run of merges is
// interrupted too: the last stop check comes after some were absorbed.
TEST(MergeIdenticalConfigurationsTest, StopChecksComeAlsoWithinOneRunOfMergesOneByOne) {
  int checks = 0;
  const ComponentTable stopped = StoppedAtTheLastCheck(IdenticalLeaves(32768), checks);
  EXPECT_TRUE(stopped[2].Merged);
  EXPECT_FALSE(stopped[32768].Merged);
}

// A negative total (the harvest makes none; a table built otherwise may hold
// one) is merged one by one, so that a sum on the way that passes the limit is
// told even where the last one fits, and sums that fit come out as one by one.
TEST(MergeIdenticalConfigurationsTest, NegativeTotalsAreAddedOneByOne) {
  struct Case {
    std::vector<std::int16_t> totals;  // of identical top-level records
    std::vector<std::string> outcome;  // or the message
  };
  const Case cases[] = {
      {{5, -2, 1}, {"1:3/4", "2:merged", "3:merged"}},
      {{-7, 3}, {"1:2/-4", "2:merged"}},
      {{32767, 1, -1},
       {"Overflow: the total quantity of record 1 \"Port\" is 32768, which does not fit a "
        "16-bit integer (-32768 to 32767)"}},
  };
  for (const Case& c : cases) {
    ComponentTable table = BuildTable(IdenticalLeaves(static_cast<int>(c.totals.size())));
    for (std::size_t i = 0; i < c.totals.size(); ++i) {
      table[static_cast<RecordIndex>(i) + 1].TotalQuantity = c.totals[i];
    }
    ComponentTable reference = table;
    const auto merged = [](void (*merge)(ComponentTable&), ComponentTable& merging) {
      try {
        merge(merging);
      } catch (const OverflowError& error) {
        return std::vector<std::string>{error.what()};
      }
      return Outcome(merging);
    };
    EXPECT_EQ(merged([](ComponentTable& t) { MergeIdenticalConfigurations(t); }, table), c.outcome)
        << c.totals.front();
    EXPECT_EQ(merged(reference::MergeIdenticalConfigurations, reference), c.outcome);
    // Where a sum overflows, the table is left as far as the merges got.
    EXPECT_EQ(Outcome(table), Outcome(reference)) << c.totals.front();
  }
}

TEST(MergeIdenticalConfigurationsTest, TreesNested32767DeepConsolidate) {
  // Two identical chains Level > Level > ... 32767 deep.
  constexpr RecordIndex kDepth = 32767;
  std::vector<Row> rows;
  for (int chain = 0; chain < 2; ++chain) {
    rows.push_back({"Level"});
    for (RecordIndex depth = 2; depth <= kDepth; ++depth) {
      rows.push_back({"Level", static_cast<RecordIndex>(rows.size())});
    }
  }
  ComponentTable table = BuildTable(rows);
  MergeIdenticalConfigurations(table);
  EXPECT_EQ(table[1].ConfigurationQuantity, 2);
  EXPECT_EQ(table[kDepth].TotalQuantity, 2);
  EXPECT_FALSE(table[kDepth].Merged);
  EXPECT_TRUE(table[kDepth + 1].Merged);
  EXPECT_TRUE(table[2 * kDepth].Merged);
}

}  // namespace
}  // namespace crg
