// The choices of the window's project (open) and report (save) dialogs, for
// the tests of the checks they ask for.
#pragma once

#include "ui/file_dialog.h"

namespace crg::ui::testing {

inline FileDialog OpenChoices() {
  FileDialog dialog;
  dialog.fileMustExist = dialog.keepCurrentDirectory = dialog.hideReadOnlyChoice = true;
  return dialog;
}

inline FileDialog SaveChoices() {
  FileDialog dialog;
  dialog.refuseReadOnly = dialog.pathMustExist = dialog.keepCurrentDirectory =
      dialog.hideReadOnlyChoice = dialog.overwritePrompt = true;
  return dialog;
}

}  // namespace crg::ui::testing
