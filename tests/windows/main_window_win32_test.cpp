// The Win32 window as a view of the window logic: its controls, their
// identifiers, captions, places and tab order, the system dialog's request,
// the keyboard, and the status line painted at the event pass. (What the
// window decides is tested against a scripted view in main_window_logic_test; whole
// runs of configreport.exe in window_test.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/windows_text.h"
#include "ui/win32/main_window.h"

namespace crg::ui::win32 {
namespace {

using crg::windows::FromWide;

std::string Text(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return FromWide(text);
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

class MainWindowWin32Test : public ::testing::Test {
 protected:
  MainWindowWin32Test() {
    ShowWindow(form.Window(), SW_SHOW);
    SetForegroundWindow(form.Window());
    form.PassPendingEvents();
  }

  // Puts `message` for `control` in the queue, as the keyboard would, and
  // lets the window handle it.
  void Key(ControlId control, UINT message, WPARAM key) {
    PostMessageW(Item(control), message, key, 0);
    form.PassPendingEvents();
  }
  HWND Item(ControlId id) { return form.Item(id); }

  struct Shown {
    std::string text;
    bool error;
  };
  std::vector<Shown> shown;
  RunState run;
  MainWindow form{run, [](int) { FAIL() << "the process would end"; },
                  [this](const std::string& text, bool error) {
                    shown.push_back({text, error});
                  }};
};

TEST_F(MainWindowWin32Test, WindowIsFixedSizeWithCloseBoxOnly) {
  EXPECT_EQ(Text(form.Window()), "Configuration Report Generator");
  EXPECT_EQ(ClassOf(form.Window()), kWindowClass);
  const UINT dpi = GetDpiForWindow(form.Window());
  RECT client{};
  GetClientRect(form.Window(), &client);
  EXPECT_EQ(client.right, PixelsAt(5775, dpi));
  EXPECT_EQ(client.bottom, PixelsAt(4200, dpi));
  RECT window{};
  GetWindowRect(form.Window(), &window);
  EXPECT_EQ(window.left, PixelsAt(1365, dpi));
  EXPECT_EQ(window.top, PixelsAt(1575, dpi));
  const LONG_PTR style = GetWindowLongPtrW(form.Window(), GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE((style & WS_CAPTION) == WS_CAPTION);
  EXPECT_FALSE(style & WS_THICKFRAME) << "resizable";
  EXPECT_FALSE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
}

TEST_F(MainWindowWin32Test, ControlsHaveTheirIdentifierKindCaptionPlaceAndTabOrder) {
  struct Row {
    ControlId id;
    const wchar_t* windowClass;
    const char* caption;
    RECT twips;  // left, top, width, height, relative to the window's client area
  };
  const Row rows[] = {
      {StartStop, L"Button", "Start", {2280, 3600, 1215, 495}},
      {Progress, L"Static", "", {360, 360, 5055, 255}},
      {StatusHeading, L"Static", "Status:", {360, 120, 615, 255}},
      {ProjectLabel, L"Static", "", {360, 1200, 3615, 255}},
      {ProjectHeading, L"Static", "Project:", {360, 960, 615, 255}},
      {ReportLabel, L"Static", "", {360, 2040, 3615, 255}},
      {ReportHeading, L"Static", "Output File:", {360, 1800, 975, 255}},
      {SelectProject, L"Button", "Select...", {4200, 1080, 1215, 495}},
      {SpecifyReport, L"Button", "Specify...", {4200, 1920, 1215, 495}},
      {SeparatorFrame, L"Button", "Column Separator", {360, 2640, 5055, 615}},
      {CommaOption, L"Button", "Comma", {360 + 120, 2640 + 240, 2175, 255}},
      {TabOption, L"Button", "Tab", {360 + 2520, 2640 + 240, 2295, 255}},
  };
  const UINT dpi = GetDpiForWindow(form.Window());
  HWND previous = nullptr;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    const HWND control = Item(row.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(_wcsicmp(ClassOf(control).c_str(), row.windowClass), 0);
    EXPECT_EQ(Text(control), row.caption);
    RECT place{};
    GetWindowRect(control, &place);
    MapWindowPoints(nullptr, form.Window(), reinterpret_cast<POINT*>(&place), 2);
    EXPECT_EQ(place.left, PixelsAt(row.twips.left, dpi));
    EXPECT_EQ(place.top, PixelsAt(row.twips.top, dpi));
    EXPECT_EQ(place.right - place.left, PixelsAt(row.twips.right, dpi));
    EXPECT_EQ(place.bottom - place.top, PixelsAt(row.twips.bottom, dpi));
    // The window's children in tab order.
    EXPECT_EQ(
        previous == nullptr ? GetWindow(form.Window(), GW_CHILD) : GetWindow(previous, GW_HWNDNEXT),
        control);
    previous = control;
  }
  // Tab moves between the buttons and into the group of option buttons.
  std::vector<int> tabStops;
  HWND at = Item(StartStop);
  do {
    tabStops.push_back(GetDlgCtrlID(at));
    at = GetNextDlgTabItem(form.Window(), at, FALSE);
  } while (at != Item(StartStop) && tabStops.size() < 20);
  EXPECT_EQ(tabStops, (std::vector<int>{StartStop, SelectProject, SpecifyReport, CommaOption}));
}

TEST_F(MainWindowWin32Test, LoadSelectsComma) {
  EXPECT_EQ(IsDlgButtonChecked(form.Window(), CommaOption), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(form.Window(), TabOption), BST_UNCHECKED);
}

// The system's dialogs get the window's flags as they are: they are the
// system's own open-file flags.
TEST_F(MainWindowWin32Test, FileDialogsGetTheFlagsTitleFilterAndExtension) {
  const FileDialogRequest open(form.Window(), form.Logic().ProjectDialog());
  EXPECT_EQ(open.ofn.Flags, DWORD{4108});
  EXPECT_EQ(open.ofn.Flags, DWORD{OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY});
  EXPECT_STREQ(open.ofn.lpstrTitle, L"Select Project");
  const std::wstring filter = std::wstring(L"Gralto Project (*.grl)\0*.grl\0", 29) +
                              std::wstring(L"Drawings (*.drawio;*.xml;*.svg;*.png;*.vsdx)\0", 45) +
                              std::wstring(L"*.drawio;*.xml;*.svg;*.png;*.vsdx\0\0", 35);
  EXPECT_EQ(std::wstring(open.ofn.lpstrFilter, open.filter.size()), filter);
  EXPECT_EQ(open.ofn.nFilterIndex, DWORD{1});
  EXPECT_STREQ(open.ofn.lpstrDefExt, L"grl");
  EXPECT_EQ(open.ofn.hwndOwner, form.Window());

  form.Logic().ReportDialog().FileName = "C:\\Berichte\\Größe.csv";
  const FileDialogRequest save(form.Window(), form.Logic().ReportDialog());
  EXPECT_EQ(save.ofn.Flags, DWORD{34830});
  EXPECT_EQ(save.ofn.Flags, DWORD{OFN_NOREADONLYRETURN | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                                  OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT});
  EXPECT_STREQ(save.ofn.lpstrTitle, L"Specify Output File");
  EXPECT_EQ(save.ofn.lpstrFilter, nullptr);
  EXPECT_EQ(save.ofn.lpstrDefExt, nullptr);
  EXPECT_STREQ(save.ofn.lpstrFile, L"C:\\Berichte\\Größe.csv") << "starts at the last choice";
}

// A scripted answer is taken as the dialog's: the labels and the run state
// get the full path, in UTF-8 in the run state.
TEST_F(MainWindowWin32Test, DialogsSetCaptionAndUtf8Path) {
  form.Logic().ProjectDialog().setNextFileName("C:\\Netze\\Größe Ωμέγα.grl");
  SendMessageW(Item(SelectProject), BM_CLICK, 0, 0);
  EXPECT_EQ(run.ProjectPath, "C:\\Netze\\Größe Ωμέγα.grl");
  EXPECT_EQ(Text(Item(ProjectLabel)), "C:\\Netze\\Größe Ωμέγα.grl");
  form.Logic().ReportDialog().setNextFileName("C:\\Netze\\R&D.csv");
  SendMessageW(Item(SpecifyReport), BM_CLICK, 0, 0);
  EXPECT_EQ(run.OutputPath, "C:\\Netze\\R&D.csv");
  EXPECT_EQ(Text(Item(ReportLabel)), "C:\\Netze\\R&D.csv");
}

TEST_F(MainWindowWin32Test, ReturnEnterAndSpacePressTheFocusedButton) {
  for (const WPARAM key : {VK_RETURN, VK_SPACE}) {
    shown.clear();
    SetFocus(Item(StartStop));
    Key(StartStop, WM_KEYDOWN, key);
    Key(StartStop, WM_KEYUP, key);
    ASSERT_EQ(shown.size(), 1u) << "key " << key;
    EXPECT_EQ(shown[0].text, kSelectProjectMessage);
    EXPECT_FALSE(shown[0].error);
  }
  // On an option button, Return presses nothing.
  shown.clear();
  SetFocus(Item(CommaOption));
  Key(CommaOption, WM_KEYDOWN, VK_RETURN);
  EXPECT_TRUE(shown.empty());
}

TEST_F(MainWindowWin32Test, ArrowKeysMoveBetweenTheOptionButtons) {
  SetFocus(Item(CommaOption));
  Key(CommaOption, WM_KEYDOWN, VK_RIGHT);
  EXPECT_EQ(GetFocus(), Item(TabOption));
  EXPECT_TRUE(form.IsSelected(Control::TabOption));
  EXPECT_FALSE(form.IsSelected(Control::CommaOption));
}

// The status line changes on every top-level node and is painted with the
// event pass, not on each change.
TEST_F(MainWindowWin32Test, StatusIsSetOnTheControlAtTheEventPass) {
  form.Logic().SetStatus("now processing node #1 of 2");
  form.Logic().SetStatus("now processing node #2 of 2");
  EXPECT_EQ(Text(Item(Progress)), "");
  form.PassPendingEvents();
  EXPECT_EQ(Text(Item(Progress)), "now processing node #2 of 2");
}

}  // namespace
}  // namespace crg::ui::win32
