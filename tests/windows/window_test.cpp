// configreport.exe, the Win32 window, driven from outside by window messages
// as a user would drive it: BM_CLICK on its buttons, the system's file
// dialogs answered by typing the file name and pressing Open or Save, the
// message box read and closed. The test server, registered as the
// diagramming application, serves the projects through COM.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include "base/windows_text.h"
#include "child_program.h"
#include "support/golden_reports.h"
#include "support/test_support.h"
#include "ui/main_window_logic.h"
#include "ui/win32/main_window.h"
#include "window_driver.h"

namespace crg {
namespace {

using testing::ChildProgram;
using testing::FullWindowsPath;
using ::testing::HasSubstr;
using testing::ReadFileBytes;
using testing::RunProgram;
using testing::ScratchDir;
using testing::SourcePath;
using testing::WaitUntil;

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(RunProgram(CRG_TEST_SERVER_PATH, {"/RegServer"}).status, 0u);
  }
  static void TearDownTestSuite() { RunProgram(CRG_TEST_SERVER_PATH, {"/UnregServer"}); }

  void SetUp() override { ASSERT_TRUE(window_.Found()) << "the window did not show"; }

  std::string Text(ui::Control id) const { return window_.Text(id); }
  void Press(ui::Control id) const { window_.Press(id); }
  void ChooseFile(ui::Control button, const std::string& title, const std::string& path) {
    ASSERT_TRUE(window_.ChooseFile(button, title, path)) << title;
  }

  ScratchDir dir_;
  ChildProgram program_{CRG_WINDOW_PATH, {}};
  testing::WindowDriver window_{program_.Id()};
};

class WindowGoldenReportTest : public WindowTest,
                               public ::testing::WithParamInterface<testing::GoldenCase> {};

// The reports of the Linux run, byte for byte, chosen and started in the window.
TEST_P(WindowGoldenReportTest, ReportMatchesTheLinuxRunByteForByte) {
  const std::string report = FullWindowsPath(dir_ / "report.csv");
  ChooseFile(ui::Control::SelectProject, "Select Project",
             FullWindowsPath(SourcePath(GetParam().project)));
  ChooseFile(ui::Control::SpecifyReport, "Specify Output File", report);
  EXPECT_EQ(Text(ui::Control::ProjectLabel), FullWindowsPath(SourcePath(GetParam().project)));
  EXPECT_EQ(Text(ui::Control::ReportLabel), report);
  if (std::string(GetParam().separator) == "tab") Press(ui::Control::TabOption);
  Press(ui::Control::StartStop);

  const testing::Outcome end = program_.Wait();
  ASSERT_EQ(end.status, DWORD{ui::kExitNormal}) << end.err;
  const std::string expected = ReadFileBytes(SourcePath(GetParam().expected));
  const std::string actual = ReadFileBytes(dir_ / "report.csv");
  EXPECT_EQ(actual.size(), expected.size());
  EXPECT_EQ(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(Projects, WindowGoldenReportTest,
                         ::testing::ValuesIn(testing::GoldenReports()),
                         [](const auto& instance) { return std::string(instance.param.title); });

class WindowStopTest : public WindowTest, public ::testing::WithParamInterface<bool> {};

// Stop, or the close box, during the harvest ends the program normally,
// without a report.
TEST_P(WindowStopTest, StopDuringTheHarvestEndsWithoutAReport) {
  // Enough top-level nodes that the harvest outlasts the click by far.
  std::string nodes;
  for (int i = 1; i <= 400; ++i) {
    nodes += std::string(i > 1 ? "," : "") + R"({"name":"Hub-)" + std::to_string(i) +
             R"(","values":{"Quantity":"1","Manufacturer":"M","Vendor":"V","Model/Feature":"MF"}})";
  }
  testing::WriteFileBytes(
      dir_ / "hubs.grl",
      R"({"format":"gralto-project","version":1,"diagram":{"nodes":[)" + nodes + "]}}");
  ChooseFile(ui::Control::SelectProject, "Select Project", FullWindowsPath(dir_ / "hubs.grl"));
  ChooseFile(ui::Control::SpecifyReport, "Specify Output File",
             FullWindowsPath(dir_ / "report.csv"));
  Press(ui::Control::StartStop);
  ASSERT_TRUE(WaitUntil([&] { return Text(ui::Control::StartStop) == "Stop"; }));
  ASSERT_TRUE(WaitUntil([&] { return Text(ui::Control::Progress).starts_with("now processing"); }));
  const std::string status = Text(ui::Control::Progress);
  if (GetParam()) {
    ::PostMessageW(window_.Form(), WM_CLOSE, 0, 0);
  } else {
    Press(ui::Control::StartStop);
  }

  const testing::Outcome end = program_.Wait();
  EXPECT_EQ(end.status, DWORD{ui::kExitNormal}) << end.err;
  EXPECT_NE(status, "now processing node #400 of 400");
  EXPECT_THAT(dir_.Entries(), ::testing::ElementsAre("hubs.grl"));
}

