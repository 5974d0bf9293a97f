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
  EXPECT_EQ(router, 1);
  EXPECT_EQ(table.RecordCount(), 1001);
  EXPECT_EQ(table[1].Name, "Router");
  EXPECT_EQ(table[1].ChildCount(), 1000);
  EXPECT_EQ(table.Children(1).front(), 2);
  EXPECT_EQ(table.Children(1).back(), 1001);
}

TEST(ComponentTableTest, ARecordStaysInPlaceWhileTheTableGrows) {
  ComponentTable table;
  ComponentRecord& first = table[table.AppendRecord()];
  first.Vendor = "V";
  for (int i = 0; i < 20000; ++i) table.AppendRecord();
  EXPECT_EQ(&table[1], &first);
  EXPECT_EQ(table[1].Vendor, "V");
  EXPECT_EQ(table.RecordCount(), 20001);
}

TEST(SharedTextTest, CopiesShareOneTextAndEqualTextsCompareEqual) {
  const SharedText vendor(std::string(1000, 'v'));
  const SharedText copy = vendor;
  EXPECT_TRUE(copy.SharesWith(vendor));
  EXPECT_EQ(copy.view().data(), vendor.view().data());
  const SharedText equal(std::string(1000, 'v'));
  EXPECT_FALSE(equal.SharesWith(vendor));
  EXPECT_EQ(equal, vendor);
  EXPECT_FALSE(SharedText("a") == SharedText("b"));
  SharedText moved = std::move(SharedText(copy));
  EXPECT_TRUE(moved.SharesWith(vendor));
  EXPECT_TRUE(SharedText().empty());
  EXPECT_EQ(SharedText(""), "");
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
  EXPECT_EQ(record.Level, 0);
}

TEST(ComponentTableTest, RecordAppendedFromAnotherSharesItsTextsAndIsInNoList) {
  ComponentTable table;
  const RecordIndex shelf = table.AppendRecord();
  const RecordIndex rack = table.AppendRecord();
  const RecordIndex other = table.AppendRecord();
  table.AddChild(shelf, rack);
  table.AddChild(shelf, other);
  const RecordIndex card = table.AppendRecord();
  table.AddChild(rack, card);
  table[rack].Name = "Rack";
  table[rack].Vendor = std::string(100, 'v');
  table[rack].Parent = shelf;

  // The rack has children and a next sibling; its copy takes neither.
  const RecordIndex copy = table.AppendRecord(table[rack]);
  EXPECT_EQ(copy, table.RecordCount());
  EXPECT_EQ(table[copy].Name, "Rack");
  EXPECT_TRUE(table[copy].Vendor.SharesWith(table[rack].Vendor));
  EXPECT_EQ(table[copy].Parent, shelf);
  EXPECT_EQ(table[copy].ChildCount(), 0);
  EXPECT_TRUE(table.Children(copy).empty());
  const RecordIndex site = table.AppendRecord();
  table.AddChild(site, copy);
  EXPECT_THAT(table.Children(site), ElementsAre(copy));
  EXPECT_THAT(table.Children(rack), ElementsAre(card));
}

}  // namespace
}  // namespace crg
