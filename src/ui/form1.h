// Form1, the program's one window: the user picks the project and the report
// file, chooses the column separator and starts the run; the same button then
// stops it. The window is also the run's host: it holds Running, shows the
// status line, handles pending clicks in the middle of the harvest and ends the
// program.
//
// Closing the window while idle ends the program; closing it during a run acts
// as Stop. Once a run has started there is no way back to the idle window: the
// run ends the program either way.
#pragma once

#include <QWidget>
#include <memory>

#include "table/run_state.h"
#include "ui/common_dialog.h"
#include "ui/event_pass_throttle.h"
#include "ui/user_messages.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace crg::ui {

class PathLabel;

// Exit status of the window program: a written report and a stop both end it
// normally; an error that reaches the top ends it with kExitError.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitError = 1;

// The messages of the Start click's checks.
inline constexpr char kSelectProjectMessage[] =
    "Please select a Project by clicking on the 'Select' button.";
inline constexpr char kSelectOutputMessage[] =
    "Please select an output file by clicking on the 'Specify' button.";
inline constexpr char kSelectSeparatorMessage[] = "Please select a Column Separator.";

class Form1 : public QWidget, public RunHost {
  Q_OBJECT

 public:
  // `run` outlives the window. `messages` answers for the message boxes; when
  // null, the window shows real ones.
  explicit Form1(RunState& run, UserMessages* messages = nullptr);
  ~Form1() override;

  // RunHost.
  bool Running() const override { return running_; }
  void SetRunning(bool running) override { running_ = running; }
  void SetStatus(const std::string& text) override;
  // Lets Qt deliver pending clicks and paints, at most once per
  // EventPassThrottle::kWindowInterval unless setEventPassInterval says otherwise.
  void HandlePendingEvents() override;
  // Ends the run where it stands, then closes the window and ends the process
  // at once, with kExitNormal. The run's stack unwinds on the way, so that the
  // application and every object it gave out are released.

  // Tells the user about `error` and ends the process with kExitError.
  [[noreturn]] void EndWithError(const QString& error);

  // Closes the window and ends the process at once with `status`.
  [[noreturn]] void EndProcess(int status);

  // Zero makes every event pass run.
  void setEventPassInterval(EventPassThrottle::Clock::duration interval) {
    eventPasses_.setInterval(interval);
  }

  CommonDialog& FileOpenCD() { return fileOpenCD_; }
  CommonDialog& FileSaveCD() { return fileSaveCD_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Called when the run has ended, before the program ends; the default does nothing.
  virtual void OnRunEnded(RunEnd /*how*/) {}

 private:
  void CreateControls();
  // The largest font of the application's family in which every fixed caption
  // fits its control at the window's fixed layout.
  void ChooseFont();

  void Form_Load();
  void SelectProject_Click();
  void SpecifyOutput_Click();
  void StartStop_Click();
  // Calls the report run, which ends the program; an error ends it too.
  [[noreturn]] void StartRun();

  RunState& run_;
  std::unique_ptr<UserMessages> ownMessages_;
  UserMessages& messages_;
  CommonDialog fileOpenCD_;
  CommonDialog fileSaveCD_;
  EventPassThrottle eventPasses_{EventPassThrottle::kWindowInterval};
  bool running_ = false;
  // Set by the Start click; a run never goes back to idle.
  bool runStarted_ = false;
  bool ending_ = false;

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

// The widest text the status line shows, for fitting the font.
QString WidestStatusText();

}  // namespace crg::ui
