// Form1 drawn with Qt: the window's controls, their clicks and its close box
// handed to the window logic (Form1Logic), which decides everything; this
// class only implements the logic's view.
#pragma once

#include <QWidget>
#include <memory>

#include "table/run_state.h"
#include "ui/form1_logic.h"
#include "ui/qt/user_messages.h"
#include "ui/window_view.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace crg::ui {

class PathLabel;

class Form1 : public QWidget, public WindowView {
  Q_OBJECT

 public:
  // `run` outlives the window. `messages` answers for the message boxes; when
  // null, the window shows real ones. `endProcess` as for Form1Logic.
  explicit Form1(RunState& run, UserMessages* messages = nullptr,
                 Form1Logic::ProcessEnd endProcess = EndProcessNow);
  ~Form1() override;

  Form1Logic& Logic() { return logic_; }
  CommonDialog& FileOpenCD() { return logic_.FileOpenCD(); }
  CommonDialog& FileSaveCD() { return logic_.FileSaveCD(); }

  // WindowView.
  void SetCaption(Control control, const std::string& text) override;
  void SelectOption(Control option) override;
  bool IsSelected(Control option) const override;
  void ShowMessage(const std::string& text, bool error) override;
  void ShowFileDialog(DialogKind kind, CommonDialog& dialog) override;
  // Sets a changed status line on its label, then lets Qt handle the pending
  // events (clicks, key presses, the paint).
  void PassPendingEvents() override;
  void Close() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Return and keypad Enter press a focused button, as Space does.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateControls();
  // The largest font of the application's family in which every fixed caption
  // fits its control at the window's fixed layout.
  void ChooseFont();

  std::unique_ptr<UserMessages> ownMessages_;
  UserMessages& messages_;
  Form1Logic logic_;
  // The status line's text, set on the label at the next event pass.
  std::string status_;
  bool statusChanged_ = false;
  bool closing_ = false;

  QPushButton* StartStop = nullptr;
  QLabel* Progress = nullptr;
  QLabel* Label1 = nullptr;
  PathLabel* Project = nullptr;
  QLabel* Label3 = nullptr;
  PathLabel* Output_File = nullptr;
  QLabel* Label4 = nullptr;
  QPushButton* SelectProject = nullptr;
  QPushButton* SpecifyOutput = nullptr;
  QGroupBox* Frame1 = nullptr;
  QRadioButton* comma = nullptr;
  QRadioButton* chkTab = nullptr;
};

}  // namespace crg::ui
