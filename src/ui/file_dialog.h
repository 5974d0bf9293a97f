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

#include <deque>
#include <optional>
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

  // Scripted answers for tests: while any are queued a view does not show its
  // dialog but takes the answers from the front, one each time it would ask
  // the user. std::nullopt stands for Cancel; running out of answers cancels.
  void setNextFileName(std::optional<std::string> answer) { script.push_back(std::move(answer)); }
  bool HasScriptedAnswers() const { return !script.empty(); }
  // The next scripted answer; std::nullopt (Cancel) when none is left.
  std::optional<std::string> TakeScriptedAnswer() {
    if (script.empty()) return std::nullopt;
    std::optional<std::string> answer = std::move(script.front());
    script.pop_front();
    return answer;
  }

  std::deque<std::optional<std::string>> script;
};

}  // namespace crg::ui
