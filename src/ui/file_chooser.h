// What answers the window's file dialogs in the user's place, for tests and
// tools that run the window without a user. A view given one shows no dialog:
// it asks the chooser each time its dialog would ask the user, and checks the
// answer as it would check the user's.
#pragma once

#include <optional>
#include <string>

#include "ui/file_dialog.h"

namespace crg::ui {

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // The name the user would give `dialog` of `kind` (UTF-8, absolute or
  // relative to the current directory), or std::nullopt for Cancel.
  virtual std::optional<std::string> Choose(DialogKind kind, const FileDialog& dialog) = 0;
};

}  // namespace crg::ui
