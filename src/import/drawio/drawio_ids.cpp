#include "import/drawio/drawio_ids.h"

#include <algorithm>
#include <bit>

namespace crg::import::drawio {

void IdTable::Clear(std::size_t cells) {
  constexpr std::size_t kLeast = 16;
  const std::size_t wanted = std::bit_ceil(std::max(kLeast, cells * 2));
  if (slots_.capacity() > wanted * 8) std::vector<Slot>().swap(slots_);
  slots_.assign(wanted, Slot{});
  mask_ = wanted - 1;
}

namespace {

// Whether the slot holds `id`: ids are short, compared here byte by byte.
bool Holds(const char* filed, std::uint32_t size, std::string_view id) {
  if (size != id.size()) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    if (filed[i] != id[i]) return false;
  }
  return true;
}

}  // namespace

std::size_t IdTable::Home(std::string_view id) const {
  // Every byte of the id mixed in (ids often differ only in their last
  // digits), then the high bits of a multiplication taken as the slot.
  std::uint64_t hash = 0xCBF29CE484222325ull ^ id.size();
  for (const char c : id) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  hash *= 0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>(hash >> 32) & mask_;
}

bool IdTable::Add(std::string_view id, std::uint32_t cell) {
  for (std::size_t at = Home(id);; at = (at + 1) & mask_) {
    Slot& slot = slots_[at];
    if (slot.cell == kNone) {
      slot = {id.data(), static_cast<std::uint32_t>(id.size()), cell};
      return true;
    }
    if (Holds(slot.id, slot.size, id)) return false;
  }
}

std::uint32_t IdTable::Find(std::string_view id) const {
  if (slots_.empty()) return kNone;
  for (std::size_t at = Home(id);; at = (at + 1) & mask_) {
    const Slot& slot = slots_[at];
    if (slot.cell == kNone) return kNone;
    if (Holds(slot.id, slot.size, id)) return slot.cell;
  }
}

}  // namespace crg::import::drawio
