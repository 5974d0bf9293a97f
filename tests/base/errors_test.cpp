// How values stand in messages: escaped, cut, and counted.
#include "base/errors.h"

#include <gtest/gtest.h>

#include <string>

namespace crg {
namespace {

// One row is the raw text and the whole expected message form, surrounding quotes included. The
// title becomes the end of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct QuotedCase {
  const char* title;
  std::string text;
  std::string shown;
};

class QuotedTest : public ::testing::TestWithParam<QuotedCase> {};

TEST_P(QuotedTest, ShowsTheValueOnOneLineAndCutsItAt200Characters) {
  EXPECT_EQ(Quoted(GetParam().text), GetParam().shown);
}

// In InvalidUtf8, C3 opens a two-byte character but 28 cannot continue it, so C3 alone is escaped
// and 28 stays as "("; ED A0 80 would encode a surrogate, so each of its bytes is escaped. The
// literals in ControlsBeyondAscii are split because "\x9B" followed directly by "b" would read as
// one longer hex escape.
INSTANTIATE_TEST_SUITE_P(
    Values, QuotedTest,
    ::testing::Values(
        QuotedCase{"Plain", "Hub-1", "\"Hub-1\""}, QuotedCase{"Empty", "", "\"\""},
        QuotedCase{"LineBreaksAndTab", "a\r\nb\tc", "\"a\\r\\nb\\tc\""},
        QuotedCase{"TerminalControls", "\x1b[2J\x07\x7f", "\"\\x1B[2J\\x07\\x7F\""},
        // U+009B is a terminal's one-character escape sequence.
        QuotedCase{"ControlsBeyondAscii",
                   "a\xC2\x9B"
                   "b\xC2\xA0",
                   "\"a\\u009Bb\xC2\xA0\""},
        QuotedCase{"InvalidUtf8", "a\xC3\x28\xFF\xED\xA0\x80", "\"a\\xC3(\\xFF\\xED\\xA0\\x80\""},
        QuotedCase{"Exactly200Characters", std::string(200, 'x'),
                   "\"" + std::string(200, 'x') + "\""},
        QuotedCase{"201Characters", std::string(201, 'x'),
                   "\"" + std::string(200, 'x') + "\xE2\x80\xA6\" (201 characters)"},
        // Characters, not bytes: 300 two-byte letters are cut after 200 of them.
        QuotedCase{"CutByCharacters",
                   [] {
                     std::string text;
                     // Two bytes a letter make 600 bytes; a cut after 200 bytes would keep only
                     // 100 letters.
                     for (int i = 0; i < 300; ++i) text += "\xC3\xA9";
                     return text;
                   }(),
                   [] {
                     std::string shown = "\"";
                     for (int i = 0; i < 200; ++i) shown += "\xC3\xA9";
                     return shown + "\xE2\x80\xA6\" (300 characters)";
                   }()},
        QuotedCase{"FiftyMegabytes", std::string(52'428'800, 'x'),
                   "\"" + std::string(200, 'x') + "\xE2\x80\xA6\" (52,428,800 characters)"}),
    [](const auto& instance) { return std::string(instance.param.title); });

TEST(QuotedTest, TakesTheQuoteItIsGiven) { EXPECT_EQ(Quoted("it's", '\''), "'it's'"); }

TEST(QuotedValueTest, EscapesItsQuoteAndTheBackslashOnlyThere) {
  EXPECT_EQ(QuotedValue(R"(19" rack \\srv\n)"), R"("19\" rack \\\\srv\\n")");
  EXPECT_EQ(QuotedValue("a\nb"), R"("a\nb")");
  EXPECT_EQ(Quoted(R"(C:\dir "x")"), R"("C:\dir "x"")");  // messages keep paths as typed
}

TEST(GroupedNumberTest, GroupsDigitsByThousands) {
  EXPECT_EQ(GroupedNumber(0), "0");
  EXPECT_EQ(GroupedNumber(999), "999");
  // The smallest number that takes a comma; 999 above is the largest without one.
  EXPECT_EQ(GroupedNumber(1000), "1,000");
  EXPECT_EQ(GroupedNumber(3'276'700), "3,276,700");
  // The largest 64-bit unsigned value, whose leading group has two digits.
  EXPECT_EQ(GroupedNumber(18'446'744'073'709'551'615u), "18,446,744,073,709,551,615");
}

}  // namespace
}  // namespace crg