INSTANTIATE_TEST_SUITE_P(ButtonOrCloseBox, WindowStopTest, ::testing::Bool(),
                         [](const auto& instance) {
                           return std::string(instance.param ? "CloseBox" : "StopButton");
                         });

// An error during the run is shown in a message box; once it is closed the
// program ends with status 1 and no report.
TEST_F(WindowTest, ErrorIsShownInAMessageBoxAndEndsWithStatusOne) {
  testing::WriteFileBytes(dir_ / "broken.grl", "{ this is not a project");
  ChooseFile(ui::Control::SelectProject, "Select Project", FullWindowsPath(dir_ / "broken.grl"));
  ChooseFile(ui::Control::SpecifyReport, "Specify Output File",
             FullWindowsPath(dir_ / "report.csv"));
  Press(ui::Control::StartStop);
  EXPECT_THAT(window_.AnswerMessageBox(), HasSubstr("broken.grl"));
  const testing::Outcome end = program_.Wait();
  EXPECT_EQ(end.status, DWORD{ui::kExitError});
  EXPECT_THAT(dir_.Entries(), ::testing::ElementsAre("broken.grl"));
}

// A name the ANSI code page cannot hold: the report is UTF-8 with a
// byte-order mark, and a message box says so before the program ends.
TEST_F(WindowTest, TextTheCodePageCannotHoldIsWrittenInUtf8AndAMessageSaysSo) {
  if (::GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << ::GetACP() << ", not 1252";
  const std::string name = "\xE8\xB7\xAF\xE7\x94\xB1\xE5\x99\xA8 Core";  // "路由器 Core"
  testing::WriteFileBytes(dir_ / "p.grl",
                          R"({"format":"gralto-project","version":1,"diagram":{"nodes":[)"
                          R"({"name":")" +
                              name +
                              R"(","values":{"Quantity":"1","Manufacturer":"M",)"
                              R"("Vendor":"V","Model/Feature":"MF"}}]}})");
  ChooseFile(ui::Control::SelectProject, "Select Project", FullWindowsPath(dir_ / "p.grl"));
  ChooseFile(ui::Control::SpecifyReport, "Specify Output File",
             FullWindowsPath(dir_ / "report.csv"));
  Press(ui::Control::StartStop);
  EXPECT_THAT(window_.AnswerMessageBox(),
              HasSubstr("is written in UTF-8 with a byte-order mark: the Windows code page 1252 "
                        "cannot hold the name"));
  const testing::Outcome end = program_.Wait();
  EXPECT_EQ(end.status, DWORD{ui::kExitNormal});
  EXPECT_EQ(ReadFileBytes(dir_ / "report.csv"),
            "\xEF\xBB\xBF" + testing::kCommaHeader + "\r\n   " + name + ",M,V,MF,,1\r\n");
}

// The warnings about a drawing are shown in message boxes, one after the
// other, before the run goes on; the report is then written as usual.
TEST_F(WindowTest, TheWarningsAboutADrawingAreShownBeforeTheProgramEnds) {
  const std::string drawing =
      FullWindowsPath(SourcePath("tests/e2e/fixtures/drawings/no_equipment.drawio"));
  ChooseFile(ui::Control::SelectProject, "Select Project", drawing);
  ChooseFile(ui::Control::SpecifyReport, "Specify Output File",
             FullWindowsPath(dir_ / "report.csv"));
  Press(ui::Control::StartStop);
  EXPECT_THAT(window_.AnswerMessageBox(),
              HasSubstr("page \"Plan\" gives no equipment: its 2 labelled shapes and 1 picture"));
  EXPECT_THAT(window_.AnswerMessageBox(), HasSubstr("the report lists no item"));
  const testing::Outcome end = program_.Wait();
  EXPECT_EQ(end.status, DWORD{ui::kExitNormal}) << end.err;
  EXPECT_EQ(ReadFileBytes(dir_ / "report.csv"),
            ReadFileBytes(SourcePath("tests/e2e/fixtures/drawings/no_equipment.csv")));
}

// A report name typed without an extension gets the dialog's default one.
TEST_F(WindowTest, ReportNameWithoutAnExtensionGetsCsv) {
  ChooseFile(ui::Control::SpecifyReport, "Specify Output File", FullWindowsPath(dir_ / "bom"));
  EXPECT_EQ(Text(ui::Control::ReportLabel), FullWindowsPath(dir_ / "bom.csv"));
  ::PostMessageW(window_.Form(), WM_CLOSE, 0, 0);
  EXPECT_EQ(program_.Wait().status, DWORD{ui::kExitNormal});
}

// The checks of Start show their message in a box and the window stays.
TEST_F(WindowTest, StartWithoutAProjectAsksForOne) {
  Press(ui::Control::StartStop);
  EXPECT_EQ(window_.AnswerMessageBox(), ui::kSelectProjectMessage);
  EXPECT_EQ(Text(ui::Control::StartStop), "Start");
  // Closing the idle window ends the program normally.
  ::PostMessageW(window_.Form(), WM_CLOSE, 0, 0);
  EXPECT_EQ(program_.Wait().status, DWORD{ui::kExitNormal});
}

}  // namespace
}  // namespace crg
