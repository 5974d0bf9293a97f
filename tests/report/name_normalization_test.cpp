/*
 * Checks how a trailing instance number is cut from a name, first on single strings and then on
 * the records of a table. A list of cases runs through the production scan, the reference scan and
 * the whole report; random names then compare the two scans with each other. The remaining tests
 * cover the 16-bit limit on the scan position, which counts characters and not bytes, the sharing
 * of equal names after normalization, and the error text for an overlong name.
 */
#include "report/name_normalization.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/errors.h"
#include "reference_consolidation.h"
#include "report/configuration_merging.h"
#include "report/level_indentation.h"
#include "report/report_file.h"
#include "support/test_support.h"
#include "table_builder.h"

namespace crg {
namespace {

using testing::kCommaHeader;

using testing::BuildTable;

struct SuffixCase {
  std::string input;
  std::string result;
  // GoogleTest finds this by argument-dependent lookup; the quoted form keeps trailing blanks
  // visible in a failure message.
  friend void PrintTo(const SuffixCase& c, std::ostream* out) {
    *out << ::testing::PrintToString(c.input) << " -> " << ::testing::PrintToString(c.result);
  }
};

class StripInstanceSuffixTest : public ::testing::TestWithParam<SuffixCase> {};

TEST_P(StripInstanceSuffixTest, CutsOneTrailingNumberAfterADash) {
  EXPECT_EQ(StripInstanceSuffix(GetParam().input), GetParam().result);
  // The reference has to meet the same expectations, since the random test below takes its answer
  // as the right one.
  EXPECT_EQ(reference::StripInstanceSuffix(GetParam().input), GetParam().result);
}

TEST_P(StripInstanceSuffixTest, ReportShowsTheCutName) {
  ComponentTable table = BuildTable({{GetParam().input}});
  NormalizeNames(table);
  MergeIdenticalConfigurations(table);
  IndentByLevel(table);
  // The result is pasted into the expected line unchanged, so a case whose result needs quotes,
  // such as one with a comma, or an apostrophe against formulas would fail here.
  EXPECT_EQ(FormatReport(table, ","), kCommaHeader +
                                          "\r\n"
                                          "   " +
                                          GetParam().result + ",M,V,MF,,1\r\n");
}

// The scan runs from the right: digits, optional blanks, then a dash. Characters after the number
// are skipped unless they are blanks, dashes or parentheses, so "Card-2x" is cut but "Card-2 x" is
// not. Blanks before the dash stay ("Card - 12" gives "Card "), and one number goes per call
// ("A-1-2" gives "A-1"). A dash in first place cuts nothing, as the name would become empty.
INSTANTIATE_TEST_SUITE_P(
    Names, StripInstanceSuffixTest,
    ::testing::Values(SuffixCase{"Card-2", "Card"}, SuffixCase{"Card-2 ", "Card"},
                      SuffixCase{"Card- 2", "Card"}, SuffixCase{"Card-  2", "Card"},
                      SuffixCase{"Card - 12", "Card "}, SuffixCase{"Card -2", "Card "},
                      SuffixCase{"A-1-2", "A-1"}, SuffixCase{"Card--2", "Card-"},
                      SuffixCase{"Slot 3-2", "Slot 3"}, SuffixCase{"Card-1.5", "Card"},
                      SuffixCase{"Card-2x", "Card"}, SuffixCase{"Router-12a", "Router"},
                      SuffixCase{"Card 2", "Card 2"}, SuffixCase{"Card2", "Card2"},
                      SuffixCase{"Card(2)", "Card(2)"}, SuffixCase{"Card-2)", "Card-2)"},
                      SuffixCase{"Card-(2)", "Card-(2)"}, SuffixCase{"Card-x2", "Card-x2"},
                      SuffixCase{"Card-2 x", "Card-2 x"}, SuffixCase{"Card-12 34", "Card-12 34"},
                      SuffixCase{"Card-", "Card-"}, SuffixCase{"-2", "-2"}, SuffixCase{" -2", " "},
                      SuffixCase{"12", "12"}, SuffixCase{"", ""}, SuffixCase{"   ", "   "},
                      // UTF-8 names: only ASCII characters steer the cut.
                      SuffixCase{"Kärtchen-2", "Kärtchen"}, SuffixCase{"Карта - 12", "Карта "},
                      SuffixCase{"Ü-3", "Ü"}, SuffixCase{"Card-2€", "Card"},
                      SuffixCase{"Card-\xEF\xBC\x92", "Card-\xEF\xBC\x92"}
                      // a full-width digit is no digit
                      ));

TEST(StripInstanceSuffixScanTest, AgreesWithAScanByCharactersOnRandomNames) {
  // Each piece is one whole UTF-8 character of one to four bytes, so every joined name is valid
  // UTF-8.
  const std::vector<std::string> pieces = {"a", "Z", " ", "-", "(", ")",
                                           "0", "7", ".", "é", "€", "\xF0\x9F\x93\xA1"};
  // The fixed seed gives the same names in every run, so a failure can be repeated.
  std::mt19937 random(31);
  for (int i = 0; i < 20000; ++i) {
    std::string name;
    const int length = static_cast<int>(random() % 10);
    for (int k = 0; k < length; ++k) name += pieces[random() % pieces.size()];
    ASSERT_EQ(StripInstanceSuffix(name), reference::StripInstanceSuffix(name)) << name;
  }
}

// 32765 characters plus "-2" make 32767, the largest 16-bit position. The second name has 65532
// bytes and still passes.
TEST(StripInstanceSuffixScanTest, ScansNamesUpTo32767Characters) {
  EXPECT_EQ(StripInstanceSuffix(std::string(32765, 'x') + "-2"), std::string(32765, 'x'));
  std::string wide;
  for (int i = 0; i < 32765; ++i) wide += "é";  // 65530 bytes, 32765 characters
  EXPECT_EQ(StripInstanceSuffix(wide + "-2"), wide);
}

TEST(StripInstanceSuffixScanTest, LongerNamesOverflowTheScanPosition) {
  // A blank name would come back unchanged, but its length is checked before the scan starts.
  EXPECT_THROW(StripInstanceSuffix(std::string(32768, ' ')), OverflowError);
  std::string wide;
  for (int i = 0; i < 32768; ++i) wide += "é";
  EXPECT_THROW(StripInstanceSuffix(wide), OverflowError);
  EXPECT_THROW(reference::StripInstanceSuffix(wide), OverflowError);
}

TEST(NormalizeNamesTest, CutsEveryRecordsName) {
  ComponentTable table = BuildTable({{"Rack-1"}, {"Shelf-12", 1}, {"Card 2", 2}, {"Card-x", 2}});
  NormalizeNames(table);
  EXPECT_EQ(table.Texts(1).Name, "Rack");
  EXPECT_EQ(table.Texts(2).Name, "Shelf");
  EXPECT_EQ(table.Texts(3).Name, "Card 2");
  EXPECT_EQ(table.Texts(4).Name, "Card-x");
}

TEST(NormalizeNamesTest, RecordsThatShareANameShareItsNormalForm) {
  // Shared names as the harvest's text pool gives them, with other names
  // between them: every record of one name ends up holding one normal form.
  ComponentTable table;
  const SharedText port("Port-1");
  const SharedText rack("Rack");
  for (const SharedText& name : {port, rack, port, rack, port}) {
    table.SetTexts(table.AppendRecord(), {name, "", "", ""});
  }
  NormalizeNames(table);
  EXPECT_EQ(table.Texts(1).Name, "Port");
  EXPECT_TRUE(table.Texts(1).Name.SharesWith(table.Texts(3).Name));
  EXPECT_TRUE(table.Texts(1).Name.SharesWith(table.Texts(5).Name));
  // "Rack" has nothing to cut, so its records go on sharing the original text instead of getting
  // an equal copy.
  EXPECT_TRUE(table.Texts(2).Name.SharesWith(rack));
  EXPECT_TRUE(table.Texts(4).Name.SharesWith(rack));
}

TEST(NormalizeNamesTest, OverlongNameFailsNamingTheRecordAndTheLength) {
  ComponentTable table = BuildTable({{"Rack-1"}, {std::string(40000, 'n') + "-1", 1}});
  try {
    NormalizeNames(table);
    FAIL() << "no overflow";
  } catch (const OverflowError& error) {
    EXPECT_THAT(error.what(), ::testing::HasSubstr("record 2 \"nnnn"));
    // 40000 letters plus "-1" make 40002 characters.
    EXPECT_THAT(error.what(), ::testing::HasSubstr(" is 40002,"));
  }
}

}  // namespace
}  // namespace crg
