/*
 * Range checks that turn a 64-bit value into a narrower integer or an OverflowError, and the
 * quoting that messages use.
 */
#include "run/errors.h"

#include <limits>

namespace crg {
namespace {

template <typename Int>
Int Checked(std::int64_t value, std::string_view what, const char* range) {
  // Compared in 64 bits, before the cast could change the value: for 16 bits, 32767 passes and
  // 32768 throws.
  if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max()) {
    throw OverflowError("Overflow: " + std::string(what) + " is " + std::to_string(value) +
                        ", which does not fit " + range);
  }
  return static_cast<Int>(value);
}

}  // namespace

std::int16_t CheckedInt16(std::int64_t value, std::string_view what) {
  return Checked<std::int16_t>(value, what, "a 16-bit integer (-32768 to 32767)");
}

std::int32_t CheckedInt32(std::int64_t value, std::string_view what) {
  return Checked<std::int32_t>(value, what, "a 32-bit integer (-2147483648 to 2147483647)");
}

// Quotes inside `text` are not escaped.
std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  quoted += text;
  quoted += '"';
  return quoted;
}

}  // namespace crg
