// Drives configreport.exe into the middle of a run for scripts/screenshot-windows:
//
//   window_screenshot_driver PROGRAM PROJECT REPORT NODE READY GO
//
// starts PROGRAM, chooses PROJECT and REPORT through its dialogs, presses Start,
// and once the status line reads top-level node NODE or later writes the
// window's place on the screen ("left top right bottom") to the file READY.
// When the file GO appears it presses Stop and waits for the program's end.
// Exit status 0 when all went so.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/windows_text.h"
#include "child_program.h"
#include "window_driver.h"

namespace {

using crg::testing::WaitUntil;

int Fail(const char* what) {
  std::fprintf(stderr, "window_screenshot_driver: %s\n", what);
  return 1;
}

// The number of the top-level node that the status line reads, or 0.
int NodeShown(const std::string& status) {
  constexpr std::string_view kPrefix = "now processing node #";
  if (!status.starts_with(kPrefix)) return 0;
  return std::atoi(status.c_str() + kPrefix.size());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 7) return Fail("usage: PROGRAM PROJECT REPORT NODE READY GO");
  const std::string project = crg::windows::FromWide(argv[2]);
  const std::string report = crg::windows::FromWide(argv[3]);
  const int node = _wtoi(argv[4]);
  const std::filesystem::path ready = argv[5];
  const std::filesystem::path go = argv[6];

  crg::testing::ChildProgram program(crg::windows::FromWide(argv[1]), {});
  const crg::testing::WindowDriver window(program.Id());
  if (!window.Found()) return Fail("the window did not show");
  if (!window.ChooseFile(crg::ui::Control::SelectProject, "Select Project", project)) {
    return Fail("cannot choose the project");
  }
  if (!window.ChooseFile(crg::ui::Control::SpecifyReport, "Specify Output File", report)) {
    return Fail("cannot choose the report");
  }
  window.Press(crg::ui::Control::StartStop);
  if (!WaitUntil([&] { return NodeShown(window.Text(crg::ui::Control::Progress)) >= node; })) {
    return Fail("the run did not reach the node");
  }
  RECT place{};
  ::GetWindowRect(window.Form(), &place);
  if (FILE* out = _wfopen(ready.c_str(), L"w")) {
    std::fprintf(out, "%ld %ld %ld %ld\n", place.left, place.top, place.right, place.bottom);
    std::fclose(out);
  }
  while (!std::filesystem::exists(go)) ::Sleep(50);
  window.Press(crg::ui::Control::StartStop);
  return program.Wait().status == 0 ? 0 : Fail("the program did not end normally");
}
