#include "table/shared_text.h"

#include <cstring>
#include <new>
#include <ostream>

namespace crg {

SharedText::SharedText(std::string_view text) {
  if (text.empty()) return;
  void* memory = ::operator new(sizeof(Block) + text.size());
  block_ = new (memory) Block{1, text.size()};
  std::memcpy(block_->Characters(), text.data(), text.size());
}

void SharedText::Free(Block* block) noexcept {
  block->~Block();
  ::operator delete(block);
}

SharedText SharedTextPool::Intern(std::string_view text) {
  // The set's elements stay in place while it grows, so a pointer to one stays good.
  const SharedText*& recent = recent_[RecentTextSlot(text)];
  if (recent != nullptr && SameText(recent->view(), text)) return *recent;
  auto found = texts_.find(text);
  if (found == texts_.end()) found = texts_.insert(SharedText(text)).first;
  recent = &*found;
  return *found;
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.view(); }

}  // namespace crg
