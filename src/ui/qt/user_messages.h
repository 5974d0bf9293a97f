// The message boxes the Qt window and its file dialogs show. Everything that
// asks or tells the user goes through UserMessages, so that tests answer from a
// script instead of waiting for a click.
#pragma once

#include <QString>
#include <memory>

class QMessageBox;
class QWidget;

namespace crg::ui {

class UserMessages {
 public:
  virtual ~UserMessages() = default;
  // A plain message with one OK button; returns once the user has closed it.
  virtual void Inform(const QString& text) = 0;
  // A refusal of a file dialog ("File not found." ...), with one OK button.
  virtual void Warn(const QString& text) = 0;
  // A yes/no question; true for Yes.
  virtual bool Ask(const QString& question) = 0;
  // The error that ends the program, with one OK button.
  virtual void Fail(const QString& text) = 0;
};

// Modal message boxes over `parent`, titled with the program's name.
class MessageBoxes : public UserMessages {
 public:
  explicit MessageBoxes(QWidget* parent) : parent_(parent) {}
  void Inform(const QString& text) override;
  void Warn(const QString& text) override;
  bool Ask(const QString& question) override;
  void Fail(const QString& text) override;

 private:
  QWidget* parent_;
};

// The box Inform shows: no icon, the text, one OK button. Not yet shown.
std::unique_ptr<QMessageBox> MakePlainMessageBox(QWidget* parent, const QString& text);

}  // namespace crg::ui
