// MainWindow drawn with Qt: the window's controls, their clicks and its close box
// handed to the window logic (MainWindowLogic), which decides everything; this
// class only implements the logic's view.
#pragma once

#include <QWidget>
#include <array>
#include <memory>

#include "table/run_state.h"
#include "ui/file_chooser.h"
#include "ui/main_window_logic.h"
#include "ui/qt/user_messages.h"
#include "ui/window_view.h"

class QLabel;
class QPushButton;

namespace crg::ui {

class PathLabel;

class MainWindow : public QWidget, public WindowView {
  Q_OBJECT

 public:
  // `run` outlives the window, and so do `messages` and `chooser` where given.
  // `messages` answers for the message boxes and `chooser` for the file
  // dialogs; when null, the window shows real ones.
  explicit MainWindow(RunState& run, UserMessages* messages = nullptr,
                      FileChooser* chooser = nullptr);
  ~MainWindow() override;

  MainWindowLogic& Logic() { return logic_; }
  FileDialog& ProjectDialog() { return logic_.ProjectDialog(); }
  FileDialog& ReportDialog() { return logic_.ReportDialog(); }

  // WindowView.
  void SetCaption(Control control, const std::string& text) override;
  void SelectOption(Control option) override;
  bool IsSelected(Control option) const override;
  void ShowMessage(const std::string& text, bool error) override;
  void ShowFileDialog(DialogKind kind, FileDialog& dialog) override;
  // Sets a changed status line on its label, then lets Qt handle the pending
  // events (clicks, key presses, the paint).
  void PassPendingEvents() override;
  void SetEnabled(Control control, bool enabled) override;
  // Closes the window and makes the application's event loop return `status`.
  void EndEventLoop(int status) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Return and keypad Enter press a focused button, as Space does.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateControls();
  // The largest font of the application's family in which every fixed caption
  // fits its control at the window's fixed layout.
  void ChooseFont();
  // Whether every fixed caption fits its control in the current font.
  bool CaptionsFit() const;
  QWidget* Widget(Control control) const { return controls_[static_cast<std::size_t>(control)]; }
  QLabel* Label(Control control) const;
  QPushButton* Button(Control control) const;

  std::unique_ptr<UserMessages> ownMessages_;
  UserMessages& messages_;
  FileChooser* chooser_;
  MainWindowLogic logic_;
  // The status line's text, set on the label at the next event pass.
  std::string status_;
  bool statusChanged_ = false;
  bool closing_ = false;

  // The controls, as the layout lists them.
  std::array<QWidget*, kControlCount> controls_{};
};

}  // namespace crg::ui
