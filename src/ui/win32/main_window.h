// MainWindow drawn with the Win32 API: the window's controls, their clicks and its
// close box handed to the window logic (MainWindowLogic), which decides everything;
// this class only implements the logic's view. The file dialogs are the
// system's common dialogs, the message boxes MessageBoxW, and the keyboard is
// the dialog manager's (Tab order, Enter and Space on a focused button, arrow
// keys between the option buttons).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "table/run_state.h"
#include "ui/main_window_logic.h"
#include "ui/window_view.h"

namespace crg::ui::win32 {

// The controls named for their job; the values are their identifiers
// (GetDlgCtrlID), in tab order.
enum ControlId : int {
  StartStop = 100,
  Progress,
  StatusHeading,
  ProjectLabel,
  ProjectHeading,
  ReportLabel,
  ReportHeading,
  SelectProject,
  SpecifyReport,
  SeparatorFrame,
  CommaOption,
  TabOption,
};

// The window class of MainWindow, by which other programs (the tests) find it.
inline constexpr wchar_t kWindowClass[] = L"ConfigReportGenerator.MainWindow";

// One control of the window's definition: place and size in twips, the option
// buttons relative to their frame.
struct ControlDefinition {
  ControlId id;
  const wchar_t* windowClass;
  const wchar_t* caption;
  DWORD style;
  int left, top, width, height;
  bool inFrame;
};

// `twips` in pixels at `dpi` (1440 twips make an inch).
inline int PixelsAt(int twips, UINT dpi) { return MulDiv(twips, static_cast<int>(dpi), 1440); }

// The common dialog's filter "description|pattern|..." as the system takes
// it: each part ended by a null character, the whole by another one.
std::wstring SystemFilter(std::string_view filter);

// What GetOpenFileNameW / GetSaveFileNameW are given for `dialog`: the flags
// as they are, the title, the filter, the default extension (without its
// dot) and the last chosen file to start from. The buffers stay with it.
struct FileDialogRequest {
  FileDialogRequest(HWND owner, const CommonDialog& dialog);
  FileDialogRequest(const FileDialogRequest&) = delete;
  FileDialogRequest& operator=(const FileDialogRequest&) = delete;

  OPENFILENAMEW ofn{};
  std::wstring title;
  std::wstring filter;
  std::wstring defaultExt;
  std::vector<wchar_t> file;
};

class MainWindow : public WindowView {
 public:
  // Tells the user a message; when null, MessageBoxW shows it.
  using MessageSink = std::function<void(const std::string& text, bool error)>;

  // Creates the window, hidden. `run` outlives it; `endProcess` as for
  // MainWindowLogic.
  explicit MainWindow(RunState& run, MainWindowLogic::ProcessEnd endProcess = EndProcessNow,
                      MessageSink messages = nullptr);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND Window() const { return window_; }
  HWND Item(ControlId id) const { return GetDlgItem(window_, id); }
  MainWindowLogic& Logic() { return logic_; }

  // Handles the window's messages until it is closed; returns the exit status.
  int RunMessageLoop();

  // WindowView.
  void SetCaption(Control control, const std::string& text) override;
  void SelectOption(Control option) override;
  bool IsSelected(Control option) const override;
  void ShowMessage(const std::string& text, bool error) override;
  void ShowFileDialog(DialogKind kind, CommonDialog& dialog) override;
  // Paints a changed status line, then handles every pending message.
  void PassPendingEvents() override;
  void Close() override;

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  // Hands one message to the keyboard handling of the window or to its window.
  void Dispatch(MSG& message);
  void CreateControls();
  // Places the window and its controls, in the font of the system's
  // messages, for the resolution `dpi`.
  void Layout(UINT dpi);

  MessageSink messages_;
  MainWindowLogic logic_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  // The status line's text, set on the control at the next event pass.
  std::wstring status_;
  bool statusChanged_ = false;
  bool closing_ = false;
};

}  // namespace crg::ui::win32
