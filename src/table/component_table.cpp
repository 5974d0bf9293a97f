#include "table/component_table.h"

#include <algorithm>
#include <utility>

#include "base/checked_int.h"
#include "base/errors.h"

namespace crg {

void ComponentTable::StartChunk() {
  CheckedInt32(std::int64_t{count_} + 1, "the number of records");
  std::vector<ComponentRecord> chunk;
  chunk.reserve(kChunk);
  chunks_.push_back(std::move(chunk));
}

TextsIndex ComponentTable::AddTexts(RecordTexts texts) {
  CheckedInt32(static_cast<std::int64_t>(texts_.size()), "the number of record texts");
  texts_.push_back(std::move(texts));
  return static_cast<TextsIndex>(texts_.size() - 1);
}

RecordIndex ComponentTable::AppendCopies(TextsIndex texts, RecordIndex parent,
                                         std::int32_t copies) {
  assert(copies >= 1 && texts < texts_.size());
  ComponentRecord copy;
  copy.Texts = texts;
  copy.Parent = parent;
  const bool listed = parent != kNoRecord;
  const RecordIndex first = count_ + 1;
  for (std::int32_t left = copies; left > 0;) {
    if (static_cast<std::size_t>(count_) % kChunk == 0 || count_ == INT32_MAX) StartChunk();
    std::vector<ComponentRecord>& chunk = chunks_.back();
    const std::int32_t here = std::min(
        std::min(left, static_cast<std::int32_t>(kChunk - chunk.size())), INT32_MAX - count_);
    // The copies follow one another in the parent's list.
    for (std::int32_t i = 0; i < here; ++i) {
      if (listed) copy.nextSibling_ = count_ + i + 2;
      chunk.push_back(copy);  // within the room the chunk was given
    }
    count_ += here;
    left -= here;
  }
  if (!listed) return count_;
  (*this)[count_].nextSibling_ = 0;
  ComponentRecord& list = (*this)[parent];
  if (list.lastChild_ == 0) {
    list.firstChild_ = first;
  } else {
    (*this)[list.lastChild_].nextSibling_ = first;
  }
  list.lastChild_ = count_;
  list.childCount_ += copies;
  return count_;
}

static_assert(sizeof(ComponentRecord) <= 32, "a record takes 32 bytes");

}  // namespace crg
