// Text that the records of one node's copies share.
#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/recent_texts.h"

namespace crg {

// An immutable text whose copies share one block of characters: copying a
// SharedText copies a pointer, so that the thousands of records made from one
// node hold its long texts once. The count of sharers is not atomic: a
// SharedText and its copies belong to one thread. Empty text takes no memory.
class SharedText {
 public:
  SharedText() noexcept = default;
  SharedText(std::string_view text);
  SharedText(const std::string& text) : SharedText(std::string_view(text)) {}
  SharedText(const char* text) : SharedText(std::string_view(text)) {}
  SharedText(const SharedText& other) noexcept : block_(other.block_) {
    if (block_) ++block_->sharers;
  }
  SharedText(SharedText&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  SharedText& operator=(SharedText other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~SharedText() {
    // Inline: most texts handed over in passing are empty, moved from or
    // still shared; only the last sharer frees the block.
    if (block_ && --block_->sharers == 0) Free(block_);
  }

  std::string_view view() const noexcept {
    return block_ ? std::string_view(block_->Characters(), block_->size) : std::string_view();
  }
  operator std::string_view() const noexcept { return view(); }
  std::size_t size() const noexcept { return block_ ? block_->size : 0; }
  bool empty() const noexcept { return size() == 0; }
  std::string str() const { return std::string(view()); }

  // Whether both are copies of one text (not merely equal texts).
  bool SharesWith(const SharedText& other) const noexcept { return block_ == other.block_; }
  // What copies of one text have in common and other texts do not (empty
  // texts all have the same): a key for remembering what was learnt of a text.
  const void* Identity() const noexcept { return block_; }

  friend bool operator==(const SharedText& a, std::string_view b) noexcept { return a.view() == b; }

 private:
  // The characters follow the block in the same allocation.
  struct Block {
    std::size_t sharers;
    std::size_t size;
    char* Characters() { return reinterpret_cast<char*>(this + 1); }
  };

  static void Free(Block* block) noexcept;

  Block* block_ = nullptr;
};

// Hands out one SharedText for every distinct text it is given, so that equal
// texts of different nodes (the same maker on thousands of nodes) are held
// once: memory follows the distinct texts, not the nodes. The pool keeps each
// text alive until it is destroyed; what it handed out lives on after it.
// The texts asked for lately are found by a comparison, without hashing them:
// the nodes of a project repeat a few texts over and over.
class SharedTextPool {
 public:
  // The pool's text equal to `text`, made on first use.
  SharedText Intern(std::string_view text);

 private:
  // The texts asked for lately (RecentTextSlot places them), or null.
  std::array<const SharedText*, kRecentTexts> recent_{};

  struct ByText {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
    std::size_t operator()(const SharedText& text) const noexcept { return (*this)(text.view()); }
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
  };
  std::unordered_set<SharedText, ByText, ByText> texts_;
};

// For test failure messages: the text as it is.
std::ostream& operator<<(std::ostream& out, const SharedText& text);

}  // namespace crg
