// What the window logic (MainWindowLogic) asks of a toolkit's window: the few
// things that differ between Qt and Win32. A view draws the controls, forwards
// their clicks and the close box to the logic, and decides nothing itself.
#pragma once

#include <string>

#include "ui/file_dialog.h"
#include "ui/window_layout.h"

namespace crg::ui {

class WindowView {
 public:
  virtual ~WindowView() = default;

  // Sets the caption of a button or label to `text` (UTF-8). The status line
  // (Progress) changes on every top-level node: a view takes the text at once
  // and may paint it at its next pass over pending events.
  virtual void SetCaption(Control control, const std::string& text) = 0;
  // Selects the option button `option` (CommaOption or TabOption), clearing the other.
  virtual void SelectOption(Control option) = 0;
  // Whether the option button `option` is selected.
  virtual bool IsSelected(Control option) const = 0;

  // A modal message box titled with the program's name: the text and one OK
  // button; returns once the user has closed it. `error` marks the message of
  // the error that ends the program.
  virtual void ShowMessage(const std::string& text, bool error) = 0;

  // Shows `dialog` as an open or save dialog and returns when the user has
  // chosen a file (fileName set to it) or cancelled (fileName unchanged).
  // Clicks on the window wait until the dialog is closed; the close box does
  // not: it reaches the logic's OnCloseBox while the dialog shows.
  virtual void ShowFileDialog(DialogKind kind, FileDialog& dialog) = 0;

  // Handles the user's pending events (clicks, key presses, paints), then
  // returns; the logic's handlers may run inside.
  virtual void PassPendingEvents() = 0;

  // Offers `control` to the user or takes it away: a control not enabled
  // takes no click and shows that it does not.
  virtual void SetEnabled(Control control, bool enabled) = 0;

  // Takes the window off the screen and makes the view's event loop return
  // `status` once the handler that asks has returned: the program ends
  // through its `main`. Nothing more reaches the logic.
  virtual void EndEventLoop(int status) = 0;
};

}  // namespace crg::ui
