/*
 * Checks four conversions: a Variant to text, a text to a double, a text to a quantity of at least
 * 1, and a Variant to a yes or no about components. Each result is optional, so the tests separate
 * a default such as "", 1 or false from std::nullopt. The cases share no state and can run in any
 * order.
 */
#include "harvest/value_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace crg {
namespace {

using automation::Variant;

// An empty value has a text, "", while Null has none. Doubles take a short form: 3.0 loses its
// fraction and 0.1 shows no binary rounding digits.
TEST(ValueTextTest, ConvertsEveryKindThatHasText) {
  EXPECT_EQ(ValueText(Variant()), "");
  EXPECT_EQ(ValueText(Variant("Acme")), "Acme");
  EXPECT_EQ(ValueText(Variant(std::int16_t{-12})), "-12");
  EXPECT_EQ(ValueText(Variant(std::int32_t{70000})), "70000");
  EXPECT_EQ(ValueText(Variant(2.5)), "2.5");
  EXPECT_EQ(ValueText(Variant(3.0)), "3");
  EXPECT_EQ(ValueText(Variant(0.1)), "0.1");
  EXPECT_EQ(ValueText(Variant(1e21)), "1e+21");
  EXPECT_EQ(ValueText(Variant(true)), "True");
  EXPECT_EQ(ValueText(Variant(false)), "False");
  EXPECT_EQ(ValueText(Variant(automation::Null{})), std::nullopt);
}

// A value of std::nullopt means the text must be refused, which differs from reading it as 0.
struct NumericCase {
  const char* text;
  std::optional<double> value;
  // GoogleTest finds this by argument lookup; without it a failing case would be shown as raw
  // bytes, pointer included.
  friend void PrintTo(const NumericCase& c, std::ostream* out) {
    *out << ::testing::PrintToString(c.text) << " -> " << ::testing::PrintToString(c.value);
  }
};

class NumericValueTest : public ::testing::TestWithParam<NumericCase> {};

TEST_P(NumericValueTest, AcceptsDecimalNumbersOnly) {
  EXPECT_EQ(NumericValue(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// Blanks are allowed around a number but not inside it, and a point or an exponent needs digits.
// An exponent too small for a double gives 0, not a refusal.
INSTANTIATE_TEST_SUITE_P(
    Texts, NumericValueTest,
    ::testing::Values(NumericCase{"2", 2}, NumericCase{"+2", 2}, NumericCase{"-2", -2},
                      NumericCase{"2.", 2}, NumericCase{".5", 0.5}, NumericCase{"2.5", 2.5},
                      NumericCase{"1e3", 1000}, NumericCase{"1E-1", 0.1},
                      NumericCase{"-2.5e+1", -25}, NumericCase{" \t7\t ", 7},
                      NumericCase{"1e-400", 0}, NumericCase{"", std::nullopt},
                      NumericCase{"  ", std::nullopt}, NumericCase{".", std::nullopt},
                      NumericCase{"-", std::nullopt}, NumericCase{"1,000", std::nullopt},
                      NumericCase{"0x10", std::nullopt}, NumericCase{"1e", std::nullopt},
                      NumericCase{"e3", std::nullopt}, NumericCase{"1 2", std::nullopt},
                      NumericCase{"inf", std::nullopt}, NumericCase{"nan", std::nullopt},
                      NumericCase{"two", std::nullopt}, NumericCase{"++1", std::nullopt}));

// The second exponent exceeds 32 bits, so it must not wrap into a small one.
TEST(NumericValueTest, HugeExponentIsInfinite) {
  EXPECT_EQ(NumericValue("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(NumericValue("-1e99999999999"), -std::numeric_limits<double>::infinity());
}

TEST(QuantityFromTextTest, RoundsHalvesToEvenAndChecksTheRange) {
  EXPECT_EQ(QuantityFromText("0.5"), 1);  // rounds to 0, below 1
  EXPECT_EQ(QuantityFromText("1.5"), 2);
  EXPECT_EQ(QuantityFromText("2.5"), 2);
  EXPECT_EQ(QuantityFromText("2.5000001"), 3);
  EXPECT_EQ(QuantityFromText("32767.4"), 32767);
  EXPECT_EQ(QuantityFromText("32767.5"), std::nullopt);  // rounds to 32768
  // The range is checked after rounding and before raising to 1: -32768 is in range and becomes 1,
  // while -32768.6 rounds to -32769 and is refused.
  EXPECT_EQ(QuantityFromText("-32768"), 1);
  EXPECT_EQ(QuantityFromText("-32768.6"), std::nullopt);
  EXPECT_EQ(QuantityFromText("1e400"), std::nullopt);
  EXPECT_EQ(QuantityFromText("word"), 1);
}

// Leading zeros don't mean octal: "0020" is 20, not 16.
TEST(QuantityFromTextTest, PlainDigitsOfAnyLengthReadAsTheirNumber) {
  EXPECT_EQ(QuantityFromText("0"), 1);
  EXPECT_EQ(QuantityFromText("0000"), 1);
  EXPECT_EQ(QuantityFromText("7"), 7);
  EXPECT_EQ(QuantityFromText("0020"), 20);
  EXPECT_EQ(QuantityFromText("9999"), 9999);
  EXPECT_EQ(QuantityFromText("00012"), 12);
  EXPECT_EQ(QuantityFromText("32767"), 32767);
  EXPECT_EQ(QuantityFromText("32768"), std::nullopt);
  EXPECT_EQ(QuantityFromText("12a"), 1);
  EXPECT_EQ(QuantityFromText("3 "), 3);
  EXPECT_EQ(QuantityFromText(" 30"), 30);
}

TEST(HasComponentsTest, EmptyNullAndBlankCountAsNone) {
  EXPECT_EQ(HasComponents(Variant()), false);
  EXPECT_EQ(HasComponents(Variant(automation::Null{})), false);
  EXPECT_EQ(HasComponents(Variant(" ")), false);
  EXPECT_EQ(HasComponents(Variant("0")), false);
  EXPECT_EQ(HasComponents(Variant(std::int32_t{0})), false);
  EXPECT_EQ(HasComponents(Variant(std::int16_t{3})), true);
  EXPECT_EQ(HasComponents(Variant(" 2 ")), true);
  // The fraction counts as it stands; rounded half to even it would be 0, hence false.
  EXPECT_EQ(HasComponents(Variant(0.5)), true);
  EXPECT_EQ(HasComponents(Variant("some")), std::nullopt);
}

}  // namespace
}  // namespace crg
