/*
 * Builds all boxes through MakeBox and shows them in one of two ways, each returning once the box
 * is closed. Inform and Fail use exec, which blocks the application's other windows. Warn and Ask
 * use ExecBesideParent, which makes the box non-modal and disables the parent's controls instead.
 */
#include "ui/qt/user_messages.h"

#include <QMessageBox>

#include "ui/main_window_logic.h"
#include "ui/qt/file_dialog.h"

namespace crg::ui {
namespace {

std::unique_ptr<QMessageBox> MakeBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                     QMessageBox::StandardButtons buttons) {
  auto box =
      std::make_unique<QMessageBox>(icon, QString::fromUtf8(kProgramName), text, buttons, parent);
  box->setWindowModality(Qt::ApplicationModal);
  return box;
}

}  // namespace

std::unique_ptr<QMessageBox> MakePlainMessageBox(QWidget* parent, const QString& text) {
  return MakeBox(parent, QMessageBox::NoIcon, text, QMessageBox::Ok);
}

void MessageBoxes::Inform(const QString& text) { MakePlainMessageBox(parent_, text)->exec(); }

// The file dialog's refusals and questions belong to the dialog: like it, they
// leave the close box to the window.
void MessageBoxes::Warn(const QString& text) {
  // The temporary box lives until the end of this statement, and so until the user has closed it.
  ExecBesideParent(*MakeBox(parent_, QMessageBox::Warning, text, QMessageBox::Ok));
}

bool MessageBoxes::Ask(const QString& question) {
  auto box = MakeBox(parent_, QMessageBox::Warning, question, QMessageBox::Yes | QMessageBox::No);
  // Return pressed without a choice thus answers No.
  box->setDefaultButton(QMessageBox::No);
  ExecBesideParent(*box);
  // If no button was clicked, standardButton gives NoButton, which counts as No.
  return box->standardButton(box->clickedButton()) == QMessageBox::Yes;
}

void MessageBoxes::Fail(const QString& text) {
  MakeBox(parent_, QMessageBox::Critical, text, QMessageBox::Ok)->exec();
}

}  // namespace crg::ui
