// What the program's one window, MainWindow, decides, whatever toolkit draws it:
// the state at load, the handlers of Select..., Specify..., Start/Stop and the
// close box, every check and message, the event pass during the harvest, and
// how a run's end and an error end the program. A view (Qt on Linux, Win32 on
// Windows) draws the controls, calls the handlers below and implements
// WindowView; it decides nothing itself.
//
// The logic is also the run's host: it holds Running, sets the status line,
// hands pending events to the view during the harvest and ends the program
// through the view's event loop, with the program's exit status.
//
// During a run the window offers only what the run takes: Stop and the close
// box. The project, the report file and the separator are those of the Start
// click; the buttons and options that would change them are not enabled.
// Closing the window while idle ends the program; closing it during a run acts
// as Stop. Once a run has started there is no way back to the idle window: the
// run ends the program either way.
#pragma once

#include <cstdint>
#include <string>

#include "table/run_state.h"
#include "ui/event_pass_throttle.h"
#include "ui/file_dialog.h"
#include "ui/window_view.h"

namespace crg::ui {

// The program's name: the window's caption and the title of every message box.
inline constexpr char kProgramName[] = "Configuration Report Generator";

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
// A report file that is the project file, by any spelling, would destroy the
// project: the Specify... dialog refuses it, and Start checks again, since the
// project may be chosen after the report.
inline constexpr char kReportIsProjectMessage[] =
    "The output file is the project file. Please select another output file by clicking on the "
    "'Specify' button.";

// The widest text the status line shows, for fitting the font.
inline constexpr char kWidestStatusText[] = "now processing node #32767 of 32767";

// The status line while the project is read: "reading the project: 37%", or
// "reading the project: 12 MB" where the size is not known (a pipe).
std::string ReadingStatus(std::uint64_t bytesRead, std::uint64_t totalBytes);

class MainWindowLogic : public RunHost {
 public:
  // `run` and `view` outlive the logic.
  MainWindowLogic(RunState& run, WindowView& view);

  // The window's events. The view calls OnLoad once its controls exist. Once
  // the program is ending, none of them does anything.
  void OnLoad();
  void OnSelectProject();
  void OnSpecifyReport();
  void OnStartStop();
  // The close box: true when the view may close the window, which while idle
  // ends the program. During a run it acts as Stop and returns false; while a
  // dialog shows it is refused.
  bool OnCloseBox();

  // Tells the user about `error` (UTF-8) and ends the program with kExitError.
  void EndWithError(const std::string& error);

  // RunHost.
  bool Running() const override { return running_; }
  void SetRunning(bool running) override { running_ = running; }
  // Sets the status line's caption; the view paints it at its next event pass.
  void SetStatus(const std::string& text) override;
  // Hands pending events to the view, at most once per
  // EventPassThrottle::kWindowInterval unless setEventPassInterval says otherwise.
  void HandlePendingEvents() override;
  // While the in-process application reads the project: the status line says
  // so (ReadingStatus) and pending events are handled as in the harvest, so
  // that the window stays responsive and Stop and the close box end the read.
  void ReadingProject(std::uint64_t bytesRead, std::uint64_t totalBytes) override;

  // Zero makes every event pass run.
  void setEventPassInterval(EventPassThrottle::Clock::duration interval) {
    eventPasses_.setInterval(interval);
  }

  FileDialog& ProjectDialog() { return projectDialog_; }
  FileDialog& ReportDialog() { return reportDialog_; }
  // Whether Start has been pressed: the run has begun and the program ends with it.
  bool RunStarted() const { return runStarted_; }
  // Whether the program is ending: the view's event loop returns once the
  // handler at work has.
  bool Ending() const { return ending_; }

 private:
  // Shows `dialog` through the view; while it shows, the close box still counts.
  void ShowDialog(DialogKind kind, FileDialog& dialog);
  // Calls the report run and ends the program when it is over; an error ends
  // it too.
  void StartRun();
  void End(int status);

  RunState& run_;
  WindowView& view_;
  FileDialog projectDialog_;
  FileDialog reportDialog_;
  // The captions of the path labels, which the Start click's checks test.
  std::string projectCaption_;
  std::string reportCaption_;
  EventPassThrottle eventPasses_{EventPassThrottle::kWindowInterval};
  bool running_ = false;
  bool runStarted_ = false;
  bool dialogShowing_ = false;
  bool ending_ = false;
};

}  // namespace crg::ui
