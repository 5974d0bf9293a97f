// configreport.exe driven from another process by window messages, as a user
// would drive it: BM_CLICK on its buttons, the system's file dialogs answered
// by typing the file name and pressing Open or Save, message boxes read and
// closed. Every wait gives up after kPatience.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

#include "ui/win32/main_window.h"

namespace crg::testing {

inline constexpr auto kPatience = std::chrono::seconds(30);

// The caption or text of a window of any process (UTF-8).
std::string WindowText(HWND window);

// The first visible top-level window of process `pid` of class `windowClass`
// and caption `title`, waited for; nullptr after kPatience.
HWND WaitForWindow(DWORD pid, const wchar_t* windowClass, const std::string& title);

// Waits until `condition` holds; false after kPatience.
bool WaitUntil(const std::function<bool()>& condition);

class WindowDriver {
 public:
  // Waits for MainWindow of process `pid`; Found() tells whether it showed.
  explicit WindowDriver(DWORD pid);

  bool Found() const { return form_ != nullptr; }
  HWND Form() const { return form_; }
  HWND Item(ui::Control control) const { return ::GetDlgItem(form_, ui::win32::IdOf(control)); }
  std::string Text(ui::Control control) const { return WindowText(Item(control)); }

  // Presses a button of the window, as a click would.
  void Press(ui::Control control) const;
  // Presses `button`, then answers the file dialog titled `title` with `path`
  // and presses its Open or Save button; false when that did not work.
  bool ChooseFile(ui::Control button, const std::string& title, const std::string& path) const;
  // The text of the message box that the program shows, after closing it with
  // OK and waiting until it is gone.
  std::string AnswerMessageBox() const;

 private:
  DWORD pid_;
  HWND form_;
};

}  // namespace crg::testing
