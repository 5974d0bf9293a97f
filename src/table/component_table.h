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
// What the storage promises: a record takes 32 bytes and no memory block of its
// own. Its four texts (Name, Manufacturer, Vendor, ModelFeature) are held apart,
// once for all the records that share them (the copies of a node, and
// neighbours of the same texts), and the record holds their number. Its
// children are a list threaded through the records themselves (each record
// knows its first and last child and its next sibling), so that adding a child
// takes constant time and no allocation, and Children(index) walks the list in
// the order the children were added. Records lie in chunks of a fixed size, so
// that a reference to a record stays valid while the table grows and no moment
// holds the records twice.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "table/shared_text.h"

namespace crg {

using RecordIndex = std::int32_t;
inline constexpr RecordIndex kNoRecord = -1;

class ComponentTable;

// A record's texts, which the records that have the same ones share.
struct RecordTexts {
  SharedText Name;
  SharedText Manufacturer;
  SharedText Vendor;
  SharedText ModelFeature;

  // What the four texts are copies of (SharedText::Identity), and a hash of it.
  using Identities = std::array<const void*, 4>;
  struct IdentitiesHash {
    std::size_t operator()(const Identities& texts) const noexcept {
      std::uint64_t seed = 0;
      for (const void* text : texts) {
        seed = (seed ^ reinterpret_cast<std::uintptr_t>(text)) * 0x9E3779B97F4A7C15ull;
        seed ^= seed >> 29;
      }
      return static_cast<std::size_t>(seed);
    }
  };
  Identities Identity() const noexcept {
    return {Name.Identity(), Manufacturer.Identity(), Vendor.Identity(), ModelFeature.Identity()};
  }
};

// The number of a RecordTexts in its table; 0 holds empty texts.
using TextsIndex = std::uint32_t;

struct ComponentRecord {
  // Which of the table's texts are this record's (ComponentTable::Texts).
  TextsIndex Texts = 0;
  RecordIndex Parent = kNoRecord;
  // How many identical siblings this record stands for, itself included.
  std::int16_t ConfigurationQuantity = 1;
  // How many of this item the whole network holds at this place of the tree.
  std::int16_t TotalQuantity = 1;
  // The nesting depth that the report indents Name by, three spaces a level
  // (1 for the top level); 0 until level indentation has placed the record.
  std::int16_t Level = 0;
  bool Merged = false;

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

  // AppendRecord, AddChild and SetTexts build a table record by record, as
  // the tests and benchmarks do; the harvest appends a node's copies at once
  // with AppendCopies.

  // Appends a record with the values of `record` (the initial values by
  // default; its texts shared) and no children, and returns its index (the
  // new RecordCount). Earlier records, their Children included, stay
  // unchanged. Fails with an OverflowError once the 32-bit index would
  // overflow.
  RecordIndex AppendRecord(const ComponentRecord& record = ComponentRecord{}) {
    ComponentRecord added = record;
    added.firstChild_ = 0;
    added.lastChild_ = 0;
    added.nextSibling_ = 0;
    added.childCount_ = 0;
    return Append(added);
  }

  // Appends `copies` (at least 1) records with the texts numbered `texts`,
  // Parent `parent` and the other initial values, and, when `parent` is not
  // kNoRecord, adds each as the last child of `parent` in turn: the copies of
  // one node. Returns the index of the last. Fails with AppendRecord's
  // OverflowError, appending nothing, when not all the copies fit the 32-bit
  // index. Should memory run out part-way, the copies already appended are not
  // in the parent's list: the table is then fit only to be dropped, as the
  // run that fails does.
  RecordIndex AppendCopies(TextsIndex texts, RecordIndex parent, std::int32_t copies);

  // Records `child` as the last child of `parent` (which must not be kNoRecord).
  // A record is added as a child at most once.
  void AddChild(RecordIndex parent, RecordIndex child) {
    assert((*this)[child].nextSibling_ == 0 && (*this)[parent].lastChild_ != child);
    LinkChildren(parent, child, child, 1);
  }

  // The texts of record `index`: a reference valid until texts are added.
  const RecordTexts& Texts(RecordIndex index) const { return TextsAt((*this)[index].Texts); }
  // Gives record `index` texts of its own.
  void SetTexts(RecordIndex index, RecordTexts texts) {
    (*this)[index].Texts = AddTexts(std::move(texts));
  }

  // The texts that records share, by number (0 to TextsCount() - 1; 0 the
  // empty ones); a reference is valid until texts are added.
  TextsIndex AddTexts(RecordTexts texts);
  std::size_t TextsCount() const { return texts_.size(); }
  const RecordTexts& TextsAt(TextsIndex texts) const { return texts_[texts]; }
  RecordTexts& TextsAt(TextsIndex texts) { return texts_[texts]; }

  // Calls visit(index, record) for every record, by rising index (or falling,
  // from the last): the passes over the whole table reach each record without
  // working out where its index lies.
  template <typename Visit>
  void ForEachRecord(Visit&& visit) {
    Rising(*this, visit);
  }
  template <typename Visit>
  void ForEachRecord(Visit&& visit) const {
    Rising(*this, visit);
  }
  template <typename Visit>
  void ForEachRecordFromLast(Visit&& visit) const {
    RecordIndex index = count_ + 1;
    for (auto chunk = chunks_.rbegin(); chunk != chunks_.rend(); ++chunk) {
      for (auto record = chunk->rbegin(); record != chunk->rend(); ++record) {
        visit(--index, *record);
      }
    }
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

  // Puts the records `first` to `last`, `count` of them already chained to
  // one another, at the end of `parent`'s list of children.
  void LinkChildren(RecordIndex parent, RecordIndex first, RecordIndex last, std::int32_t count);

  // Appends `record` as it is.
  RecordIndex Append(const ComponentRecord& record) {
    // Inline: a new chunk or the last index is the rare case.
    if (static_cast<std::size_t>(count_) % kChunk == 0 || count_ == INT32_MAX) StartChunk();
    chunks_.back().push_back(record);
    return ++count_;
  }

  template <typename Table, typename Visit>
  static void Rising(Table& table, Visit& visit) {
    RecordIndex index = 0;
    for (auto& chunk : table.chunks_) {
      for (auto& record : chunk) visit(++index, record);
    }
  }

  // Inline: every stage reaches every record through it.
  std::size_t Slot(RecordIndex index) const {
    assert(index >= 1 && index <= RecordCount());
    return static_cast<std::size_t>(index) - 1;
  }
  std::vector<std::vector<ComponentRecord>> chunks_;
  RecordIndex count_ = 0;
  std::vector<RecordTexts> texts_ = std::vector<RecordTexts>(1);
};

}  // namespace crg
