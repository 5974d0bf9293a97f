#include "table/component_table.h"

#include <cassert>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "base/checked_int.h"
#include "base/errors.h"

namespace crg {

void* ComponentTable::AllocateChunk(std::size_t bytes) {
  const std::size_t size = (bytes + kChunkBytes - 1) / kChunkBytes * kChunkBytes;
  void* chunk = ::operator new(size, std::align_val_t{kChunkBytes});
#ifdef __linux__
  ::madvise(chunk, size, MADV_HUGEPAGE);  // a hint: without huge pages, ordinary ones
#endif
  return chunk;
}

void ComponentTable::FreeChunk(void* chunk, std::size_t) noexcept {
  ::operator delete(chunk, std::align_val_t{kChunkBytes});
}

RecordIndex ComponentTable::AppendRecord() {
  CheckedInt32(std::int64_t{count_} + 1, "the number of records");
  if (static_cast<std::size_t>(count_) % kChunk == 0) {
    std::vector<ComponentRecord, ChunkAllocator<ComponentRecord>> chunk;
    chunk.reserve(kChunk);
    chunks_.push_back(std::move(chunk));
  }
  chunks_.back().emplace_back();
  return ++count_;
}

static_assert(sizeof(ComponentRecord) <= 64, "a record takes 64 bytes");
static_assert(sizeof(ComponentRecord) * 32768 <= std::size_t{2} << 20, "a chunk fills two megabytes");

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
