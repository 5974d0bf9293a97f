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
//
// What the storage promises: a record takes 64 bytes and no memory block of its
// own. Its children are a list threaded through the records themselves (each
// record knows its first and last child and its next sibling), so that adding
// a child takes constant time and no allocation, and Children(index) walks the
// list in the order the children were added. Records lie in chunks of a fixed
// size, so that a reference to a record stays valid while the table grows and no
// moment holds the records twice.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "table/shared_text.h"

namespace crg {

using RecordIndex = std::int32_t;
inline constexpr RecordIndex kNoRecord = -1;

class ComponentTable;

// The texts are shared: the copies of one node hold each of its texts once.
struct ComponentRecord {
  SharedText Name;
  SharedText Manufacturer;
  SharedText Vendor;
  SharedText ModelFeature;
  RecordIndex Parent = kNoRecord;
  // How many identical siblings this record stands for, itself included.
  std::int16_t ConfigurationQuantity = 1;
  // How many of this item the whole network holds at this place of the tree.
  std::int16_t TotalQuantity = 1;
  bool Merged = false;
  // The nesting depth that the report indents Name by, three spaces a level
  // (1 for the top level); 0 until level indentation has placed the record.
  std::int32_t Level = 0;

  // The number of records in the table's Children(index) of this record.
  std::int32_t ChildCount() const { return childCount_; }

 private:
  friend class ComponentTable;
  // The list of children, kept by the table; 0 ends it.
  RecordIndex firstChild_ = 0;
  RecordIndex lastChild_ = 0;
  RecordIndex nextSibling_ = 0;
  std::int32_t childCount_ = 0;
};

class ComponentTable {
 public:
  // The children of one record, in the order they were added: a forward range
  // of record indices, valid while no child is added to that record.
  class ChildList {
   public:
    class const_iterator {
     public:
      using iterator_category = std::forward_iterator_tag;
      using value_type = RecordIndex;
      using difference_type = std::ptrdiff_t;
      using pointer = const RecordIndex*;
      using reference = RecordIndex;

      const_iterator() = default;
      RecordIndex operator*() const { return at_; }
      const_iterator& operator++() {
        at_ = (*table_)[at_].nextSibling_;
        return *this;
      }
      const_iterator operator++(int) {
        const_iterator before = *this;
        ++*this;
        return before;
      }
      bool operator==(const const_iterator& other) const { return at_ == other.at_; }

     private:
      friend class ChildList;
      const_iterator(const ComponentTable* table, RecordIndex at) : table_(table), at_(at) {}
      const ComponentTable* table_ = nullptr;
      RecordIndex at_ = 0;
    };
    using value_type = RecordIndex;
    using iterator = const_iterator;

    const_iterator begin() const { return {table_, first_}; }
    const_iterator end() const { return {table_, 0}; }
    std::size_t size() const { return static_cast<std::size_t>(count_); }
    bool empty() const { return count_ == 0; }
    RecordIndex front() const { return first_; }
    RecordIndex back() const { return last_; }

   private:
    friend class ComponentTable;
    ChildList(const ComponentTable* table, const ComponentRecord& record)
        : table_(table),
          first_(record.firstChild_),
          last_(record.lastChild_),
          count_(record.childCount_) {}
    const ComponentTable* table_;
    RecordIndex first_;
    RecordIndex last_;
    std::int32_t count_;
  };

  // Number of records, which is also the index of the last one.
  RecordIndex RecordCount() const { return count_; }

  // Appends a record with the values of `record` (the initial values by
  // default; its texts shared, not copied) and no children, and returns its
  // index (the new RecordCount): the copies of one node are made from one
  // record. Earlier records, their Children included, stay unchanged. Fails
  // with an OverflowError once the 32-bit index would overflow.
  RecordIndex AppendRecord(const ComponentRecord& record = ComponentRecord{}) {
    // Inline: the harvest appends every record; a new chunk or the last index
    // is the rare case.
    if (static_cast<std::size_t>(count_) % kChunk == 0 || count_ == INT32_MAX) StartChunk();
    ComponentRecord& added = chunks_.back().emplace_back(record);
    added.firstChild_ = 0;
    added.lastChild_ = 0;
    added.nextSibling_ = 0;
    added.childCount_ = 0;
    return ++count_;
  }

  // Records `child` as the last child of `parent` (which must not be kNoRecord).
  // A record is added as a child at most once.
  void AddChild(RecordIndex parent, RecordIndex child) {
    ComponentRecord& list = (*this)[parent];
    assert((*this)[child].nextSibling_ == 0 && list.lastChild_ != child);
    if (list.lastChild_ == 0) {
      list.firstChild_ = child;
    } else {
      (*this)[list.lastChild_].nextSibling_ = child;
    }
    list.lastChild_ = child;
    ++list.childCount_;
  }

  // Records harvested under `index`, in harvest order.
  ChildList Children(RecordIndex index) const { return ChildList(this, (*this)[index]); }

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
  static constexpr std::size_t kChunk = 4096;

  // Makes room for the next kChunk records, or fails with the OverflowError
  // of AppendRecord when the table holds INT32_MAX records.
  void StartChunk();

  // Inline: every stage reaches every record through it.
  std::size_t Slot(RecordIndex index) const {
    assert(index >= 1 && index <= RecordCount());
    return static_cast<std::size_t>(index) - 1;
  }
  std::vector<std::vector<ComponentRecord>> chunks_;
  RecordIndex count_ = 0;
};

}  // namespace crg
