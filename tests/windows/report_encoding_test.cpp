// The report's encoding on Windows: the ANSI code page where it holds every
// character of the report, UTF-8 with a byte-order mark where it does not
// (and the run's notice says so), an error where the run asks for the code
// page alone. Written in this process (the batch front end's and the window's
// notices are tested with their programs).
#include "report/report_encoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include "base/errors.h"
#include "report/report_file.h"
#include "support/test_support.h"

namespace crg {
namespace {

using ::testing::HasSubstr;
using testing::ReadFileBytes;
using testing::ScratchDir;

class ReportEncodingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << ::GetACP() << ", not 1252";
    run.OutputPath = (dir / "report.csv").string();
    run.Separator = ",";
  }

  // One top-level record of `name` made by `maker`.
  void Record(const std::string& name, const std::string& maker = "M") {
    const RecordIndex index = run.Components.AppendRecord();
    run.Components.SetTexts(index, {name, maker, "V", "MF"});
    ComponentRecord& record = run.Components[index];
    record.Parent = kNoRecord;
    record.TotalQuantity = 1;
  }

  std::string Report() const { return ReadFileBytes(dir / "report.csv"); }

  ScratchDir dir;
  RunState run;
};

const std::string kBody = testing::kCommaHeader + "\r\n";

TEST_F(ReportEncodingTest, TextTheCodePageHoldsIsWrittenInIt) {
  Record(
      "Gr\xC3\xB6\xC3\x9F"
      "e \xE2\x82\xAC");  // "Größe €": in Windows-1252
  WriteReport(run);
  EXPECT_EQ(Report(), kBody +
                          "Gr\xF6\xDF"
                          "e \x80,M,V,MF,,1\r\n");
  EXPECT_EQ(run.ReportNotice, "");
}

TEST_F(ReportEncodingTest, TextTheCodePageCannotHoldMakesTheReportUtf8WithAByteOrderMark) {
  Record("Switch");
  Record("\xD0\x9A\xD0\xBE\xD0\xBC\xD0\xBC\xD1\x83\xD1\x82\xD0\xB0\xD1\x82\xD0\xBE\xD1\x80-1",
         "\xE8\x8F\xAF\xE7\x82\xBA");  // "Коммутатор-1" by "華為"
  WriteReport(run);
  EXPECT_EQ(Report(), "\xEF\xBB\xBF" + kBody + "Switch,M,V,MF,,1\r\n\r\n" +
                          "\xD0\x9A\xD0\xBE\xD0\xBC\xD0\xBC\xD1\x83\xD1\x82\xD0\xB0\xD1\x82\xD0"
                          "\xBE\xD1\x80-1,\xE8\x8F\xAF\xE7\x82\xBA,V,MF,,1\r\n");
  EXPECT_THAT(run.ReportNotice, HasSubstr("is written in UTF-8 with a byte-order mark"));
  EXPECT_THAT(run.ReportNotice, HasSubstr("the Windows code page 1252 cannot hold the name"));
  EXPECT_THAT(run.ReportNotice, HasSubstr("of record 2"));
}

TEST_F(ReportEncodingTest, TheCodePageAloneRefusesTextItCannotHoldAndWritesNothing) {
  Record("\xE8\xB7\xAF\xE7\x94\xB1\xE5\x99\xA8 Core");  // "路由器 Core"
  run.Encoding = ReportEncoding::Local;
  try {
    WriteReport(run);
    ADD_FAILURE() << "written";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), HasSubstr("in the Windows code page 1252: it cannot hold the name"));
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "report.csv"));
}

TEST_F(ReportEncodingTest, Utf8IsWrittenWhenAskedForEvenWhereTheCodePageWouldDo) {
  Record(
      "Gr\xC3\xB6\xC3\x9F"
      "e");
  run.Encoding = ReportEncoding::Utf8;
  WriteReport(run);
  EXPECT_EQ(Report(), "\xEF\xBB\xBF" + kBody +
                          "Gr\xC3\xB6\xC3\x9F"
                          "e,M,V,MF,,1\r\n");
  EXPECT_EQ(run.ReportNotice, "");
}

}  // namespace
}  // namespace crg
