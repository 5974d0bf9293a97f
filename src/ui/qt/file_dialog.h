// The window's file dialogs (FileDialog) shown through Qt's file dialog.
// Qt's dialog knows nothing of the window's choices, so the checks they ask
// for (the file must exist, the folder must be writable, ask before replacing)
// are made here (by CheckAnswer, as the Win32 view makes them), for a chosen
// file and a chooser's answer alike.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "ui/file_chooser.h"
#include "ui/file_dialog.h"
#include "ui/file_dialog_checks.h"

class QDialog;
class QFileDialog;
class QWidget;

namespace crg::ui {

class UserMessages;

// Shows `dialog` over `parent` until the user has chosen a file that passes
// the checks it asks for (fileName set to its absolute path) or cancelled.
// A refusal is told through `messages`, and the dialog asks again. With a
// `chooser`, no dialog is shown: the chooser answers each time, and its
// answers are checked as the user's are. The current directory is restored
// when keepCurrentDirectory asks for it.
void ShowQtFileDialog(QWidget* parent, UserMessages& messages, DialogKind kind, FileDialog& dialog,
                      FileChooser* chooser = nullptr);

// Runs `dialog` until it is closed, as QDialog::exec does, but without making
// its parent a window that Qt counts as blocked by a modal one: Qt drops the
// close box's event of a blocked window, and the close box must reach the
// window logic during a run. The parent's controls take no input meanwhile.
int ExecBesideParent(QDialog& dialog);

// Qt's dialog set up for `kind` from the members of `dialog`, not yet shown.
std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, DialogKind kind,
                                            const FileDialog& dialog);

// The filters as Qt's name filters, one per entry, e.g. {"Gralto Project
// (*.grl)", {"*.grl"}} -> "Gralto Project (*.grl)"; an entry without patterns
// is none.
QStringList QtNameFilters(const std::vector<FileFilter>& filters);

}  // namespace crg::ui
