/*
 * Checks how a component table hands out records, links them into child lists and shares their
 * texts. Record indexes start at 1 and follow the order of appending, so the tests can state
 * indexes as plain numbers. Children are linked by a separate step after a record is appended, or
 * in the same step when copies are appended under a parent. The tests hold references and indexes
 * while the table grows, since both must stay good.
 */
#include "table/component_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace crg {
namespace {

using ::testing::ElementsAre;

TEST(ComponentTableTest, AppendingKeepsEarlierRecordsAndTheirChildren) {
  ComponentTable table;
  EXPECT_EQ(table.RecordCount(), 0);
  const RecordIndex router = table.AppendRecord();
  table.SetTexts(router, {"Router", "", "", ""});
  for (int i = 0; i < 1000; ++i) {  // enough to move the storage several times
    const RecordIndex card = table.AppendRecord();
    table[card].Parent = router;
    table.AddChild(router, card);
  }
  EXPECT_EQ(router, 1);
  EXPECT_EQ(table.RecordCount(), 1001);
  EXPECT_EQ(table.Texts(1).Name, "Router");
  EXPECT_EQ(table[1].ChildCount(), 1000);
  // The router is record 1, so its 1000 cards are records 2 to 1001, listed in the order they were
  // added.
  EXPECT_EQ(table.Children(1).front(), 2);
  EXPECT_EQ(table.Children(1).back(), 1001);
}

TEST(ComponentTableTest, ARecordStaysInPlaceWhileTheTableGrows) {
  ComponentTable table;
  ComponentRecord& first = table[table.AppendRecord()];
  table.SetTexts(1, {"", "", "V", ""});
  for (int i = 0; i < 20000; ++i) table.AppendRecord();
  // The reference was taken before 20000 further appends; the same address shows that growing did
  // not move the record.
  EXPECT_EQ(&table[1], &first);
  EXPECT_EQ(table.Texts(1).Vendor, "V");
  EXPECT_EQ(table.RecordCount(), 20001);
}

TEST(SharedTextTest, CopiesShareOneTextAndEqualTextsCompareEqual) {
  const SharedText vendor(std::string(1000, 'v'));
  const SharedText copy = vendor;
  EXPECT_TRUE(copy.SharesWith(vendor));
  EXPECT_EQ(copy.view().data(), vendor.view().data());
  // Built from a string of its own, so it is equal by content while sharing nothing.
  const SharedText equal(std::string(1000, 'v'));
  EXPECT_FALSE(equal.SharesWith(vendor));
  EXPECT_EQ(equal, vendor);
  EXPECT_FALSE(SharedText("a") == SharedText("b"));
  // The move takes from a temporary copy, which leaves copy itself intact.
  SharedText moved = std::move(SharedText(copy));
  EXPECT_TRUE(moved.SharesWith(vendor));
  EXPECT_TRUE(SharedText().empty());
  EXPECT_EQ(SharedText(""), "");
}

TEST(ComponentTableTest, NewRecordHasTheInitialValues) {
  ComponentTable table;
  const ComponentRecord& record = table[table.AppendRecord()];
  EXPECT_EQ(table.Texts(1).Name, "");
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
  table.SetTexts(rack, {"Rack", "", std::string(100, 'v'), ""});
  table[rack].Parent = shelf;

  // The rack has children and a next sibling; its copy takes neither.
  const RecordIndex copy = table.AppendRecord(table[rack]);
  // Indexes count from 1, so the newest record's index equals the record count, here 5.
  EXPECT_EQ(copy, table.RecordCount());
  EXPECT_EQ(table.Texts(copy).Name, "Rack");
  EXPECT_TRUE(table.Texts(copy).Vendor.SharesWith(table.Texts(rack).Vendor));
  EXPECT_EQ(table[copy].Parent, shelf);
  EXPECT_EQ(table[copy].ChildCount(), 0);
  EXPECT_TRUE(table.Children(copy).empty());
  const RecordIndex site = table.AppendRecord();
  // Had the copy kept the rack's link to its next sibling, other would show up in the site's list
  // too.
  table.AddChild(site, copy);
  EXPECT_THAT(table.Children(site), ElementsAre(copy));
  EXPECT_THAT(table.Children(rack), ElementsAre(card));
}

// The copies of a node: one texts for all, listed after the children the
// parent has already, across the end of a chunk; top-level copies are in no
// list.
TEST(ComponentTableTest, CopiesShareTheirTextsAndFollowOneAnotherInTheParentsList) {
  ComponentTable table;
  const RecordIndex rack = table.AppendCopies(table.AddTexts({"Rack", "", "", ""}), kNoRecord, 2);
  // AppendCopies returns the index of the last copy: two copies in an empty table are records 1
  // and 2.
  EXPECT_EQ(rack, 2);
  EXPECT_EQ(table[1].Texts, table[2].Texts);
  const RecordIndex shelf = table.AppendRecord();
  table.AddChild(rack, shelf);
  for (int i = 0; i < 4090; ++i) table.AppendRecord();  // the first chunk ends ahead
  const TextsIndex card = table.AddTexts({"Card", "M", "V", "MF"});
  // 2 racks, 1 shelf and 4090 fillers make 4093 records, so the ten copies become 4094 to 4103.
  const RecordIndex last = table.AppendCopies(card, rack, 10);
  EXPECT_EQ(last, 4093 + 10);
  EXPECT_EQ(table[rack].ChildCount(), 11);
  std::vector<RecordIndex> expected{shelf};
  for (RecordIndex copy = 4094; copy <= last; ++copy) {
    expected.push_back(copy);
    EXPECT_EQ(table[copy].Parent, rack);
    EXPECT_EQ(table.Texts(copy).Vendor, "V");
    EXPECT_EQ(table[copy].ChildCount(), 0);
  }
  EXPECT_THAT(table.Children(rack), ::testing::ElementsAreArray(expected));
  EXPECT_TRUE(table.Children(1).empty());
  // A child given to the last copy must go into that copy's own list and leave the rack's list as
  // it was.
  const RecordIndex port = table.AppendCopies(card, last, 1);
  EXPECT_THAT(table.Children(last), ElementsAre(port));
  EXPECT_THAT(table.Children(rack), ::testing::ElementsAreArray(expected));
}

}  // namespace
}  // namespace crg
