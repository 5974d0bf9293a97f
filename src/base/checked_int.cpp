/*
 * Narrows 64-bit values, throwing an OverflowError instead of wrapping. Both public conversions
 * share one template and supply the target type and the range text separately, so the two must be
 * changed together.
 */
#include "base/checked_int.h"

#include <limits>

#include "base/errors.h"

namespace crg {
namespace {

template <typename Int>
Int Checked(std::int64_t value, std::string_view what, std::string_view range) {
  // Both limits are themselves allowed: for 16 bits 32767 passes and 32768 throws.
  if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max()) {
    throw OverflowError("Overflow: " + std::string(what) + " is " + std::to_string(value) +
                        ", which does not fit " + std::string(range));
  }
  return static_cast<Int>(value);
}

}  // namespace

void ThrowInt16Overflow(std::string_view subject) {
  throw OverflowError("Overflow: " + std::string(subject) + " does not fit " +
                      std::string(kInt16Range));
}

std::int16_t CheckedInt16(std::int64_t value, std::string_view what) {
  return Checked<std::int16_t>(value, what, kInt16Range);
}

std::int32_t CheckedInt32(std::int64_t value, std::string_view what) {
  return Checked<std::int32_t>(value, what, "a 32-bit integer (-2147483648 to 2147483647)");
}

}  // namespace crg
