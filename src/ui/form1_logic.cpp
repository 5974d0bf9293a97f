#include "ui/form1_logic.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "base/file_identity.h"
#include "run/report_run.h"

namespace crg::ui {

void EndProcessNow(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

Form1Logic::Form1Logic(RunState& run, WindowView& view, ProcessEnd endProcess)
    : run_(run), view_(view), endProcess_(std::move(endProcess)) {}

void Form1Logic::Form_Load() {
  SetRunning(false);
  view_.SelectOption(Control::comma);
  using namespace dialog_flags;
  fileOpenCD_.Flags = kFileMustExist | kNoChangeDir | kHideReadOnly;
  fileSaveCD_.Flags =
      kNoReadOnlyReturn | kPathMustExist | kNoChangeDir | kHideReadOnly | kOverwritePrompt;
  static_assert((kFileMustExist | kNoChangeDir | kHideReadOnly) == 4108);
  static_assert((kNoReadOnlyReturn | kPathMustExist | kNoChangeDir | kHideReadOnly |
                 kOverwritePrompt) == 34830);
  fileOpenCD_.DialogTitle = "Select Project";
  fileOpenCD_.Filter = kProjectFilter;
  fileOpenCD_.DefaultExt = ".grl";
  fileSaveCD_.DialogTitle = "Specify Output File";
}

void Form1Logic::ShowDialog(DialogKind kind, CommonDialog& dialog) {
  dialogShowing_ = true;
  try {
    view_.ShowFileDialog(kind, dialog);
  } catch (...) {
    dialogShowing_ = false;
    throw;
  }
  dialogShowing_ = false;
}

void Form1Logic::SelectProject_Click() {
  ShowDialog(DialogKind::Open, fileOpenCD_);
  // A cancelled dialog sets the label and the path to the name they had.
  projectCaption_ = fileOpenCD_.FileName;
  view_.SetCaption(Control::Project, projectCaption_);
  run_.ProjectPath = fileOpenCD_.FileName;
}

void Form1Logic::SpecifyOutput_Click() {
  const std::string before = fileSaveCD_.FileName;
  ShowDialog(DialogKind::Save, fileSaveCD_);
  if (fileSaveCD_.FileName != before && SameFile(fileSaveCD_.FileName, run_.ProjectPath)) {
    // Refused: the earlier choice stays.
    fileSaveCD_.FileName = before;
    view_.ShowMessage(kReportIsProjectMessage, false);
    return;
  }
  outputCaption_ = fileSaveCD_.FileName;
  view_.SetCaption(Control::Output_File, outputCaption_);
  run_.OutputPath = fileSaveCD_.FileName;
}

void Form1Logic::StartStop_Click() {
  // A click that the harvest's event pass delivers after Stop, before the
  // harvest has seen the cleared flag: the run is ending, there is nothing to do.
  if (runStarted_ && !running_) return;
  if (projectCaption_.empty()) {
    view_.ShowMessage(kSelectProjectMessage, false);
    return;
  }
  if (outputCaption_.empty()) {
    view_.ShowMessage(kSelectOutputMessage, false);
    return;
  }
  const bool comma = view_.IsSelected(Control::comma);
  if (!comma && !view_.IsSelected(Control::chkTab)) {
    view_.ShowMessage(kSelectSeparatorMessage, false);
    return;
  }
  if (!running_ && SameFile(run_.ProjectPath, run_.OutputPath)) {
    view_.ShowMessage(kReportIsProjectMessage, false);
    return;
  }
  // The Tab option separates columns with two spaces, not a tab character.
  run_.Separator = comma ? "," : "  ";
  if (!running_) {
    SetRunning(true);
    runStarted_ = true;
    view_.SetCaption(Control::StartStop, "Stop");
    StartRun();
  } else {
    SetRunning(false);  // Stop: the harvest ends the program when it next looks
  }
}

bool Form1Logic::CloseRequested() {
  if (ending_) return true;
  if (runStarted_) {
    // Stop, as a click of the button would, without its checks: the harvest
    // ends the program at its next look at the flag, without a report.
    SetRunning(false);
    return false;
  }
  // Idle: closing ends the program, once the dialog is answered.
  return !dialogShowing_;
}

void Form1Logic::StartRun() {
  try {
    // Written or stopped, the run ends the program. The run's stack has
    // unwound by now; the application and its objects go before the process.
    RunReport(run_, *this);
    run_.DiagramApp.reset();
  } catch (const std::exception& error) {
    EndWithError(error.what());
  }
  End(kExitNormal);
}

void Form1Logic::SetStatus(const std::string& text) { view_.SetCaption(Control::Progress, text); }

void Form1Logic::HandlePendingEvents() {
  if (eventPasses_.Due(EventPassThrottle::Clock::now())) view_.PassPendingEvents();
}

void Form1Logic::EndWithError(const std::string& error) {
  std::fprintf(stderr, "configreport: %s\n", error.c_str());
  view_.ShowMessage(error, true);
  run_.DiagramApp.reset();
  End(kExitError);
}

void Form1Logic::End(int status) {
  ending_ = true;
  view_.Close();
  endProcess_(status);
  std::abort();  // a ProcessEnd that returned breaks its contract
}

}  // namespace crg::ui
