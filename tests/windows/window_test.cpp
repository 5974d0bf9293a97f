// configreport.exe, the Win32 window, driven from outside by window messages
// as a user would drive it: BM_CLICK on its buttons, the system's file
// dialogs answered by typing the file name and pressing Open or Save, the
// message box read and closed. The test server, registered as the
// diagramming application, serves the projects through COM.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <thread>

#include "base/windows_text.h"
#include "child_program.h"
#include "support/golden_reports.h"
#include "support/test_support.h"
#include "ui/form1_logic.h"
#include "ui/win32/form1.h"

namespace crg {
namespace {

using testing::ChildProgram;
using testing::FullWindowsPath;
using ::testing::HasSubstr;
using testing::ReadFileBytes;
using testing::RunProgram;
using testing::ScratchDir;
using testing::SourcePath;
using windows::FromWide;
using windows::Widen;
namespace win32 = ui::win32;

constexpr auto kPatience = std::chrono::seconds(30);

std::string Text(HWND window) {
  wchar_t text[1024] = {};
  // Through SendMessageTimeout: the window belongs to another process.
  DWORD_PTR length = 0;
  ::SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 5000,
                        &length);
  return FromWide(text);
}

// The first visible top-level window of process `pid` of class
// `windowClass` and caption `title`, waited for; nullptr after kPatience.
HWND WaitForWindow(DWORD pid, const wchar_t* windowClass, const std::string& title) {
  struct Search {
    DWORD pid;
    const wchar_t* windowClass;
    std::string title;
    HWND found = nullptr;
  } search{pid, windowClass, title};
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    ::EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
          auto& s = *reinterpret_cast<Search*>(context);
          DWORD owner = 0;
          ::GetWindowThreadProcessId(window, &owner);
          wchar_t name[64] = {};
          ::GetClassNameW(window, name, 64);
          if (owner != s.pid || !::IsWindowVisible(window) || wcscmp(name, s.windowClass) != 0 ||
              Text(window) != s.title) {
            return TRUE;
          }
          s.found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Presses `button` of another process's window, as a click would.
void Press(HWND button) { ::PostMessageW(button, BM_CLICK, 0, 0); }

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(RunProgram(CRG_TEST_SERVER_PATH, {"/RegServer"}).status, 0u);
  }
  static void TearDownTestSuite() { RunProgram(CRG_TEST_SERVER_PATH, {"/UnregServer"}); }

  void SetUp() override {
    form_ = WaitForWindow(program_.Id(), win32::kWindowClass, ui::kProgramName);
    ASSERT_NE(form_, nullptr) << "the window did not show";
  }

  HWND Item(win32::ControlId id) const { return ::GetDlgItem(form_, id); }

  // Presses `button`, then answers the file dialog titled `title` with `path`
  // and presses its Open or Save button.
  void ChooseFile(win32::ControlId button, const std::string& title, const std::string& path) {
    Press(Item(button));
    const HWND dialog = WaitForWindow(program_.Id(), L"#32770", title);
    ASSERT_NE(dialog, nullptr) << "no dialog " << title;
    // The file name box: a combo box (cmb13) in the Explorer-style dialog.
    HWND name = ::GetDlgItem(dialog, 0x47c);
    if (name == nullptr) name = ::GetDlgItem(dialog, 0x480);  // edt1
    ASSERT_NE(name, nullptr) << "no file name box in " << title;
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Widen(path).c_str()),
                          SMTO_BLOCK, 5000, &result);
    Press(::GetDlgItem(dialog, IDOK));
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(dialog) || !::IsWindowVisible(dialog); }))
        << title << " stayed open";
  }

  // The text of the message box that the program shows, after closing it with OK.
  std::string AnswerMessageBox() {
    const HWND box = WaitForWindow(program_.Id(), L"#32770", ui::kProgramName);
    if (box == nullptr) return "(no message box)";
    const std::string text = Text(::GetDlgItem(box, 0xffff));
    Press(::GetDlgItem(box, IDOK));
    return text;
  }

  ScratchDir dir_;
  ChildProgram program_{CRG_WINDOW_PATH, {}};
  HWND form_ = nullptr;
};

