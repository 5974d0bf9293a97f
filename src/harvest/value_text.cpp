/*
 * Reads the loosely typed values of nodes as text, numbers and flags, with an empty optional where
 * a value has no such reading. Texts that may hold a number go through NumericValue, where
 * ParseDecimal decides whether the form is allowed and std::from_chars works out the value;
 * QuantityFromText and HasComponents build on its answer. The functions share no state, so no
 * order of calls matters.
 */
#include "harvest/value_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/decimal_text.h"

namespace crg {

using automation::Variant;

namespace {

std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

template <typename Number>
std::string DecimalText(Number value) {
  char buffer[64];
  // The error code needs no test: 64 bytes hold the shortest form of a double and the integers
  // passed here.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Decimal exponent of the first significant digit of a mantissa such as
// "0012.5" or ".003" (the digits "1" -> 0, ".003" -> -3), plus `exponent`.
// Only used to tell an overflow from an underflow.
long long MagnitudeOf(std::string_view mantissa, long long exponent) {
  long long position = 0;  // digits before the decimal point
  const auto point = mantissa.find('.');
  // Without a point, npos as the length makes this the entire mantissa. "0012.5" gives "0012", its
  // first nonzero digit at 2, and so position 4 - 2 - 1 = 1.
  const std::string_view whole = mantissa.substr(0, point);
  const auto firstNonZero = whole.find_first_not_of('0');
  if (firstNonZero != std::string_view::npos) {
    position = static_cast<long long>(whole.size() - firstNonZero) - 1;
  } else if (point != std::string_view::npos) {
    const std::string_view fraction = mantissa.substr(point + 1);
    position = -static_cast<long long>(fraction.find_first_not_of('0')) - 1;
  }
  return position + exponent;
}

}  // namespace

std::optional<std::string> ValueText(const Variant& value) {
  switch (value.kind()) {
    case Variant::Kind::Empty:
      return std::string();
    case Variant::Kind::Text:
      return std::string(value.AsText());
    case Variant::Kind::Int16:
      return DecimalText(value.AsInt16());
    case Variant::Kind::Int32:
      return DecimalText(value.AsInt32());
    case Variant::Kind::Double:
      return DecimalText(value.AsDouble());
    case Variant::Kind::Boolean:
      return std::string(value.AsBoolean() ? "True" : "False");
    default:
      return std::nullopt;
  }
}

std::optional<double> NumericValue(std::string_view text) {
  text = TrimBlanks(text);
  const std::optional<DecimalNumber> parts = ParseDecimal(text);
  if (!parts) return std::nullopt;
  // from_chars accepts no plus sign, so the text is cut to start at the mantissa, which must be a
  // view into the trimmed text; the sign is put back at the end.
  const std::string_view unsignedText = text.substr(parts->mantissa.data() - text.data());
  double value = 0;
  const auto result =
      std::from_chars(unsignedText.data(), unsignedText.data() + unsignedText.size(), value);
  // from_chars leaves the value unset here, for too large and too small alike: "1e400" has
  // magnitude 400 and becomes infinity, "1e-400" has -400 and becomes 0.
  if (result.ec == std::errc::result_out_of_range) {
    value = MagnitudeOf(parts->mantissa, parts->exponent) > 0
                ? std::numeric_limits<double>::infinity()
                : 0.0;
  }
  return parts->negative ? -value : value;
}

std::optional<std::int16_t> QuantityFromText(std::string_view text) {
  // Most quantities are a few plain digits ("1", "20"): their value is read
  // straight off, as the number they are (below 1 counts as 1).
  if (!text.empty() && text.size() <= 4 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // Four digits give at most 9999, which fits 16 bits.
    int digits = 0;
    for (const char c : text) digits = digits * 10 + (c - '0');
    return static_cast<std::int16_t>(std::max(digits, 1));
  }
  const std::optional<double> value = NumericValue(text);
  if (!value) return std::int16_t{1};
  // nearbyint rounds in the default mode, to nearest with halves to even.
  const double rounded = std::nearbyint(*value);
  // The range is tested before the floor of 1: "-5" counts as 1, but "-40000" gives nothing, as do
  // "32767.5" (rounded to 32768) and an infinity.
  if (!(rounded >= std::numeric_limits<std::int16_t>::min() &&
        rounded <= std::numeric_limits<std::int16_t>::max())) {
    return std::nullopt;
  }
  const auto quantity = static_cast<std::int16_t>(rounded);
  return quantity < 1 ? std::int16_t{1} : quantity;
}

std::optional<bool> HasComponents(const Variant& value) {
  switch (value.kind()) {
    case Variant::Kind::Empty:
    case Variant::Kind::Null:
      return false;
    case Variant::Kind::Int16:
      return value.AsInt16() != 0;
    case Variant::Kind::Int32:
      return value.AsInt32() != 0;
    case Variant::Kind::Double:
      return value.AsDouble() != 0;
    case Variant::Kind::Boolean:
      return value.AsBoolean();
    case Variant::Kind::Text: {
      // Tested before NumericValue, which finds no number in a blank text; the answer would then
      // be nothing instead of false.
      if (TrimBlanks(value.AsText()).empty()) return false;
      if (const auto number = NumericValue(value.AsText())) return *number != 0;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

std::optional<std::int64_t> IntegerValue(const Variant& value) {
  switch (value.kind()) {
    case Variant::Kind::Int16:
      return value.AsInt16();
    case Variant::Kind::Int32:
      return value.AsInt32();
    case Variant::Kind::Double: {
      const double d = value.AsDouble();
      // NaN fails the first test and infinity the second. Below 9.0e15, just under 2^53, doubles
      // hold whole numbers exactly, so the cast loses nothing.
      if (std::nearbyint(d) == d && std::fabs(d) < 9.0e15) return static_cast<std::int64_t>(d);
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace crg
