#include "report/level_indentation.h"

#include <gtest/gtest.h>

#include "table_builder.h"

namespace crg {
namespace {

using testing::BuildTable;

TEST(IndentByLevel, ThreeSpacesPerLevelForRecordsThatStay) {
  ComponentTable table = BuildTable(
      {{"Router"}, {"Card", 1}, {"Port", 2}, {"Router"}, {"Card", 4}, {"Port", 5}, {"Hub"}});
  for (RecordIndex r : {4, 5, 6}) table[r].Merged = true;
  IndentByLevel(table);
  EXPECT_EQ(table[1].Name, "   Router");
  EXPECT_EQ(table[2].Name, "      Card");
  EXPECT_EQ(table[3].Name, "         Port");
  EXPECT_EQ(table[7].Name, "   Hub");
  // Merged records keep their names.
  EXPECT_EQ(table[4].Name, "Router");
  EXPECT_EQ(table[5].Name, "Card");
  EXPECT_EQ(table[6].Name, "Port");
}

TEST(IndentByLevel, EmptyTableStaysEmpty) {
  ComponentTable table;
  IndentByLevel(table);
  EXPECT_EQ(table.RecordCount(), 0);
}

}  // namespace
}  // namespace crg
