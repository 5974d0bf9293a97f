#include "report/level_indentation.h"

#include <gtest/gtest.h>

#include "base/errors.h"
#include "report/report_file.h"
#include "table_builder.h"

namespace crg {
namespace {

using testing::BuildTable;

TEST(IndentByLevelTest, ThreeSpacesPerLevelForRecordsThatStay) {
  ComponentTable table = BuildTable(
      {{"Router"}, {"Card", 1}, {"Port", 2}, {"Router"}, {"Card", 4}, {"Port", 5}, {"Hub"}});
  for (RecordIndex r : {4, 5, 6}) table[r].Merged = true;
  IndentByLevel(table);
  EXPECT_EQ(table[1].Level, 1);
  EXPECT_EQ(table[2].Level, 2);
  EXPECT_EQ(table[3].Level, 3);
  EXPECT_EQ(table[7].Level, 1);
  // Merged records are not placed, and no name holds its indentation.
  for (RecordIndex r : {4, 5, 6}) EXPECT_EQ(table[r].Level, 0);
  EXPECT_EQ(table.Texts(1).Name, "Router");
  // The report puts the indentation in front of the names.
  EXPECT_EQ(FormatReport(table, ","),
            "Name,Manufacturer,Vendor,Model/Feature,Configuration Quantity,Total Quantity\r\n"
            "\r\n   Router,M,V,MF,,1\r\n      Card,M,V,MF,1,1\r\n         Port,M,V,MF,1,1\r\n"
            "\r\n   Hub,M,V,MF,,1\r\n");
}

// The harvest nests no deeper than 32767 levels; a table made deeper is told.
TEST(IndentByLevelTest, ALevelBeyond32767IsAnOverflow) {
  ComponentTable table;
  RecordIndex parent = kNoRecord;
  for (int depth = 1; depth <= 32768; ++depth) {
    const RecordIndex index = table.AppendCopies(0, parent, 1);
    parent = index;
  }
  try {
    IndentByLevel(table);
    FAIL() << "no overflow";
  } catch (const OverflowError& error) {
    EXPECT_STREQ(error.what(),
                 "Overflow: the level of record 32768 is 32768, which does not fit a 16-bit "
                 "integer (-32768 to 32767)");
  }
  EXPECT_EQ(table[32767].Level, 32767);
}

TEST(IndentByLevelTest, EmptyTableStaysEmpty) {
  ComponentTable table;
  IndentByLevel(table);
  EXPECT_EQ(table.RecordCount(), 0);
}

}  // namespace
}  // namespace crg
