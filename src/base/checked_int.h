// Checked narrowing to the 16- and 32-bit integers that counts, quantities and
// record indices are kept in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace crg {

// The range of a 16-bit integer as messages name it: "a 16-bit integer (-32768 to 32767)".
inline constexpr std::string_view kInt16Range = "a 16-bit integer (-32768 to 32767)";

// The OverflowError "Overflow: <subject> does not fit a 16-bit integer (-32768 to 32767)",
// for a value that cannot be shown as a number (a text, a depth about to be reached).
[[noreturn]] void ThrowInt16Overflow(std::string_view subject);

// Returns `value` as a 16-bit integer, or throws an OverflowError that reads
// "Overflow: <what> is <value>, which does not fit a 16-bit integer (-32768 to 32767)".
std::int16_t CheckedInt16(std::int64_t value, std::string_view what);

// Returns `value` as a 32-bit integer, or throws an OverflowError likewise.
std::int32_t CheckedInt32(std::int64_t value, std::string_view what);

}  // namespace crg
