#include "ui/win32/main_window.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cstdlib>

#include "base/errors.h"
#include "base/windows_text.h"
#include "ui/file_dialog_checks.h"

namespace crg::ui::win32 {
namespace {

using crg::windows::FromWide;
using crg::windows::Widen;

// Labels show paths and names as they are: an ampersand is no mnemonic.
constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX;
// A label with a single border, its text centred in its height on one line.
constexpr DWORD kBorderedLabel =
    WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_SUNKEN | SS_CENTERIMAGE;
// A long path is shortened in its middle, so that the file name stays in view;
// the whole path shows as the tool tip, for which the label takes the mouse.
constexpr DWORD kPathLabel = kBorderedLabel | SS_PATHELLIPSIS | SS_NOTIFY;
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON;
// The two option buttons form one group: arrow keys move between them.
constexpr DWORD kFirstOption = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON;
constexpr DWORD kOption = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;

// The window class and style of a control of `kind`; the first option
// button opens the group of option buttons.
struct ControlClass {
  const wchar_t* windowClass;
  DWORD style;
};
ControlClass ClassOf(const ControlLayout& row) {
  switch (row.kind) {
    case ControlKind::Button:
      return {L"BUTTON", kButton};
    case ControlKind::Heading:
      return {L"STATIC", kLabel};
    case ControlKind::StatusLine:
      return {L"STATIC", kBorderedLabel};
    case ControlKind::PathLabel:
      return {L"STATIC", kPathLabel};
    case ControlKind::Frame:
      return {L"BUTTON", WS_CHILD | WS_VISIBLE | WS_GROUP | BS_GROUPBOX};
    case ControlKind::OptionButton:
      return {L"BUTTON", row.control == Control::CommaOption ? kFirstOption : kOption};
  }
  return {L"STATIC", kLabel};
}

// The window: fixed single border, a caption with the close box only.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT;

// The width of `text` in `font`, in pixels.
int TextWidth(HDC context, HFONT font, const std::string& text) {
  const HGDIOBJ old = SelectObject(context, font);
  const std::wstring wide = Widen(text);
  SIZE size{};
  GetTextExtentPoint32W(context, wide.c_str(), static_cast<int>(wide.size()), &size);
  SelectObject(context, old);
  return size.cx;
}

// Whether every fixed caption (and Stop, and the widest status line) fits its
// control in `font` at `dpi`, beside what the control draws around its text:
// a button's edges, an option's round box, a frame's indent, a label's border.
bool CaptionsFit(HFONT font, UINT dpi) {
  const int at = static_cast<int>(dpi);
  const HDC context = GetDC(nullptr);
  bool fits = true;
  for (const ControlLayout& row : kWindowLayout) {
    std::string text = row.caption;
    int around = 0;
    switch (row.kind) {
      case ControlKind::Button:
        around = PixelsAt(135, at);
        break;
      case ControlKind::OptionButton:
        around = GetSystemMetricsForDpi(SM_CXMENUCHECK, dpi) + PixelsAt(75, at);
        break;
      case ControlKind::Frame:
        around = PixelsAt(255, at);
        break;
      case ControlKind::StatusLine:
        text = kWidestStatusText;
        around = 2 * GetSystemMetricsForDpi(SM_CXEDGE, dpi) + 1;
        break;
      case ControlKind::Heading:
        break;
      case ControlKind::PathLabel:
        continue;  // a long path is shortened in its middle
    }
    if (TextWidth(context, font, text) + around > PixelsAt(row.place.width, at)) fits = false;
  }
  if (TextWidth(context, font, "Stop") + PixelsAt(135, at) >
      PixelsAt(LayoutOf(Control::StartStop).place.width, at)) {
    fits = false;
  }
  ReleaseDC(nullptr, context);
  return fits;
}

// The system's font for messages at `dpi`, made smaller where a caption would
// not fit the fixed layout in it (the layout was made for an 8-point font),
// though never below 7 pixels at 96 dpi.
HFONT FittingFont(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  }
  LOGFONTW font = metrics.lfMessageFont;
  const LONG smallest = MulDiv(7, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
  for (;;) {
    const HFONT made = CreateFontIndirectW(&font);
    if (CaptionsFit(made, dpi) || std::abs(font.lfHeight) <= smallest) return made;
    DeleteObject(made);
    font.lfHeight += font.lfHeight < 0 ? 1 : -1;
  }
}

}  // namespace

RECT KeptInside(const RECT& window, const RECT& area) {
  const LONG width = window.right - window.left;
  const LONG height = window.bottom - window.top;
  const LONG left = std::max(area.left, std::min(window.left, area.right - width));
  const LONG top = std::max(area.top, std::min(window.top, area.bottom - height));
  return RECT{left, top, left + width, top + height};
}

std::wstring SystemFilter(const std::vector<FileFilter>& filters) {
  std::wstring text;
  for (const FileFilter& filter : filters) {
    if (filter.patterns.empty()) continue;
    std::string patterns;
    for (const std::string& pattern : filter.patterns) {
      patterns += (patterns.empty() ? "" : ";") + pattern;
    }
    text += Widen(filter.description) + L'\0' + Widen(patterns) + L'\0';
  }
  if (!text.empty()) text.push_back(L'\0');
  return text;
}

DWORD SystemFlags(const FileDialog& dialog) {
  DWORD flags = 0;
  if (dialog.fileMustExist) flags |= OFN_FILEMUSTEXIST;
  if (dialog.pathMustExist) flags |= OFN_PATHMUSTEXIST;
  if (dialog.refuseReadOnly) flags |= OFN_NOREADONLYRETURN;
  if (dialog.overwritePrompt) flags |= OFN_OVERWRITEPROMPT;
  if (dialog.hideReadOnlyChoice) flags |= OFN_HIDEREADONLY;
  if (dialog.keepCurrentDirectory) flags |= OFN_NOCHANGEDIR;
  return flags;
}

FileDialogRequest::FileDialogRequest(HWND owner, const FileDialog& dialog)
    : title(Widen(dialog.title)),
      filter(SystemFilter(dialog.filters)),
      defaultExt(Widen(dialog.defaultExtension)),
      file(32768, L'\0') {
  if (!defaultExt.empty() && defaultExt.front() == L'.') defaultExt.erase(0, 1);
  const std::wstring start = Widen(dialog.fileName);
  if (start.size() < file.size()) std::copy(start.begin(), start.end(), file.begin());
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = filter.empty() ? 0 : 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
  ofn.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
  ofn.Flags = SystemFlags(dialog);
}

MainWindow::MainWindow(RunState& run, MessageSink messages, FileChooser* chooser,
                       QuestionSink questions)
    : messages_(std::move(messages)),
      questions_(std::move(questions)),
      chooser_(chooser),
      logic_(run, *this) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &MainWindow::WindowProcedure;
  // The dialog manager's window procedure handles the keyboard, so the
  // window keeps the extra bytes of a dialog.
  windowClass.cbWndExtra = DLGWINDOWEXTRA;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  windowClass.hIconSm = windowClass.hIcon;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExW(&windowClass);  // a second window finds the class registered

