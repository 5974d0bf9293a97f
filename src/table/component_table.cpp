#include "table/component_table.h"

#include <cassert>

#include "base/checked_int.h"
#include "base/errors.h"

namespace crg {

RecordIndex ComponentTable::AppendRecord() {
  CheckedInt32(std::int64_t{count_} + 1, "the number of records");
  if (static_cast<std::size_t>(count_) % kChunk == 0) {
    std::vector<ComponentRecord> chunk;
    chunk.reserve(kChunk);
    chunks_.push_back(std::move(chunk));
  }
  chunks_.back().emplace_back();
  return ++count_;
}

void ComponentTable::AddChild(RecordIndex parent, RecordIndex child) {
  (*this)[parent].Children.push_back(child);
}

std::size_t ComponentTable::Slot(RecordIndex index) const {
  assert(index >= 1 && index <= RecordCount());
  return static_cast<std::size_t>(index) - 1;
}

}  // namespace crg
