#include "table/component_table.h"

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

}  // namespace crg
