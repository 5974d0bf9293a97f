// The file dialogs the window uses to choose the project and the report file,
// whatever toolkit shows them: what they ask of the file in named choices,
// and their filters as descriptions with their patterns. Each view shows them
// with its toolkit's own dialog (src/ui/qt) or the system's (src/ui/win32,
// which maps the choices to the system's flags).
//
// What the window may rely on of a view's dialog:
//  - it returns only after the user has chosen a file that passes every check
//    the choices ask for, or cancelled;
//  - a chosen file sets fileName to its absolute path; cancelling leaves
//    fileName as it was;
//  - with keepCurrentDirectory, the process's current directory is the same
//    after the dialog as before.
#pragma once

#include <string>
#include <vector>

namespace crg::ui {

enum class DialogKind { Open, Save };

// One entry of a dialog's filter: "Comma-separated report (*.csv)" with its
// patterns "*.csv".
struct FileFilter {
  std::string description;
  std::vector<std::string> patterns;
  bool operator==(const FileFilter&) const = default;
};

// Text is UTF-8.
struct FileDialog {
  std::string title;
  std::vector<FileFilter> filters;  // the first is chosen when the dialog opens
  // Added to a chosen name that has no extension ("grl", "csv"); empty for none.
  std::string defaultExtension;
  // Full path of the last chosen file; the dialog starts there when set.
  std::string fileName;

  bool fileMustExist = false;         // open: the file must exist
  bool pathMustExist = false;         // the folder must exist
  bool refuseReadOnly = false;        // refuse a read-only file, or a folder one cannot write
  bool overwritePrompt = false;       // save: ask before replacing a file
  bool hideReadOnlyChoice = false;    // no "open as read-only" box
  bool keepCurrentDirectory = false;  // the dialog leaves the current directory as it was
};

}  // namespace crg::ui
