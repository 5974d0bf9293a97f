/*
 * Checks that a ComponentTable numbers its records from 1 in the order they are appended, keeps
 * earlier records and their child lists intact while it grows, and gives a new record known
 * starting values.
 */
#include "table/component_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace crg {
namespace {

using ::testing::ElementsAre;

TEST(ComponentTableTest, AppendingKeepsEarlierRecordsAndTheirChildren) {
  ComponentTable table;
  EXPECT_EQ(table.RecordCount(), 0);
  const RecordIndex router = table.AppendRecord();
  table[router].Name = "Router";
  for (int i = 0; i < 1000; ++i) {  // enough to move the storage several times
    const RecordIndex card = table.AppendRecord();
    table[card].Parent = router;
    table.AddChild(router, card);
  }
  // The router takes index 1, so the 1000 cards take 2 to 1001, which are the first and last
  // children below.
  EXPECT_EQ(router, 1);
  EXPECT_EQ(table.RecordCount(), 1001);
  EXPECT_EQ(table[1].Name, "Router");
  EXPECT_EQ(table[1].ChildCount(), 1000);
  EXPECT_EQ(table[1].Children.front(), 2);
  EXPECT_EQ(table[1].Children.back(), 1001);
}

TEST(ComponentTableTest, NewRecordHasTheInitialValues) {
  ComponentTable table;
  const ComponentRecord& record = table[table.AppendRecord()];
  EXPECT_EQ(record.Name, "");
  EXPECT_EQ(record.Parent, kNoRecord);
  EXPECT_EQ(record.ChildCount(), 0);
  EXPECT_EQ(record.ConfigurationQuantity, 1);
  EXPECT_EQ(record.TotalQuantity, 1);
  EXPECT_FALSE(record.Merged);
}

}  // namespace
}  // namespace crg
