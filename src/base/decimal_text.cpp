/*
 * Splits a decimal number's text into sign, mantissa and exponent in one left-to-right scan,
 * without computing its value.
 */
#include "base/decimal_text.h"

namespace crg {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<DecimalNumber> ParseDecimal(std::string_view text) {
  DecimalNumber parts;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) parts.negative = text[i++] == '-';
  const std::size_t mantissaStart = i;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  // Digits on both sides of the point count together, so "2." and ".5" pass while "." and "+" do
  // not.
  if (digits == 0) return std::nullopt;
  // This is a view into the caller's text and is valid only as long as that text.
  parts.mantissa = text.substr(mantissaStart, i - mantissaStart);
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    const std::size_t exponentDigits = i;
    while (i < text.size() && IsDigit(text[i])) {
      // The test comes before the multiplication, so the result never exceeds 9,999,999,999;
      // further digits are consumed but ignored.
      if (parts.exponent < 1'000'000'000) parts.exponent = parts.exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (i == exponentDigits) return std::nullopt;
    if (negativeExponent) parts.exponent = -parts.exponent;
  }
  if (i != text.size()) return std::nullopt;
  return parts;
}

}  // namespace crg