class WindowGoldenReportTest : public WindowTest,
                               public ::testing::WithParamInterface<testing::GoldenCase> {};

// The reports of the Linux run, byte for byte, chosen and started in the window.
TEST_P(WindowGoldenReportTest, ReportMatchesTheLinuxRunByteForByte) {
  const std::string report = FullWindowsPath(dir_ / "report.csv");
  ChooseFile(win32::SelectProject, "Select Project",
             FullWindowsPath(SourcePath(GetParam().project)));
  ChooseFile(win32::SpecifyOutput, "Specify Output File", report);
  EXPECT_EQ(Text(Item(win32::Project)), FullWindowsPath(SourcePath(GetParam().project)));
  EXPECT_EQ(Text(Item(win32::Output_File)), report);
  if (std::string(GetParam().separator) == "tab") Press(Item(win32::chkTab));
  Press(Item(win32::StartStop));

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

// Stop during the harvest ends the program normally, without a report.
TEST_F(WindowTest, StopDuringTheHarvestEndsWithoutAReport) {
  // Enough top-level nodes that the harvest outlasts the click by far.
  std::string nodes;
  for (int i = 1; i <= 400; ++i) {
    nodes += std::string(i > 1 ? "," : "") + R"({"name":"Hub-)" + std::to_string(i) +
             R"(","values":{"Quantity":"1","Manufacturer":"M","Vendor":"V","Model/Feature":"MF"}})";
  }
  testing::WriteFileBytes(
      dir_ / "hubs.grl",
      R"({"format":"gralto-project","version":1,"diagram":{"nodes":[)" + nodes + "]}}");
  ChooseFile(win32::SelectProject, "Select Project", FullWindowsPath(dir_ / "hubs.grl"));
  ChooseFile(win32::SpecifyOutput, "Specify Output File", FullWindowsPath(dir_ / "report.csv"));
  Press(Item(win32::StartStop));
  ASSERT_TRUE(WaitUntil([&] { return Text(Item(win32::StartStop)) == "Stop"; }));
  ASSERT_TRUE(WaitUntil([&] { return Text(Item(win32::Progress)).starts_with("now processing"); }));
  const std::string status = Text(Item(win32::Progress));
  Press(Item(win32::StartStop));

  const testing::Outcome end = program_.Wait();
  EXPECT_EQ(end.status, DWORD{ui::kExitNormal}) << end.err;
  EXPECT_NE(status, "now processing node #400 of 400");
  EXPECT_THAT(dir_.Entries(), ::testing::ElementsAre("hubs.grl"));
}

// An error during the run is shown in a message box; once it is closed the
// program ends with status 1 and no report.
TEST_F(WindowTest, ErrorIsShownInAMessageBoxAndEndsWithStatusOne) {
  testing::WriteFileBytes(dir_ / "broken.grl", "{ this is not a project");
  ChooseFile(win32::SelectProject, "Select Project", FullWindowsPath(dir_ / "broken.grl"));
  ChooseFile(win32::SpecifyOutput, "Specify Output File", FullWindowsPath(dir_ / "report.csv"));
  Press(Item(win32::StartStop));
  EXPECT_THAT(AnswerMessageBox(), HasSubstr("broken.grl"));
  const testing::Outcome end = program_.Wait();
  EXPECT_EQ(end.status, DWORD{ui::kExitError});
  EXPECT_THAT(dir_.Entries(), ::testing::ElementsAre("broken.grl"));
}

// The checks of Start show their message in a box and the window stays.
TEST_F(WindowTest, StartWithoutAProjectAsksForOne) {
  Press(Item(win32::StartStop));
  EXPECT_EQ(AnswerMessageBox(), ui::kSelectProjectMessage);
  EXPECT_EQ(Text(Item(win32::StartStop)), "Start");
  // Closing the idle window ends the program normally.
  ::PostMessageW(form_, WM_CLOSE, 0, 0);
  EXPECT_EQ(program_.Wait().status, DWORD{ui::kExitNormal});
}

}  // namespace
}  // namespace crg
