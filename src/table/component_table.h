// The component table: what the harvest reads, every later stage works on in
// place, and the report lists.
//
// One ComponentRecord stands for one unit of a harvested diagram node. The table
// counts from 1; index 0 is never used and -1 (kNoRecord) means "no record", the
// parent of a top-level record. Records are never removed or reordered: a record
// absorbed into an identical configuration stays in place with Merged set.
//
// Invariants every stage relies on:
//  - a record's Parent is kNoRecord or a lower index, so walking by rising index
//    visits every parent before its children;
//  - a record with a parent stands exactly once in that parent's Children;
//  - Merged is only ever set together with the record's whole subtree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace crg {

using RecordIndex = std::int32_t;
inline constexpr RecordIndex kNoRecord = -1;

struct ComponentRecord {
  std::string Name;
  std::string Manufacturer;
  std::string Vendor;
  std::string ModelFeature;
  RecordIndex Parent = kNoRecord;
  // Records harvested under this one, in harvest order. The number of children
  // is ChildCount(); it cannot drift from the list because it is the list's size.
  std::vector<RecordIndex> Children;
  // How many identical siblings this record stands for, itself included.
  std::int16_t ConfigurationQuantity = 1;
  // How many of this item the whole network holds at this place of the tree.
  std::int16_t TotalQuantity = 1;
  bool Merged = false;

  std::int32_t ChildCount() const { return static_cast<std::int32_t>(Children.size()); }
};

class ComponentTable {
 public:
  // Number of records, which is also the index of the last one.
  RecordIndex RecordCount() const { return static_cast<RecordIndex>(records_.size()); }

  // Appends a record with the initial values and returns its index (the new
  // RecordCount). Earlier records, their Children included, stay unchanged.
  // Fails with an OverflowError once the 32-bit index would overflow.
  RecordIndex AppendRecord();

  // Records `child` as the last child of `parent` (which must not be kNoRecord).
  void AddChild(RecordIndex parent, RecordIndex child);

  // 1-based access; the index must lie in 1..RecordCount().
  ComponentRecord& operator[](RecordIndex index) { return records_[Slot(index)]; }
  const ComponentRecord& operator[](RecordIndex index) const { return records_[Slot(index)]; }

  void Reserve(std::size_t records) { records_.reserve(records); }

 private:
  std::size_t Slot(RecordIndex index) const;
  std::vector<ComponentRecord> records_;
};

}  // namespace crg
