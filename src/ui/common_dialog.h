// The file dialog the window uses to choose the project and the report file,
// with the members and the flag values of the platform's common dialog control
// that the window was designed around, shown through Qt's file dialog.
//
// What a caller may rely on:
//  - ShowOpen() and ShowSave() return only after the user has chosen a file
//    that passes every check the Flags ask for, or cancelled;
//  - a chosen file sets FileName to its absolute path; cancelling leaves
//    FileName as it was;
//  - the process's current directory is the same after the dialog as before.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

namespace crg::ui {

class UserMessages;

// The open-file flags the window sets (values as the platform defines them).
namespace dialog_flags {
inline constexpr std::int32_t kOverwritePrompt = 0x2;      // ask before replacing a file (save)
inline constexpr std::int32_t kHideReadOnly = 0x4;         // no "open as read-only" box
inline constexpr std::int32_t kNoChangeDir = 0x8;          // keep the current directory
inline constexpr std::int32_t kPathMustExist = 0x800;      // the folder must exist
inline constexpr std::int32_t kFileMustExist = 0x1000;     // the file must exist (open)
inline constexpr std::int32_t kNoReadOnlyReturn = 0x8000;  // refuse read-only files and folders
}  // namespace dialog_flags

enum class DialogKind { Open, Save };

class CommonDialog {
 public:
  // `parent` is the window the dialog and its messages stand over.
  CommonDialog(QWidget* parent, UserMessages& messages);
  ~CommonDialog();
  CommonDialog(const CommonDialog&) = delete;
  CommonDialog& operator=(const CommonDialog&) = delete;

  std::int32_t Flags = 0;
  // Full path of the last chosen file; the dialog starts there when set.
  QString FileName;
  QString DialogTitle;
  // "description|pattern" pairs joined by "|"; a pattern may list several
  // globs separated by ";". Empty for no filter.
  QString Filter;
  // Added to a chosen name that has no extension, e.g. ".grl" or "grl".
  QString DefaultExt;

  void ShowOpen() { Show(DialogKind::Open); }
  void ShowSave() { Show(DialogKind::Save); }

  // Scripted answers for tests: while any are queued the dialog is not shown,
  // and each Show takes answers from the front until one passes the checks.
  // std::nullopt stands for Cancel; running out of answers cancels too.
  void setNextFileName(std::optional<QString> answer) { script_.push_back(std::move(answer)); }
  bool HasScriptedAnswers() const { return !script_.empty(); }

  // Qt's dialog set up for `kind` from the members above, not yet shown.
  std::unique_ptr<QFileDialog> MakeFileDialog(DialogKind kind) const;

 private:
  void Show(DialogKind kind);
  // Applies DefaultExt and checks `name` against Flags: true when accepted,
  // with `path` set to the absolute path. A refusal has been told to the user.
  bool Accept(DialogKind kind, const QString& name, QString& path);

  QWidget* parent_;
  UserMessages& messages_;
  std::deque<std::optional<QString>> script_;
};

// The filter "description|pattern|..." as Qt's name filters, one per pair,
// e.g. "Gralto Project (*.grl)|*.grl" -> {"Gralto Project (*.grl)"}.
QStringList QtNameFilters(const QString& filter);

// `name` with `defaultExt` added when its file name has no extension.
QString WithDefaultExtension(const QString& name, const QString& defaultExt);

// Why `path` does not pass the checks of `flags` for a dialog of `kind`, as the
// message the user sees, or std::nullopt when it passes. The overwrite prompt
// is a question, not a refusal, and is left to the caller.
std::optional<QString> RefusalFor(DialogKind kind, std::int32_t flags, const QString& path);

}  // namespace crg::ui
