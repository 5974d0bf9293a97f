// A small cache of the texts met lately, for stores of texts that a project
// repeats over and over: a text's place among the recent ones is chosen by a
// few of its bytes, and a comparison there finds it without hashing.
#pragma once

#include <cstddef>
#include <string_view>

namespace crg {

// How many recent texts a store keeps.
inline constexpr std::size_t kRecentTexts = 64;

// Where `text` would stand among the recent texts (0 for the empty text).
inline std::size_t RecentTextSlot(std::string_view text) noexcept {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  return (text.size() * 31 + byte(0) * 7 + byte(text.size() / 2) * 13 + byte(text.size() - 1)) %
         kRecentTexts;
}

}  // namespace crg
