#include "table/component_table.h"

#include <cassert>

#include "base/checked_int.h"
#include "base/errors.h"

namespace crg {

void ComponentTable::StartChunk() {
  CheckedInt32(std::int64_t{count_} + 1, "the number of records");
  std::vector<ComponentRecord> chunk;
  chunk.reserve(kChunk);
  chunks_.push_back(std::move(chunk));
}

static_assert(sizeof(ComponentRecord) <= 64, "a record takes 64 bytes");

void ComponentTable::AddChild(RecordIndex parent, RecordIndex child) {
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

}  // namespace crg
