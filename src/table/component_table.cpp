#include "table/component_table.h"

#include <cassert>

#include "base/checked_int.h"
#include "base/errors.h"

namespace crg {

RecordIndex ComponentTable::AppendRecord() {
  CheckedInt32(static_cast<std::int64_t>(records_.size()) + 1, "the number of records");
  records_.emplace_back();
  return RecordCount();
}

void ComponentTable::AddChild(RecordIndex parent, RecordIndex child) {
  (*this)[parent].Children.push_back(child);
}

std::size_t ComponentTable::Slot(RecordIndex index) const {
  assert(index >= 1 && index <= RecordCount());
  return static_cast<std::size_t>(index) - 1;
}

}  // namespace crg
