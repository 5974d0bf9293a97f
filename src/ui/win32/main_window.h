// MainWindow drawn with the Win32 API: the window's controls, their clicks and its
// close box handed to the window logic (MainWindowLogic), which decides everything;
// this class only implements the logic's view. The file dialogs are the
// system's common dialogs, the message boxes MessageBoxW, and the keyboard is
// the dialog manager's (Tab order, Enter and Space on a focused button, arrow
// keys between the option buttons).
#pragma once

#include <windows.h>
// After <windows.h>, which it needs.
#include <commctrl.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "table/run_state.h"
#include "ui/file_chooser.h"
#include "ui/main_window_logic.h"
#include "ui/window_view.h"

namespace crg::ui::win32 {

// A control's identifier (GetDlgCtrlID): its place in the layout's tab order
// from 100 on.
inline constexpr int kFirstControlId = 100;
constexpr int IdOf(Control control) { return kFirstControlId + static_cast<int>(control); }

// The window class of MainWindow, by which other programs (the tests) find it.
inline constexpr wchar_t kWindowClass[] = L"ConfigReportGenerator.MainWindow";

// `window` moved, not resized, so that it lies inside `area` as far as its
// size allows; where it is larger, its top left corner stays inside.
RECT KeptInside(const RECT& window, const RECT& area);

// The filters as the system takes them: each description and its patterns
// (joined by ';') ended by a null character, the whole by another one; empty
// for none.
std::wstring SystemFilter(const std::vector<FileFilter>& filters);

// The dialog's choices as the system's open-file flags: OFN_FILEMUSTEXIST
// (0x1000), OFN_PATHMUSTEXIST (0x800), OFN_NOREADONLYRETURN (0x8000),
// OFN_OVERWRITEPROMPT (0x2), OFN_HIDEREADONLY (0x4), OFN_NOCHANGEDIR (0x8).
// The project dialog's are 4108, the report dialog's 34830.
DWORD SystemFlags(const FileDialog& dialog);

// What GetOpenFileNameW / GetSaveFileNameW are given for `dialog`: its
// system flags, the title, the filter, the default extension (without its
// dot) and the last chosen file to start from. The buffers stay with it.
struct FileDialogRequest {
  FileDialogRequest(HWND owner, const FileDialog& dialog);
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
  // Answers a yes/no question (true for Yes); when null, MessageBoxW asks it.
  using QuestionSink = std::function<bool(const std::string& question)>;

  // Creates the window, hidden. `run` outlives it, and so does `chooser`,
  // which answers for the system's file dialogs where given; its answers are
  // checked as the dialogs check the user's, and what the checks tell or ask
  // goes to `messages` and `questions`.
  explicit MainWindow(RunState& run, MessageSink messages = nullptr, FileChooser* chooser = nullptr,
                      QuestionSink questions = nullptr);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND Window() const { return window_; }
  HWND Item(Control control) const { return GetDlgItem(window_, IdOf(control)); }
  MainWindowLogic& Logic() { return logic_; }
  // The tool tip of a path label: the whole path that the label may shorten.
  std::string ToolTipOf(Control control) const;

  // Handles the window's messages until the window is gone; returns the
  // program's exit status.
  int RunMessageLoop();

  // WindowView.
  void SetCaption(Control control, const std::string& text) override;
  void SelectOption(Control option) override;
  bool IsSelected(Control option) const override;
  void ShowMessage(const std::string& text, bool error) override;
  void ShowFileDialog(DialogKind kind, FileDialog& dialog) override;
  // Paints a changed status line, then handles every pending message.
  void PassPendingEvents() override;
  void SetEnabled(Control control, bool enabled) override;
  // Destroys the window; the message loop then returns `status`.
  void EndEventLoop(int status) override;

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  // Hands one message to the keyboard handling of the window or to its window.
  void Dispatch(MSG& message);
  void CreateControls();
  // The tool tips that show the path labels' whole paths.
  void CreateToolTips();
  TOOLINFOW ToolOf(Control control) const;
  // Places the window and its controls, in the font of the system's
  // messages, for the resolution `dpi`.
  void Layout(UINT dpi);
  // Checks a chooser's answer `name` as the dialog of `kind` checks a chosen
  // file; true when taken, with dialog.fileName set to its full path.
  bool AcceptAnswer(DialogKind kind, FileDialog& dialog, const std::string& name);
  // A refusal of a file dialog, with one OK button.
  void ShowWarning(const std::string& text);

  MessageSink messages_;
  QuestionSink questions_;
  FileChooser* chooser_;
  MainWindowLogic logic_;
  HWND window_ = nullptr;
  HWND toolTips_ = nullptr;
  HFONT font_ = nullptr;
  // The status line's text, set on the control at the next event pass.
  std::wstring status_;
  bool statusChanged_ = false;
  bool closing_ = false;
  int exitStatus_ = kExitNormal;
};

}  // namespace crg::ui::win32
