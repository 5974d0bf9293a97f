// A small cache of the texts met lately, for stores of texts that a project
// repeats over and over: a text's place among the recent ones is chosen by a
// few of its bytes, and a comparison there finds it without hashing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace crg {

// How many recent texts a store keeps.
inline constexpr std::size_t kRecentTexts = 256;

// Where `text` would stand among the recent texts (0 for the empty text).
inline std::size_t RecentTextSlot(std::string_view text) noexcept {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  return (text.size() * 31 + byte(0) * 7 + byte(text.size() / 2) * 13 + byte(text.size() - 1)) %
         kRecentTexts;
}

// Whether two texts are equal. Texts of up to 16 bytes, which the recent
// ones nearly all are, are compared as two overlapping words each, in line.
inline bool SameText(std::string_view a, std::string_view b) noexcept {
  const std::size_t size = a.size();
  if (size != b.size()) return false;
  if (size > 16) return a == b;
  const auto words = [&](auto word, std::size_t last) {
    decltype(word) a0, a1, b0, b1;
    std::memcpy(&a0, a.data(), sizeof word);
    std::memcpy(&b0, b.data(), sizeof word);
    std::memcpy(&a1, a.data() + last, sizeof word);
    std::memcpy(&b1, b.data() + last, sizeof word);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  };
  if (size >= 8) return words(std::uint64_t{}, size - 8);
  if (size >= 4) return words(std::uint32_t{}, size - 4);
  for (std::size_t i = 0; i < size; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace crg
