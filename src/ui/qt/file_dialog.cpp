#include "ui/qt/file_dialog.h"

#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <vector>

#include "ui/qt/user_messages.h"

namespace crg::ui {

QStringList QtNameFilters(const std::vector<FileFilter>& filters) {
  QStringList names;
  for (const FileFilter& filter : filters) {
    if (filter.patterns.empty()) continue;
    const QString description = QString::fromStdString(filter.description).trimmed();
    QStringList globs;
    for (const std::string& pattern : filter.patterns) {
      globs.append(QString::fromStdString(pattern).trimmed());
    }
    const QString patterns = globs.join(QLatin1Char(' '));
    // Qt reads the patterns from the last parentheses of the entry; keep a
    // description that already shows them as it is, and one that shows them
    // as Windows does (separated by ';') with Qt's separator.
    const QString windowsShown = QStringLiteral("(%1)").arg(globs.join(QLatin1Char(';')));
    if (description.endsWith(QStringLiteral("(%1)").arg(patterns))) {
      names.append(description);
    } else if (globs.size() > 1 && description.endsWith(windowsShown)) {
      names.append(description.chopped(windowsShown.size()) + QStringLiteral("(%1)").arg(patterns));
    } else {
      names.append(QStringLiteral("%1 (%2)").arg(description, patterns));
    }
  }
  return names;
}

namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// What the file system says of `path`.
ChosenFile Probe(const QString& path) {
  const QFileInfo file(path);
  const QFileInfo folder(file.absolutePath());
  return {.isFolder = file.isDir(),
          .exists = file.exists(),
          .writable = file.isWritable(),
          .folderExists = folder.isDir(),
          .folderWritable = folder.isWritable()};
}

// Applies the default extension and checks `name` against the choices: true
// when accepted, with `path` set to the absolute path. A refusal has been told
// to the user.
bool Accept(UserMessages& messages, DialogKind kind, const FileDialog& dialog, const QString& name,
            QString& path) {
  if (name.isEmpty()) return false;
  path = QFileInfo(Q(WithDefaultExtension(name.toStdString(), dialog.defaultExtension)))
             .absoluteFilePath();
  const AnswerCheck check =
      CheckAnswer(kind, dialog, QDir::toNativeSeparators(path).toStdString(), Probe(path));
  switch (check.outcome) {
    case AnswerCheck::Outcome::Accepted:
      return true;
    case AnswerCheck::Outcome::Refused:
      messages.Warn(Q(check.message));
      return false;
    case AnswerCheck::Outcome::AskFirst:
      return messages.Ask(Q(check.message));
  }
  return false;
}

}  // namespace

int ExecBesideParent(QDialog& dialog) {
  std::vector<QPointer<QWidget>> disabled;
  if (QWidget* parent = dialog.parentWidget()) {
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child->isWindow() || !child->isEnabled()) continue;
      child->setEnabled(false);
      disabled.emplace_back(child);
    }
  }
  dialog.setWindowModality(Qt::NonModal);
  QEventLoop loop;
  QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  dialog.show();
  loop.exec(QEventLoop::DialogExec);
  for (const QPointer<QWidget>& child : disabled) {
    if (child) child->setEnabled(true);
  }
  return dialog.result();
}

std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, DialogKind kind,
                                            const FileDialog& members) {
  auto dialog = std::make_unique<QFileDialog>(parent, Q(members.title));
  if (kind == DialogKind::Open) {
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(members.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  } else {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
  }
  // The overwrite question is asked by Accept, after the same checks for a
  // chooser's answer as for a chosen one.
  dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
  const QStringList filters = QtNameFilters(members.filters);
  if (!filters.isEmpty()) dialog->setNameFilters(filters);
  QString suffix = Q(members.defaultExtension);
  if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
  dialog->setDefaultSuffix(suffix);
  if (!members.fileName.empty()) dialog->selectFile(Q(members.fileName));
  return dialog;
}

void ShowQtFileDialog(QWidget* parent, UserMessages& messages, DialogKind kind, FileDialog& members,
                      FileChooser* chooser) {
  const QString currentDir = QDir::currentPath();
  std::unique_ptr<QFileDialog> dialog;
  for (;;) {
    std::optional<QString> answer;
    if (chooser != nullptr) {
      if (auto next = chooser->Choose(kind, members)) answer = Q(*next);
    } else {
      if (!dialog) dialog = MakeFileDialog(parent, kind, members);
      if (ExecBesideParent(*dialog) == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        answer = dialog->selectedFiles().constFirst();
      }
    }
    if (!answer) break;  // cancelled: fileName stays as it was
    QString path;
    if (Accept(messages, kind, members, *answer, path)) {
      members.fileName = path.toStdString();
      break;
    }
  }
  if (members.keepCurrentDirectory && QDir::currentPath() != currentDir) {
    QDir::setCurrent(currentDir);
  }
}

}  // namespace crg::ui
