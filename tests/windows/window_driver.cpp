/*
 * Drives a window of another process from outside, by window messages: it finds windows by
 * process, class and title, clicks controls, and fills in and closes the dialogs that open. Clicks
 * are posted and return before the other process has handled them, so their effects are awaited by
 * polling, up to `kPatience`. The main window is looked up once, at construction; dialogs are
 * looked up afresh on each call.
 */
#include "window_driver.h"

#include <thread>

#include "base/windows_text.h"
#include "ui/main_window_logic.h"

namespace crg::testing {

using windows::FromWide;
using windows::Widen;

// Text past 1023 characters is cut; if the send fails before anything is copied, the result is
// empty.
std::string WindowText(HWND window) {
  wchar_t text[1024] = {};
  // With a time limit: the window belongs to another process.
  DWORD_PTR length = 0;
  ::SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 5000,
                        &length);
  return FromWide(text);
}

// Looks at top-level windows only, every 50 ms, and returns null when none matches in time.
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
          // The title comes last because reading it sends a message that can wait 5 seconds; only
          // visible windows of the right process and class get one.
          if (owner != s.pid || !::IsWindowVisible(window) || wcscmp(name, s.windowClass) != 0 ||
              WindowText(window) != s.title) {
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

WindowDriver::WindowDriver(DWORD pid)
    : pid_(pid), form_(WaitForWindow(pid, ui::win32::kWindowClass, ui::kProgramName)) {}

// Posted, not sent: a click that opens a modal dialog would hold a sender until that dialog
// closed.
void WindowDriver::Press(ui::Control control) const {
  ::PostMessageW(Item(control), BM_CLICK, 0, 0);
}

// False also when the dialog is still open at the deadline, as when it refuses the name.
bool WindowDriver::ChooseFile(ui::Control button, const std::string& title,
                              const std::string& path) const {
  Press(button);
  const HWND dialog = WaitForWindow(pid_, L"#32770", title);
  if (dialog == nullptr) return false;
  // The file name box: a combo box (cmb13) in the Explorer-style dialog.
  HWND name = ::GetDlgItem(dialog, 0x47c);
  if (name == nullptr) name = ::GetDlgItem(dialog, 0x480);  // edt1
  if (name == nullptr) return false;
  // Sent, so that the name is in place before OK is posted, and `Widen`'s temporary outlives the
  // call.
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Widen(path).c_str()),
                        SMTO_BLOCK, 5000, &result);
  ::PostMessageW(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  return WaitUntil([&] { return !::IsWindow(dialog) || !::IsWindowVisible(dialog); });
}

std::string WindowDriver::AnswerMessageBox() const {
  const HWND box = WaitForWindow(pid_, L"#32770", ui::kProgramName);
  if (box == nullptr) return "(no message box)";
  // Read before OK, which destroys the box and its text.
  const std::string text = WindowText(::GetDlgItem(box, 0xffff));
  ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  // Gone before the next look for a box: one shown right after it is not
  // taken for this one.
  if (!WaitUntil([&] { return !::IsWindow(box) || !::IsWindowVisible(box); })) {
    return text + " (the box stayed open)";
  }
  return text;
}

}  // namespace crg::testing
