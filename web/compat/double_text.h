// Doubles to and from decimal text with printf and strtod alone, exactly as
// std::to_chars and std::from_chars write and read them, for a standard
// library that lacks those for double (libcxx_compat.h). The tests compare
// them with the standard library's where it has them.
#pragma once

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace crg::web_compat {

// `value` as std::to_chars(first, last, value) writes it: the fewest
// characters that read back exactly, in fixed or scientific notation, fixed on
// a tie ("100", "0.1", "1e+22", "1.5e-07", "-0", "inf", "-nan").
inline std::string ShortestDecimal(double value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  const std::string sign = std::signbit(value) ? "-" : "";
  const double magnitude = std::fabs(value);
  if (magnitude == 0) return sign + "0";
  // The fewest significant digits that read back exactly, from %.*e.
  char text[40];
  for (int precision = 0; precision < 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*e", precision, magnitude);
    if (std::strtod(text, nullptr) == magnitude) break;
  }
  const std::string_view scientific(text);
  const auto e = scientific.find('e');
  std::string digits(1, scientific[0]);
  if (e > 1) digits += scientific.substr(2, e - 2);  // after the point
  const int exponent = std::atoi(text + e + 1);
  const int count = static_cast<int>(digits.size());

  // d[.ddd]e±XX, at least two digits of exponent.
  std::string exponential(1, digits[0]);
  if (count > 1) {
    exponential += '.';
    exponential.append(digits, 1);
  }
  exponential += exponent < 0 ? "e-" : "e+";
  if (std::abs(exponent) < 10) exponential += '0';
  exponential += std::to_string(std::abs(exponent));

  // The same digits in fixed notation. A whole number is written exactly, as
  // to_chars does: its exact digits are no more characters than the shortest
  // digits padded with zeros.
  std::string fixed;
  if (exponent >= count - 1) {
    char whole[320];
    std::snprintf(whole, sizeof whole, "%.0f", magnitude);
    fixed = whole;
  } else if (exponent >= 0) {
    fixed = digits;
    fixed.insert(static_cast<std::size_t>(exponent + 1), 1, '.');
  } else {
    fixed = "0.";
    fixed.append(static_cast<std::size_t>(-exponent - 1), '0');
    fixed += digits;
  }
  return sign + (fixed.size() <= exponential.size() ? fixed : exponential);
}

// Reads the decimal number that `text` starts with ("12", "-0.5", "1e-3",
// ".5", "inf", "nan"), as std::from_chars does: its length in `used` (0 for none), false
// when it lies beyond the range of a double (`value` is left alone then).
inline bool ReadDecimal(std::string_view text, double& value, std::size_t& used) {
  // strtod would also take blanks, a '+', hexadecimal, "inf" and "nan" words.
  used = 0;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  const auto digitsFrom = [&](std::size_t at) {
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at;
  };
  // The words, in any case: "inf", "infinity", "nan", "nan(chars)".
  const auto word = [&](std::string_view w) {
    if (text.size() - i < w.size()) return false;
    for (std::size_t k = 0; k < w.size(); ++k) {
      if ((text[i + k] | 0x20) != w[k]) return false;
    }
    return true;
  };
  if (word("inf")) {
    used = i + (word("infinity") ? 8 : 3);
    value = i > 0 ? -HUGE_VAL : HUGE_VAL;
    return true;
  }
  if (word("nan")) {
    used = i + 3;
    if (used < text.size() && text[used] == '(') {
      std::size_t close = used + 1;
      while (close < text.size() && (std::isalnum(static_cast<unsigned char>(text[close])) ||
                                     text[close] == '_')) {
        ++close;
      }
      if (close < text.size() && text[close] == ')') used = close + 1;
    }
    value = i > 0 ? -std::nan("") : std::nan("");
    return true;
  }
  std::size_t end = digitsFrom(i);
  bool any = end > i;
  if (end < text.size() && text[end] == '.') {
    const std::size_t fraction = digitsFrom(end + 1);
    any = any || fraction > end + 1;
    end = fraction;
  }
  if (!any) return true;
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    std::size_t at = end + 1;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t exponent = digitsFrom(at);
    if (exponent > at) end = exponent;
  }
  const std::string copy(text.substr(0, end));
  errno = 0;
  const double read = std::strtod(copy.c_str(), nullptr);
  used = end;
  // strtod also reports a result that is merely subnormal; only one that left
  // the range (infinity, or zero for a number that is not zero) is out of it.
  if (errno == ERANGE && (read == 0 || std::isinf(read))) return false;
  value = read;
  return true;
}

}  // namespace crg::web_compat
