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

#include "table/shared_text.h"

namespace crg {

using RecordIndex = std::int32_t;
inline constexpr RecordIndex kNoRecord = -1;

// The texts are shared: the copies of one node hold each of its texts once.
struct ComponentRecord {
  SharedText Name;
  SharedText Manufacturer;
  SharedText Vendor;
  SharedText ModelFeature;
  RecordIndex Parent = kNoRecord;
  // Records harvested under this one, in harvest order. The number of children
  // is ChildCount(); it cannot drift from the list because it is the list's size.
  std::vector<RecordIndex> Children;
  // How many identical siblings this record stands for, itself included.
  std::int16_t ConfigurationQuantity = 1;
  // How many of this item the whole network holds at this place of the tree.
  std::int16_t TotalQuantity = 1;
  bool Merged = false;
  // The nesting depth that the report indents Name by, three spaces a level
  // (1 for the top level); 0 until level indentation has placed the record.
  std::int32_t Level = 0;

  std::int32_t ChildCount() const { return static_cast<std::int32_t>(Children.size()); }
};

class ComponentTable {
 public:
  // Number of records, which is also the index of the last one.
  RecordIndex RecordCount() const { return count_; }

  // Appends a record with the initial values and returns its index (the new
  // RecordCount). Earlier records, their Children included, stay unchanged.
  // Fails with an OverflowError once the 32-bit index would overflow.
  RecordIndex AppendRecord();

  // Records `child` as the last child of `parent` (which must not be kNoRecord).
  void AddChild(RecordIndex parent, RecordIndex child);

  // 1-based access; the index must lie in 1..RecordCount(). A reference stays
  // valid while records are appended.
  ComponentRecord& operator[](RecordIndex index) {
    const std::size_t slot = Slot(index);
    return chunks_[slot / kChunk][slot % kChunk];
  }
  const ComponentRecord& operator[](RecordIndex index) const {
    const std::size_t slot = Slot(index);
    return chunks_[slot / kChunk][slot % kChunk];
  }

 private:
  // The records lie in chunks of a fixed size, so that the table grows without
  // moving them: no moment holds the records twice, as a growing array would.
  static constexpr std::size_t kChunk = 4096;

  std::size_t Slot(RecordIndex index) const;
  std::vector<std::vector<ComponentRecord>> chunks_;
  RecordIndex count_ = 0;
};

}  // namespace crg
