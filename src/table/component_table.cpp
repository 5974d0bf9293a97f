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
  // All the copies fit, or none is appended (the message is AppendRecord's,
  // for the first index past the end).
  if (std::int64_t{count_} + copies > INT32_MAX) {
    CheckedInt32(std::int64_t{INT32_MAX} + 1, "the number of records");
  }
  ComponentRecord copy;
  copy.Texts = texts;
  copy.Parent = parent;
  const bool listed = parent != kNoRecord;
  const RecordIndex first = count_ + 1;
  const RecordIndex last = count_ + copies;
  for (std::int32_t left = copies; left > 0;) {
    if (static_cast<std::size_t>(count_) % kChunk == 0) StartChunk();
    std::vector<ComponentRecord>& chunk = chunks_.back();
    const std::int32_t here = std::min(left, static_cast<std::int32_t>(kChunk - chunk.size()));
    // The copies follow one another in the parent's list; the last ends it
    // (and may be the record at INT32_MAX, which has no index after it).
    for (std::int32_t i = 0; i < here; ++i) {
      const RecordIndex index = count_ + 1 + i;
      if (listed) copy.nextSibling_ = index == last ? 0 : index + 1;
      chunk.push_back(copy);  // within the room the chunk was given
    }
    count_ += here;
    left -= here;
  }
  if (listed) LinkChildren(parent, first, last, copies);
  return count_;
}

void ComponentTable::LinkChildren(RecordIndex parent, RecordIndex first, RecordIndex last,
                                  std::int32_t count) {
  ComponentRecord& list = (*this)[parent];
  if (list.lastChild_ == 0) {
    list.firstChild_ = first;
  } else {
    (*this)[list.lastChild_].nextSibling_ = first;
  }
  list.lastChild_ = last;
  list.childCount_ += count;
}

static_assert(sizeof(ComponentRecord) <= 32, "a record takes 32 bytes");

}  // namespace crg
