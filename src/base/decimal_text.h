// Decimal numbers written as text.
#pragma once

#include <optional>
#include <string_view>

namespace crg {

// A decimal number as written: an optional sign, digits with an optional
// decimal point ("2.", ".5", "2.5"; at least one digit), and an optional
// exponent with e or E. "1,000", "0x10", "1e" and words are none.
struct DecimalNumber {
  bool negative = false;
  // The digits and the decimal point, the sign left out ("12.5" of "-12.5e3").
  std::string_view mantissa;
  // The exponent's value; one larger than a billion in magnitude saturates
  // there (it can only mean infinity or zero).
  long long exponent = 0;
};

// The parts of `text` when all of it (no blanks around it) is a decimal
// number; nothing otherwise.
std::optional<DecimalNumber> ParseDecimal(std::string_view text);

}  // namespace crg
