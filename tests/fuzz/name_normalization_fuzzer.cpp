// StripInstanceSuffix against the scan as the procedure describes it: by
// characters, from the end, with a 16-bit position and the four states taken
// one step at a time. The two must agree on every text; a text too long for
// the position must fail with an OverflowError in both.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "fuzz_support.h"
#include "report/name_normalization.h"

namespace {

// The text as characters, decoded as UTF-8; a byte that starts no valid
// sequence is a character of its own, as a decoder's replacement character
// would be. Sets `valid` to whether the whole text is well-formed.
std::vector<std::string_view> Characters(std::string_view text, bool& valid) {
  std::vector<std::string_view> characters;
  valid = true;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80                    ? 1
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    std::size_t continued = 1;
    while (length > 1 && continued < length && i + continued < text.size() &&
           (static_cast<unsigned char>(text[i + continued]) & 0xC0) == 0x80) {
      ++continued;
    }
    if (length == 0 || continued != length) {
      valid = false;
      characters.push_back(text.substr(i++, 1));
      continue;
    }
    characters.push_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

bool IsDigit(std::string_view c) { return c.size() == 1 && c[0] >= '0' && c[0] <= '9'; }

// Nothing when the length does not fit the 16-bit position.
std::optional<std::string> LiteralStrip(const std::vector<std::string_view>& chars,
                                        std::string_view text) {
  if (chars.size() > 32767) return std::nullopt;
  const auto at = [&](std::int16_t position) { return chars[position - 1]; };

  std::int16_t position = static_cast<std::int16_t>(chars.size());
  while (position > 0 && at(position) == " ") position = static_cast<std::int16_t>(position - 1);
  if (position == 0) return std::string(text);

  int state = 1;
  bool done = false;
  while (!done) {
    const std::string_view c = at(position);
    int next = state;
    switch (state) {
      case 1:
        if (c == "(" || c == ")" || c == " " || c == "-") {
          done = true;
        } else if (IsDigit(c)) {
          next = 2;
        }
        break;
      case 2:
        if (c == " ") {
          next = 3;
        } else if (IsDigit(c)) {
          next = 2;
        } else if (c == "(" || c == ")") {
          done = true;
        } else if (c == "-") {
          next = 4;
          done = true;
        } else {
          next = 1;
        }
        break;
      case 3:
        if (c == " ") {
          next = 3;
        } else if (c == "-") {
          next = 4;
          done = true;
        } else {
          done = true;
        }
        break;
    }
    state = next;
    if (position > 1) {
      position = static_cast<std::int16_t>(position - 1);
    } else {
      done = true;
      if (state == 4) state = 1;
    }
  }
  if (state != 4) return std::string(text);
  std::string kept;
  for (std::int16_t i = 1; i <= position; ++i) kept += at(i);
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  bool valid = true;
  const std::vector<std::string_view> chars = Characters(text, valid);
  const std::optional<std::string> expected = LiteralStrip(chars, text);
  std::optional<std::string> actual;
  try {
    actual = crg::StripInstanceSuffix(text);
  } catch (const crg::OverflowError& e) {
    // How many characters a malformed text holds is a matter of counting; the
    // limit is only compared on well-formed text.
    crg::fuzz::Check(!expected || !valid, "a scannable name failed", e.what());
    return 0;
  }
  if (!expected) {
    crg::fuzz::Check(!valid, "a name too long to scan did not fail");
    return 0;
  }
  crg::fuzz::Check(
      *actual == *expected, "the cut differs from the literal scan",
      "input \"" + std::string(text) + "\"\ngot \"" + *actual + "\"\nwant \"" + *expected + "\"");
  return 0;
}
