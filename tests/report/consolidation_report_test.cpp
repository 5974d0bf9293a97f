// The consolidation passes end to end, as the report shows their result.
#include <gtest/gtest.h>

#include <string>

#include "report/configuration_merging.h"
#include "report/level_indentation.h"
#include "report/name_normalization.h"
#include "report/report_file.h"
#include "support/test_support.h"
#include "table_builder.h"

namespace crg {
namespace {

using testing::kCommaHeader;
using testing::kTabHeader;

using testing::BuildTable;

// The table is taken by value, so the passes work on a copy and a test can format one table with
// several separators. Names have to be cut before the merge, which compares them: Router-1 and
// Router-2 are equal only as Router.
std::string ConsolidatedReport(ComponentTable table, std::string_view separator) {
  NormalizeNames(table);
  MergeIdenticalConfigurations(table);
  IndentByLevel(table);
  return FormatReport(table, separator);
}

TEST(ConsolidatedReportTest, NumberedCopiesOfRoutersAndHubsShowOnce) {
  // The second value of a row is the number of its parent record, counted from 1. Routers 1 and 4
  // merge first, which raises each kept card's total from 1 to 2. Cards 2 and 3 then merge under
  // the kept router: configuration quantity 2, total 2 + 2 = 4.
  const ComponentTable table = BuildTable({{"Router-1"},
                                           {"Card-1", 1},
                                           {"Card-2", 1},
                                           {"Router-2"},
                                           {"Card-1", 4},
                                           {"Card-2 ", 4},
                                           {"Hub-1"},
                                           {"Hub-2"},
                                           {"Hub-3"}});
  EXPECT_EQ(ConsolidatedReport(table, ","), kCommaHeader +
                                                "\r\n"
                                                "   Router,M,V,MF,,2\r\n"
                                                "      Card,M,V,MF,2,4\r\n"
                                                "\r\n"
                                                "   Hub,M,V,MF,,3\r\n");
  // The empty configuration quantity of a top-level record leaves two separators in a row, hence
  // four spaces before its total.
  EXPECT_EQ(ConsolidatedReport(table, "  "), kTabHeader +
                                                 "\r\n"
                                                 "   Router  M  V  MF    2\r\n"
                                                 "      Card  M  V  MF  2  4\r\n"
                                                 "\r\n"
                                                 "   Hub  M  V  MF    3\r\n");
}

TEST(ConsolidatedReportTest, ShelvesOfCardsOfPortsCountAcrossTheNetwork) {
  // Shelves 1 and 6 merge, then cards 2 and 4 below the kept shelf, so one port per card still
  // counts 4 in total. Shelf 11 has one card instead of two and that card has no port, so it stays
  // a tree of its own.
  const ComponentTable table = BuildTable({{"Shelf-1"},
                                           {"Card-1", 1},
                                           {"Port-1", 2},
                                           {"Card-2", 1},
                                           {"Port-1", 4},
                                           {"Shelf-2"},
                                           {"Card-1", 6},
                                           {"Port-1", 7},
                                           {"Card-2", 6},
                                           {"Port-1", 9},
                                           {"Shelf-3"},
                                           {"Card-1", 11}});
  EXPECT_EQ(ConsolidatedReport(table, ","), kCommaHeader +
                                                "\r\n"
                                                "   Shelf,M,V,MF,,2\r\n"
                                                "      Card,M,V,MF,2,4\r\n"
                                                "         Port,M,V,MF,1,4\r\n"
                                                "\r\n"
                                                "   Shelf,M,V,MF,,1\r\n"
                                                "      Card,M,V,MF,1,1\r\n");
}

// Without records there is no tree, so not even the empty line that precedes one is written.
TEST(ConsolidatedReportTest, EmptyTableGivesTheHeaderAlone) {
  EXPECT_EQ(ConsolidatedReport(ComponentTable{}, ","), kCommaHeader);
}

}  // namespace
}  // namespace crg
