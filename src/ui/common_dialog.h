// The file dialogs the window uses to choose the project and the report file,
// with the members and the flag values of the platform's common dialog that
// the window was designed around. Each view shows them with its toolkit's own
// dialog (src/ui/qt, src/ui/win32).
//
// What the window may rely on of a view's dialog:
//  - it returns only after the user has chosen a file that passes every check
//    the Flags ask for, or cancelled;
//  - a chosen file sets FileName to its absolute path; cancelling leaves
//    FileName as it was;
//  - the process's current directory is the same after the dialog as before.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace crg::ui {

// The open-file flags the window sets, with the values of the Windows API,
// which takes them as they are.
namespace dialog_flags {
inline constexpr std::int32_t kOverwritePrompt = 0x2;      // ask before replacing a file (save)
inline constexpr std::int32_t kHideReadOnly = 0x4;         // no "open as read-only" box
inline constexpr std::int32_t kNoChangeDir = 0x8;          // keep the current directory
inline constexpr std::int32_t kPathMustExist = 0x800;      // the folder must exist
inline constexpr std::int32_t kFileMustExist = 0x1000;     // the file must exist (open)
inline constexpr std::int32_t kNoReadOnlyReturn = 0x8000;  // refuse read-only files and folders
}  // namespace dialog_flags

enum class DialogKind { Open, Save };

// Text is UTF-8.
struct CommonDialog {
  std::int32_t Flags = 0;
  // Full path of the last chosen file; the dialog starts there when set.
  std::string FileName;
  std::string DialogTitle;
  // "description|pattern" pairs joined by "|"; a pattern may list several
  // globs separated by ";". Empty for no filter.
  std::string Filter;
  // Added to a chosen name that has no extension, e.g. ".grl" or "grl".
  std::string DefaultExt;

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
