/*
 * Asks for the name of a file to open or save, through a Qt file dialog or answers queued in
 * advance, and loops until a name passes the checks or the user cancels. Show runs that loop and
 * hands each answer to Accept, which completes the name, makes it absolute and turns it down with
 * a message if RefusalFor finds a reason. Both sources of answers take this same path. FileName
 * changes only once an answer is accepted.
 */
#include "ui/common_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "ui/user_messages.h"

namespace crg::ui {

using namespace dialog_flags;

// Takes the parts in pairs: "Text|*.txt; *.log" becomes "Text (*.txt *.log)". A last part without
// a partner is dropped, and an empty filter gives an empty list, since splitting it yields a
// single part.
QStringList QtNameFilters(const QString& filter) {
  QStringList filters;
  const QStringList parts = filter.split(QLatin1Char('|'));
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    QStringList globs = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& glob : globs) glob = glob.trimmed();
    const QString patterns = globs.join(QLatin1Char(' '));
    // Qt reads the patterns from the last parentheses of the entry; keep a
    // description that already shows them as it is.
    if (description.endsWith(QStringLiteral("(%1)").arg(patterns))) {
      filters.append(description);
    } else {
      filters.append(QStringLiteral("%1 (%2)").arg(description, patterns));
    }
  }
  return filters;
}

QString WithDefaultExtension(const QString& name, const QString& defaultExt) {
  QString ext = defaultExt;
  if (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
  if (ext.isEmpty() || name.isEmpty() || name.endsWith(QLatin1Char('/'))) return name;
  // Only the last path component counts: with "grl", "a.b/report" becomes "a.b/report.grl", while
  // "report.v2" stays as it is.
  if (QFileInfo(name).fileName().contains(QLatin1Char('.'))) return name;
  return name + QLatin1Char('.') + ext;
}

// Returns the message for the first check that fails, or nullopt. The folder is checked before the
// file, so that a wrong path is not reported as a missing file.
std::optional<QString> RefusalFor(DialogKind kind, std::int32_t flags, const QString& path) {
  const QFileInfo file(path);
  const QString shown = QDir::toNativeSeparators(path);
  if (file.isDir()) {
    return QStringLiteral("%1\nThis is a folder, not a file.\nChoose a file.").arg(shown);
  }
  const QFileInfo folder(file.absolutePath());
  const bool mustExist = kind == DialogKind::Open && (flags & kFileMustExist) != 0;
  if ((mustExist || (flags & kPathMustExist) != 0) && !folder.isDir()) {
    return QStringLiteral("%1\nPath does not exist.\nCheck the path and try again.").arg(shown);
  }
  if (mustExist && !file.exists()) {
    return QStringLiteral("%1\nFile not found.\nCheck the file name and try again.").arg(shown);
  }
  if ((flags & kNoReadOnlyReturn) != 0) {
    if (file.exists() && !file.isWritable()) {
      return QStringLiteral("%1\nThe file is read-only.\nUse a different name.").arg(shown);
    }
    // A new file has no permissions of its own to test, so its folder's are tested instead.
    if (!file.exists() && folder.isDir() && !folder.isWritable()) {
      return QStringLiteral("%1\nThe folder is write-protected.\nChoose another folder.")
          .arg(shown);
    }
  }
  return std::nullopt;
}

CommonDialog::CommonDialog(QWidget* parent, UserMessages& messages)
    : parent_(parent), messages_(messages) {}

CommonDialog::~CommonDialog() = default;

std::unique_ptr<QFileDialog> CommonDialog::MakeFileDialog(DialogKind kind) const {
  auto dialog = std::make_unique<QFileDialog>(parent_, DialogTitle);
  dialog->setWindowModality(Qt::ApplicationModal);
  if (kind == DialogKind::Open) {
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode((Flags & kFileMustExist) != 0 ? QFileDialog::ExistingFile
                                                      : QFileDialog::AnyFile);
  } else {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
  }
  // The overwrite question is asked by Accept, after the same checks for a
  // scripted answer as for a chosen one.
  dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
  const QStringList filters = QtNameFilters(Filter);
  if (!filters.isEmpty()) dialog->setNameFilters(filters);
  QString suffix = DefaultExt;
  if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
  // A suffix the dialog adds itself is not doubled later: WithDefaultExtension leaves a name that
  // already has a dot.
  dialog->setDefaultSuffix(suffix);
  if (!FileName.isEmpty()) dialog->selectFile(FileName);
  return dialog;
}

void CommonDialog::Show(DialogKind kind) {
  const QString currentDir = QDir::currentPath();
  // Decided once, before the loop: when refused answers use up the queue, the run ends as
  // cancelled instead of opening a real dialog.
  const bool scripted = !script_.empty();
  std::unique_ptr<QFileDialog> dialog;
  for (;;) {
    std::optional<QString> answer;
    if (scripted) {
      if (!script_.empty()) {
        answer = std::move(script_.front());
        script_.pop_front();
      }
    } else {
      // Made once and shown again after a refusal.
      if (!dialog) dialog = MakeFileDialog(kind);
      if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        answer = dialog->selectedFiles().constFirst();
      }
    }
    if (!answer) break;  // cancelled: FileName stays as it was
    QString path;
    if (Accept(kind, *answer, path)) {
      FileName = path;
      break;
    }
  }
  if ((Flags & kNoChangeDir) != 0 && QDir::currentPath() != currentDir) {
    QDir::setCurrent(currentDir);
  }
}

// `path` may be filled in even when the result is false, so the caller must use it only on true.
// An empty name is refused without a message.
bool CommonDialog::Accept(DialogKind kind, const QString& name, QString& path) {
  if (name.isEmpty()) return false;
  path = QFileInfo(WithDefaultExtension(name, DefaultExt)).absoluteFilePath();
  if (const auto refusal = RefusalFor(kind, Flags, path)) {
    messages_.Warn(*refusal);
    return false;
  }
  if (kind == DialogKind::Save && (Flags & kOverwritePrompt) != 0 && QFileInfo::exists(path)) {
    return messages_.Ask(QStringLiteral("%1 already exists.\nDo you want to replace it?")
                             .arg(QDir::toNativeSeparators(path)));
  }
  return true;
}

}  // namespace crg::ui
