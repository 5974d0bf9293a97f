// The Win32 window as a view of the window logic: its controls, their
// identifiers, captions, places and tab order, the system dialog's request,
// the keyboard, and the status line painted at the event pass. (What the
// window decides is tested against a scripted view in main_window_logic_test; whole
// runs of configreport.exe in window_test.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/windows_text.h"
#include "support/scripted_file_chooser.h"
#include "support/test_support.h"
#include "ui/win32/main_window.h"

namespace crg::ui::win32 {
namespace {

using crg::windows::FromWide;

std::string Text(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return FromWide(text);
}

// Every character of a wide literal, its NUL characters too, but not the one
// that ends it.
template <std::size_t N>
std::wstring Chars(const wchar_t (&literal)[N]) {
  return std::wstring(literal, N - 1);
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
  void Key(Control control, UINT message, WPARAM key) {
    PostMessageW(Item(control), message, key, 0);
    form.PassPendingEvents();
  }
  HWND Item(Control control) { return form.Item(control); }

  struct Shown {
    std::string text;
    bool error;
  };
  std::vector<Shown> shown;
  std::vector<std::string> asked;  // the questions, answered from `answers`, then Yes
  std::vector<bool> answers;
  RunState run;
  crg::testing::ScriptedFileChooser chooser;
  MainWindow form{run,
                  [this](const std::string& text, bool error) {
                    shown.push_back({text, error});
                  },
                  &chooser,
                  [this](const std::string& question) {
                    asked.push_back(question);
                    if (answers.empty()) return true;
                    const bool answer = answers.front();
                    answers.erase(answers.begin());
                    return answer;
                  }};
};

TEST_F(MainWindowWin32Test, WindowIsFixedSizeWithCloseBoxOnly) {
  EXPECT_EQ(Text(form.Window()), "Configuration Report Generator");
  EXPECT_EQ(ClassOf(form.Window()), kWindowClass);
  const UINT dpi = GetDpiForWindow(form.Window());
  RECT client{};
  GetClientRect(form.Window(), &client);
  EXPECT_EQ(client.right, PixelsAt(kWindowPlace.width, static_cast<int>(dpi)));
  EXPECT_EQ(client.bottom, PixelsAt(kWindowPlace.height, static_cast<int>(dpi)));
  const LONG_PTR style = GetWindowLongPtrW(form.Window(), GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE((style & WS_CAPTION) == WS_CAPTION);
  EXPECT_FALSE(style & WS_THICKFRAME) << "resizable";
  EXPECT_FALSE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
}

// Where `control` is drawn, in the window's client coordinates.
RECT InClient(HWND control, HWND window) {
  RECT place{};
  GetWindowRect(control, &place);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
  return place;
}

bool Contains(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

const wchar_t* ClassFor(ControlKind kind) {
  return kind == ControlKind::Button || kind == ControlKind::Frame ||
                 kind == ControlKind::OptionButton
             ? L"Button"
             : L"Static";
}

TEST_F(MainWindowWin32Test, ControlsAreTheLayoutsInKindCaptionAndTabOrder) {
  HWND previous = nullptr;
  for (const ControlLayout& row : kWindowLayout) {
    SCOPED_TRACE(row.name);
    const HWND control = Item(row.control);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(GetDlgCtrlID(control), IdOf(row.control));
    EXPECT_EQ(_wcsicmp(ClassOf(control).c_str(), ClassFor(row.kind)), 0);
    EXPECT_EQ(Text(control), row.caption);
    // The window's children in the layout's tab order.
    EXPECT_EQ(
        previous == nullptr ? GetWindow(form.Window(), GW_CHILD) : GetWindow(previous, GW_HWNDNEXT),
        control);
    previous = control;
  }
  // Tab moves between the buttons and into the group of option buttons.
  std::vector<int> tabStops;
  HWND at = Item(Control::StartStop);
  do {
    tabStops.push_back(GetDlgCtrlID(at));
    at = GetNextDlgTabItem(form.Window(), at, FALSE);
  } while (at != Item(Control::StartStop) && tabStops.size() < 20);
  EXPECT_EQ(tabStops, (std::vector<int>{IdOf(Control::StartStop), IdOf(Control::SelectProject),
                                        IdOf(Control::SpecifyReport), IdOf(Control::CommaOption)}));
}

// As drawn: every control inside the client area, the options inside their
// frame, and none on top of another but a heading on the border of the field
// below it (one pixel at 96 dpi).
TEST_F(MainWindowWin32Test, EveryControlLiesInsideTheWindowAndNoneOverlapsAnother) {
  RECT client{};
  GetClientRect(form.Window(), &client);
  const int reach = PixelsAt(15, static_cast<int>(GetDpiForWindow(form.Window())));
  for (const ControlLayout& a : kWindowLayout) {
    const RECT pa = InClient(Item(a.control), form.Window());
    EXPECT_TRUE(Contains(client, pa)) << a.name;
    for (const ControlLayout& b : kWindowLayout) {
      if (&a >= &b) continue;
      const RECT pb = InClient(Item(b.control), form.Window());
      if (a.kind == ControlKind::Frame && b.kind == ControlKind::OptionButton) {
        EXPECT_TRUE(Contains(pa, pb)) << b.name;
        continue;
      }
      RECT overlap{};
      if (!IntersectRect(&overlap, &pa, &pb)) continue;
      const bool headingOverField =
          (a.kind == ControlKind::Heading || b.kind == ControlKind::Heading) &&
          overlap.bottom - overlap.top <= reach;
      EXPECT_TRUE(headingOverField) << a.name << " and " << b.name << " overlap";
    }
  }
}

// Every fixed caption, and Stop and the widest status line, fits its control
// in the control's font (a button's or option's text beside its frame or box).
TEST_F(MainWindowWin32Test, EveryCaptionFitsItsControl) {
  const auto width = [](HWND control, const std::string& text) {
    const HDC context = GetDC(control);
    const HGDIOBJ old =
        SelectObject(context, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    const std::wstring wide = crg::windows::Widen(text);
    SIZE size{};
    GetTextExtentPoint32W(context, wide.c_str(), static_cast<int>(wide.size()), &size);
    SelectObject(context, old);
    ReleaseDC(control, context);
    return size.cx;
  };
  const int box = GetSystemMetrics(SM_CXMENUCHECK) + 4;  // an option's round box and its gap
  for (const ControlLayout& row : kWindowLayout) {
    SCOPED_TRACE(row.name);
    const HWND control = Item(row.control);
    RECT area{};
    GetClientRect(control, &area);
    switch (row.kind) {
      case ControlKind::Button:
        EXPECT_LT(width(control, row.caption) + 8, area.right);
        break;
      case ControlKind::OptionButton:
        EXPECT_LT(width(control, row.caption) + box, area.right);
        break;
      case ControlKind::Heading:
        EXPECT_LE(width(control, row.caption), area.right);
        break;
      case ControlKind::Frame:
        EXPECT_LT(width(control, row.caption) + 16, area.right);
        break;
      case ControlKind::StatusLine:
        EXPECT_LT(width(control, kWidestStatusText), area.right);
        break;
      case ControlKind::PathLabel:
        break;  // a long path is shortened in its middle
    }
  }
  EXPECT_LT(width(Item(Control::StartStop), "Stop") + 8,
            InClient(Item(Control::StartStop), form.Window()).right -
                InClient(Item(Control::StartStop), form.Window()).left);
}

TEST_F(MainWindowWin32Test, LoadSelectsComma) {
  EXPECT_EQ(IsDlgButtonChecked(form.Window(), IdOf(Control::CommaOption)), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(form.Window(), IdOf(Control::TabOption)), BST_UNCHECKED);
}

// The system's dialogs get the window's flags as they are: they are the
// system's own open-file flags.
TEST_F(MainWindowWin32Test, FileDialogsGetTheFlagsTitleFilterAndExtension) {
  const FileDialogRequest open(form.Window(), form.Logic().ProjectDialog());
  EXPECT_EQ(open.ofn.Flags, DWORD{4108});
  EXPECT_EQ(open.ofn.Flags, DWORD{OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY});
  EXPECT_STREQ(open.ofn.lpstrTitle, L"Select Project");
  const std::wstring filter = Chars(L"Gralto Project (*.grl)\0*.grl\0") +
                              Chars(L"Drawings (*.vsdx;*.vsdm;*.drawio;*.xml;*.svg;*.png)\0") +
                              Chars(L"*.vsdx;*.vsdm;*.drawio;*.xml;*.svg;*.png\0") +
                              Chars(L"All files (*.*)\0*.*\0\0");
  EXPECT_EQ(std::wstring(open.ofn.lpstrFilter, open.filter.size()), filter);
  EXPECT_EQ(open.ofn.nFilterIndex, DWORD{1});
  EXPECT_STREQ(open.ofn.lpstrDefExt, L"grl");
  EXPECT_EQ(open.ofn.hwndOwner, form.Window());

  form.Logic().ReportDialog().fileName = "C:\\Berichte\\Größe.csv";
  const FileDialogRequest save(form.Window(), form.Logic().ReportDialog());
  EXPECT_EQ(save.ofn.Flags, DWORD{34830});
  EXPECT_EQ(save.ofn.Flags, DWORD{OFN_NOREADONLYRETURN | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                                  OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT});
  EXPECT_STREQ(save.ofn.lpstrTitle, L"Specify Output File");
  EXPECT_EQ(std::wstring(save.ofn.lpstrFilter, save.filter.size()),
            Chars(L"Comma-separated report (*.csv)\0*.csv\0Text report (*.txt)\0*.txt\0\0"));
  EXPECT_STREQ(save.ofn.lpstrDefExt, L"csv");
  EXPECT_STREQ(save.ofn.lpstrFile, L"C:\\Berichte\\Größe.csv") << "starts at the last choice";
}

// A path in UTF-8, as the window's run state holds it.
std::string U(const std::filesystem::path& path) { return FromWide(path.wstring()); }

// A scripted answer that passes the dialog's checks is taken as the dialog's:
// the labels and the run state get the full path, in UTF-8 in the run state.
TEST_F(MainWindowWin32Test, DialogsSetCaptionAndUtf8Path) {
  const crg::testing::ScratchDir dir;
  const auto project = dir / L"Gr\u00f6\u00dfe \u03a9\u03bc\u03ad\u03b3\u03b1.grl";
  crg::testing::WriteFileBytes(project, "");
  chooser.Answer(U(project));
  SendMessageW(Item(Control::SelectProject), BM_CLICK, 0, 0);
  EXPECT_EQ(run.ProjectPath, U(project));
  EXPECT_EQ(Text(Item(Control::ProjectLabel)), U(project));
  const auto report = dir / "R&D.csv";
  chooser.Answer(U(report));
  SendMessageW(Item(Control::SpecifyReport), BM_CLICK, 0, 0);
  EXPECT_EQ(run.OutputPath, U(report));
  EXPECT_EQ(Text(Item(Control::ReportLabel)), U(report));
  // The whole path is the label's tool tip, where the label shortens it.
  EXPECT_EQ(form.ToolTipOf(Control::ProjectLabel), U(project));
  EXPECT_EQ(form.ToolTipOf(Control::ReportLabel), U(report));
  EXPECT_TRUE(shown.empty());
}

// A chooser's answer gets the checks that the system's dialog makes of a
// typed name: a refused one is told and the chooser asked again.
TEST_F(MainWindowWin32Test, DialogsCheckAScriptedAnswerAsTheSystemsDialogDoes) {
  const crg::testing::ScratchDir dir;
  crg::testing::WriteFileBytes(dir / "campus.grl", "");
  crg::testing::WriteFileBytes(dir / "old.csv", "x");
  crg::testing::WriteFileBytes(dir / "locked.csv", "x");
  ASSERT_TRUE(SetFileAttributesW((dir / "locked.csv").c_str(), FILE_ATTRIBUTE_READONLY));

  chooser.Answer(U(dir / "missing.grl"));
  chooser.Answer(U(dir / "nofolder" / "x.grl"));
  chooser.Answer(U(dir.path()) + "\\");  // a folder
  chooser.Answer(U(dir / "campus"));     // the default extension completes it
  SendMessageW(Item(Control::SelectProject), BM_CLICK, 0, 0);
  EXPECT_EQ(run.ProjectPath, U(dir / "campus.grl"));
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].text,
            U(dir / "missing.grl") + "\nFile not found.\nCheck the file name and try again.");
  EXPECT_NE(shown[1].text.find("Path does not exist."), std::string::npos) << shown[1].text;
  EXPECT_NE(shown[2].text.find("This is a folder"), std::string::npos) << shown[2].text;
  EXPECT_FALSE(shown[0].error);

  shown.clear();
  answers = {false};  // No to replacing old.csv: the dialog asks again
  chooser.Answer(U(dir / "locked.csv"));
  chooser.Answer(U(dir / "nofolder" / "r.csv"));
  chooser.Answer(U(dir / "old.csv"));
  chooser.Answer(U(dir / "new"));
  SendMessageW(Item(Control::SpecifyReport), BM_CLICK, 0, 0);
  EXPECT_EQ(run.OutputPath, U(dir / "new.csv"));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].text.find("The file is read-only."), std::string::npos) << shown[0].text;
  EXPECT_NE(shown[1].text.find("Path does not exist."), std::string::npos) << shown[1].text;
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], U(dir / "old.csv") + " already exists.\nDo you want to replace it?");

  // Cancel, after a refusal too, leaves the last choice as it was.
  chooser.Answer(U(dir / "nofolder" / "r.csv"));
  SendMessageW(Item(Control::SpecifyReport), BM_CLICK, 0, 0);
  EXPECT_EQ(run.OutputPath, U(dir / "new.csv"));
  SetFileAttributesW((dir / "locked.csv").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(MainWindowWin32Test, ReturnEnterAndSpacePressTheFocusedButton) {
  for (const WPARAM key : {VK_RETURN, VK_SPACE}) {
    shown.clear();
    SetFocus(Item(Control::StartStop));
    Key(Control::StartStop, WM_KEYDOWN, key);
    Key(Control::StartStop, WM_KEYUP, key);
    ASSERT_EQ(shown.size(), 1u) << "key " << key;
    EXPECT_EQ(shown[0].text, kSelectProjectMessage);
    EXPECT_FALSE(shown[0].error);
  }
  // On an option button, Return presses nothing.
  shown.clear();
  SetFocus(Item(Control::CommaOption));
  Key(Control::CommaOption, WM_KEYDOWN, VK_RETURN);
  EXPECT_TRUE(shown.empty());
}

TEST_F(MainWindowWin32Test, ArrowKeysMoveBetweenTheOptionButtons) {
  SetFocus(Item(Control::CommaOption));
  Key(Control::CommaOption, WM_KEYDOWN, VK_RIGHT);
  EXPECT_EQ(GetFocus(), Item(Control::TabOption));
  EXPECT_TRUE(form.IsSelected(Control::TabOption));
  EXPECT_FALSE(form.IsSelected(Control::CommaOption));
}

// The status line changes on every top-level node and is painted with the
// event pass, not on each change.
TEST_F(MainWindowWin32Test, StatusIsSetOnTheControlAtTheEventPass) {
  form.Logic().SetStatus("now processing node #1 of 2");
  form.Logic().SetStatus("now processing node #2 of 2");
  EXPECT_EQ(Text(Item(Control::Progress)), "");
  form.PassPendingEvents();
  EXPECT_EQ(Text(Item(Control::Progress)), "now processing node #2 of 2");
}

// At 192 dpi the layout's place (1365, 1575 twips) and size put the window's
// lower part, Start with it, below a 1024 x 768 screen's work area: it is
// moved up, not resized. A window that fits stays where the layout puts it.
TEST(KeptInsideTest, TheWindowStaysInsideTheWorkArea) {
  const RECT workArea{0, 0, 1024, 728};  // a task bar of 40 pixels below
  RECT frame{0, 0, PixelsAt(kWindowPlace.width, 192), PixelsAt(kWindowPlace.height, 192)};
  AdjustWindowRectExForDpi(&frame, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, FALSE,
                           WS_EX_CONTROLPARENT, 192);
  const LONG left = PixelsAt(kWindowPlace.left, 192), top = PixelsAt(kWindowPlace.top, 192);
  const RECT place{left, top, left + frame.right - frame.left, top + frame.bottom - frame.top};
  ASSERT_GT(place.bottom, workArea.bottom) << "the case needs a window that does not fit";
  const RECT kept = KeptInside(place, workArea);
  EXPECT_EQ(kept.right - kept.left, place.right - place.left);
  EXPECT_EQ(kept.bottom - kept.top, place.bottom - place.top);
  EXPECT_EQ(kept.left, place.left) << "it fits across";
  EXPECT_EQ(kept.bottom, workArea.bottom);

  const RECT small{91, 105, 491, 400};
  const RECT same = KeptInside(small, workArea);
  EXPECT_TRUE(EqualRect(&same, &small));
  // Larger than the work area: its top left corner stays in view.
  const RECT huge = KeptInside(RECT{-50, -50, 2000, 2000}, workArea);
  EXPECT_EQ(huge.left, 0);
  EXPECT_EQ(huge.top, 0);
}

}  // namespace
}  // namespace crg::ui::win32
