// The cells of one page by their ids: an open-addressing table of cell
// numbers, kept from page to page.
//
// What it promises: Add(id, cell) files the cell under its id unless the id
// is already filed (then it says so and keeps the first); Find(id) gives the
// cell filed under the id, or kNone. The ids are views of the page's text and
// must outlive the table's use for that page; Clear() forgets them all. The
// table is never walked, so the order of its slots says nothing. It is sized
// to two to four slots per cell (at least 16; a slot is a pointer and two
// 32-bit numbers) and holds no memory per entry besides; an earlier page's
// room is kept while it is at most eight times what a page needs, else let
// go, so a page's ids cost no allocation while the room kept suffices.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace crg::import::drawio {

class IdTable {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  // Forgets every id, with room for at least `cells` of them; a table much
  // larger than the page needs is let go (so that a large page's room does
  // not outlast it by long).
  void Clear(std::size_t cells);
  // Files `cell` under `id`; false, with nothing changed, where the id is
  // filed already.
  bool Add(std::string_view id, std::uint32_t cell);
  std::uint32_t Find(std::string_view id) const;

 private:
  struct Slot {
    const char* id = nullptr;
    std::uint32_t size = 0;  // an id's length: a drawing's text is far below 4 GiB
    std::uint32_t cell = kNone;  // kNone: the slot is free
  };
  // The first slot to look at for `id`; the next ones follow it.
  std::size_t Home(std::string_view id) const;

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

}  // namespace crg::import::drawio