  window_ =
      CreateWindowExW(kWindowExStyle, kWindowClass, Widen(kProgramName).c_str(), kWindowStyle,
                      CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, nullptr, nullptr, instance, this);
  if (window_ == nullptr) {
    throw Error("cannot create the window: " + crg::windows::SystemMessage(GetLastError()));
  }
  CreateControls();
  CreateToolTips();
  Layout(GetDpiForWindow(window_));
  SetFocus(Item(Control::StartStop));
  logic_.OnLoad();
}

MainWindow::~MainWindow() {
  if (window_ != nullptr) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (font_ != nullptr) DeleteObject(font_);
}

void MainWindow::CreateControls() {
  for (const ControlLayout& row : kWindowLayout) {
    const ControlClass kind = ClassOf(row);
    CreateWindowExW(0, kind.windowClass, Widen(row.caption).c_str(), kind.style, 0, 0, 0, 0,
                    window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdOf(row.control))),
                    GetModuleHandleW(nullptr), nullptr);
  }
}

void MainWindow::CreateToolTips() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES};
  InitCommonControlsEx(&controls);
  toolTips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                              WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (toolTips_ == nullptr) return;  // the paths show without their tool tips
  // Long enough for any path, in lines as wide as the screen allows.
  SendMessageW(toolTips_, TTM_SETMAXTIPWIDTH, 0, GetSystemMetrics(SM_CXSCREEN));
  for (const ControlLayout& row : kWindowLayout) {
    if (row.kind != ControlKind::PathLabel) continue;
    TOOLINFOW tool = ToolOf(row.control);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(toolTips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

TOOLINFOW MainWindow::ToolOf(Control control) const {
  TOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;  // what every version of the common controls takes
  tool.hwnd = window_;
  tool.uId = reinterpret_cast<UINT_PTR>(Item(control));
  return tool;
}

std::string MainWindow::ToolTipOf(Control control) const {
  if (toolTips_ == nullptr) return {};
  std::vector<wchar_t> text(32768, L'\0');
  TOOLINFOW tool = ToolOf(control);
  tool.lpszText = text.data();
  SendMessageW(toolTips_, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
  return FromWide(text.data());
}

void MainWindow::Layout(UINT dpi) {
  if (dpi == 0) dpi = USER_DEFAULT_SCREEN_DPI;
  const int at = static_cast<int>(dpi);
  RECT frame{0, 0, PixelsAt(kWindowPlace.width, at), PixelsAt(kWindowPlace.height, at)};
  AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, kWindowExStyle, dpi);
  const LONG left = PixelsAt(kWindowPlace.left, at), top = PixelsAt(kWindowPlace.top, at);
  RECT window{left, top, left + frame.right - frame.left, top + frame.bottom - frame.top};
  // At a high resolution on a small screen the layout's place would put the
  // window's lower part, and Start, off the screen: it stays in the work area.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(MonitorFromPoint(POINT{left, top}, MONITOR_DEFAULTTONEAREST), &monitor)) {
    window = KeptInside(window, monitor.rcWork);
  }
  SetWindowPos(window_, nullptr, window.left, window.top, window.right - window.left,
               window.bottom - window.top, SWP_NOZORDER | SWP_NOACTIVATE);

  const HFONT font = FittingFont(dpi);
  for (const ControlLayout& row : kWindowLayout) {
    const Twips place = PlaceInWindow(row.control);
    const HWND control = Item(row.control);
    SetWindowPos(control, nullptr, PixelsAt(place.left, at), PixelsAt(place.top, at),
                 PixelsAt(place.width, at), PixelsAt(place.height, at),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
  if (font_ != nullptr) DeleteObject(font_);
  font_ = font;
}

void MainWindow::Dispatch(MSG& message) {
  if (window_ != nullptr) {
    // Return and keypad Enter press the focused button, as Space does.
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN) {
      const HWND focus = GetFocus();
      const int id = focus != nullptr && GetParent(focus) == window_ ? GetDlgCtrlID(focus) : 0;
      if (id == IdOf(Control::StartStop) || id == IdOf(Control::SelectProject) ||
          id == IdOf(Control::SpecifyReport)) {
        SendMessageW(focus, BM_CLICK, 0, 0);
        return;
      }
    }
    // Tab order, Space on a button, arrow keys between the option buttons.
    if (IsDialogMessageW(window_, &message)) return;
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

int MainWindow::RunMessageLoop() {
  MSG message;
  BOOL got;
  while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) Dispatch(message);
  return got == 0 ? static_cast<int>(message.wParam) : kExitError;
}

LRESULT CALLBACK MainWindow::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* form = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return DefDlgProcW(window, message, wParam, lParam);
  if (form->window_ == nullptr) form->window_ = window;
  return form->Handle(message, wParam, lParam);
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      if (HIWORD(wParam) == BN_CLICKED) {
        const int id = LOWORD(wParam);
        if (id == IdOf(Control::SelectProject)) {
          logic_.OnSelectProject();
          return 0;
        }
        if (id == IdOf(Control::SpecifyReport)) {
          logic_.OnSpecifyReport();
          return 0;
        }
        if (id == IdOf(Control::StartStop)) {
          logic_.OnStartStop();
          return 0;
        }
        // Enter on an option button, Escape: the window has no default button.
        if (id == IDOK || id == IDCANCEL) return 0;
      }
      break;
    }
    case WM_CLOSE:
      if (closing_ || logic_.OnCloseBox()) DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      window_ = nullptr;
      PostQuitMessage(exitStatus_);
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      // Labels and option buttons on the window's own background. The plain
      // labels are transparent: their layout overlaps the border of the
      // bordered label below them by a pixel, which stays in view.
      const HDC context = reinterpret_cast<HDC>(wParam);
      SetTextColor(context, GetSysColor(COLOR_BTNTEXT));
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      const bool heading = id >= kFirstControlId &&
                           id < kFirstControlId + static_cast<int>(kControlCount) &&
                           kWindowLayout[id - kFirstControlId].kind == ControlKind::Heading;
      if (heading) {
        SetBkMode(context, TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
      }
      SetBkColor(context, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_DPICHANGED: {
      Layout(HIWORD(wParam));
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    default:
      break;
  }
  return DefDlgProcW(window_, message, wParam, lParam);
}

void MainWindow::SetCaption(Control control, const std::string& text) {
  if (control == Control::Progress) {
    // Painted with the next event pass: the status changes on every top-level node.
    status_ = Widen(text);
    statusChanged_ = true;
    return;
  }
  const std::wstring caption = Widen(text);
  SetWindowTextW(Item(control), caption.c_str());
  if (toolTips_ != nullptr && LayoutOf(control).kind == ControlKind::PathLabel) {
    TOOLINFOW tool = ToolOf(control);
    tool.lpszText = const_cast<wchar_t*>(caption.c_str());
    SendMessageW(toolTips_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

void MainWindow::SelectOption(Control option) {
  CheckRadioButton(window_, IdOf(Control::CommaOption), IdOf(Control::TabOption), IdOf(option));
}

bool MainWindow::IsSelected(Control option) const {
  return IsDlgButtonChecked(window_, IdOf(option)) == BST_CHECKED;
}

void MainWindow::ShowMessage(const std::string& text, bool error) {
  if (messages_) {
    messages_(text, error);
    return;
  }
  MessageBoxW(window_, Widen(text).c_str(), Widen(kProgramName).c_str(),
              MB_OK | (error ? MB_ICONERROR : 0));
}

namespace {

// What the file system says of `path` (absolute).
ChosenFile ProbeFile(const std::string& path) {
  ChosenFile chosen;
  const std::wstring wide = Widen(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    chosen.exists = true;
    chosen.isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    chosen.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
  }
  std::wstring folder = wide;
  const std::size_t separator = folder.find_last_of(L"\\/");
  folder.resize(separator == std::wstring::npos ? 0 : separator + 1);
  const DWORD folderAttributes =
      folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(folder.c_str());
  chosen.folderExists = folderAttributes != INVALID_FILE_ATTRIBUTES &&
                        (folderAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // A folder's read-only attribute does not keep new files out of it, so an
  // existing folder counts as writable; one that refuses the report is found
  // when the report is written.
  chosen.folderWritable = chosen.folderExists;
  return chosen;
}

}  // namespace

bool MainWindow::AcceptAnswer(DialogKind kind, FileDialog& dialog, const std::string& name) {
  if (name.empty()) return false;
  const std::wstring named = Widen(WithDefaultExtension(name, dialog.defaultExtension));
  std::vector<wchar_t> full(32768, L'\0');
  const DWORD length =
      GetFullPathNameW(named.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return false;
  const std::string path = FromWide(full.data());
  const AnswerCheck check = CheckAnswer(kind, dialog, path, ProbeFile(path));
  bool accepted = check.outcome == AnswerCheck::Outcome::Accepted;
  if (check.outcome == AnswerCheck::Outcome::Refused) {
    ShowWarning(check.message);
  } else if (check.outcome == AnswerCheck::Outcome::AskFirst) {
    accepted = questions_
                   ? questions_(check.message)
                   : MessageBoxW(window_, Widen(check.message).c_str(), Widen(dialog.title).c_str(),
                                 MB_YESNO | MB_ICONWARNING) == IDYES;
  }
  if (accepted) dialog.fileName = path;
  return accepted;
}

void MainWindow::ShowWarning(const std::string& text) {
  if (messages_) {
    messages_(text, false);
    return;
  }
  MessageBoxW(window_, Widen(text).c_str(), Widen(kProgramName).c_str(), MB_OK | MB_ICONWARNING);
}

void MainWindow::ShowFileDialog(DialogKind kind, FileDialog& dialog) {
  if (chooser_ != nullptr) {
    // The system's dialog makes the checks of its flags on what the user
    // types; a chooser's answer gets the same checks here, and a refused one
    // asks the chooser again, as the dialog would stay open.
    while (const auto answer = chooser_->Choose(kind, dialog)) {
      if (AcceptAnswer(kind, dialog, *answer)) break;
    }
    return;
  }
  FileDialogRequest request(window_, dialog);
  const BOOL chosen =
      kind == DialogKind::Open ? GetOpenFileNameW(&request.ofn) : GetSaveFileNameW(&request.ofn);
  if (chosen) {
    dialog.fileName = FromWide(request.file.data());
  } else if (const DWORD error = CommDlgExtendedError(); error != 0) {
    ShowMessage(
        "The file dialog could not be shown (common dialog error " + std::to_string(error) + ").",
        false);
  }
}

void MainWindow::PassPendingEvents() {
  if (statusChanged_) {
    SetWindowTextW(Item(Control::Progress), status_.c_str());
    statusChanged_ = false;
  }
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));  // for the loop that waits for it
      return;
    }
    Dispatch(message);
  }
}

void MainWindow::SetEnabled(Control control, bool enabled) {
  EnableWindow(Item(control), enabled ? TRUE : FALSE);
}

void MainWindow::EndEventLoop(int status) {
  closing_ = true;
  exitStatus_ = status;
  if (window_ != nullptr) DestroyWindow(window_);
}

}  // namespace crg::ui::win32
