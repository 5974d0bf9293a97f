// The web build's printf and strtod way with doubles against the standard
// library's std::to_chars and std::from_chars, here where it has them.
#include "double_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace crg::web_compat {
namespace {

// std::to_chars writes no terminating zero, so the string is cut at result.ptr. The shortest form
// of a double takes at most 24 characters, which the buffer always holds.
std::string ToChars(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

TEST(DoubleTextTest, ShortestDecimalIsToCharsAtTheEdges) {
  using limits = std::numeric_limits<double>;
  // Several values sit where the notation changes: 0.001 ties at five characters with 1e-03 and
  // stays fixed, while 1e-4 is one character shorter as 1e-04.
  const double values[] = {0.0,   -0.0,  1.0,    -1.0,   0.1,     0.3,       2.5,  100.0,
                           1e5,   1e15,  1e16,   1e17,   1e21,    1e22,      1e23, 1e-4,
                           1e-5,  1.5e-7, 0.001, 12.34,  1234.5e10, 9.5,     5e-324,
                           123456789012345678.0, 32767.0, 32768.0, 65536.5, limits::min(),
                           limits::max(), limits::epsilon(), limits::infinity(),
                           -limits::infinity(), limits::quiet_NaN()};
  // Comparing texts rather than doubles tells -0 from 0 and lets a NaN match.
  for (const double value : values) EXPECT_EQ(ShortestDecimal(value), ToChars(value));
}

TEST(DoubleTextTest, ShortestDecimalIsToCharsOnRandomDoubles) {
  std::mt19937_64 random(20261220);
  std::uniform_int_distribution<int> power(-30, 30);
  // The loop gives up after ten mismatches, so that one systematic error does not flood the log.
  int mismatches = 0;
  for (int i = 0; i < 100000 && mismatches < 10; ++i) {
    // Every bit pattern, and the short decimals that drawings really hold.
    const double value = i % 2 == 0 ? std::bit_cast<double>(random())
                                    : static_cast<double>(random() % 100000000) *
                                          std::pow(10.0, power(random));
    const std::string expected = ToChars(value);
    if (ShortestDecimal(value) != expected) {
      ++mismatches;
      ADD_FAILURE() << expected << " became " << ShortestDecimal(value);
    }
  }
}

TEST(DoubleTextTest, ReadDecimalIsFromChars) {
  // Range edges come with cut-off tails: 2.4703282292062328e-324 lies just above half the smallest
  // subnormal and rounds up to it, 1e-400 falls to zero and is out of range, and "1e+" is read as
  // "1" alone.
  std::vector<std::string> texts = {"0", "12", "-0.5", ".5", "5.", "1e-3", "1E+3", "1e308",
                                    "1e309", "-1e309", "1e-320", "1e-400", "0e999999",
                                    "2.4703282292062328e-324", "4e-324", "7.0x", "12abc", "1e",
                                    "1e+", "-", ".", "+1", " 1", "inf", "-Infinity", "infin",
                                    "nan", "NaN(12_a)", "nan(", "-nanx", "0x10",
                                    "123456789012345678901234567890"};
  std::mt19937_64 random(7);
  // Infinities and NaNs are drawn again, so the random texts are all finite numbers.
  while (texts.size() < 20000) {
    const double value = std::bit_cast<double>(random());
    if (std::isfinite(value)) texts.push_back(ToChars(value));
  }
  for (const std::string& text : texts) {
    // Both readers start from the same odd value, so the comparison below also shows that a failed
    // read leaves it alone.
    double expected = -7.25;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), expected);
    double value = -7.25;
    std::size_t used = 0;
    const bool inRange = ReadDecimal(text, value, used);
    // ReadDecimal reports text without a number as length 0 and still returns true; an
    // out-of-range number keeps its full length, 5 for "1e309".
    const std::size_t expectedUsed =
        result.ec == std::errc::invalid_argument ? 0 : static_cast<std::size_t>(result.ptr - text.data());
    EXPECT_EQ(used, expectedUsed) << text;
    EXPECT_EQ(inRange, result.ec != std::errc::result_out_of_range) << text;
    // A NaN equals nothing, itself included, so its kind and sign are checked instead.
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(value)) << text;
      EXPECT_EQ(std::signbit(value), std::signbit(expected)) << text;
    } else {
      EXPECT_EQ(value, expected) << text;
    }
  }
}

}  // namespace
}  // namespace crg::web_compat
