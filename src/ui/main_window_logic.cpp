#include "ui/main_window_logic.h"

#include <cstdio>
#include <exception>

#include "base/file_identity.h"
#include "import/formats.h"
#include "run/report_run.h"

namespace crg::ui {

namespace {

// What the user could change during a run and the run would not take.
constexpr Control kIdleOnly[] = {Control::SelectProject, Control::SpecifyReport,
                                 Control::SeparatorFrame, Control::CommaOption, Control::TabOption};

}  // namespace

MainWindowLogic::MainWindowLogic(RunState& run, WindowView& view) : run_(run), view_(view) {}

void MainWindowLogic::OnLoad() {
  SetRunning(false);
  view_.SelectOption(Control::CommaOption);
  // The project must exist; the report's folder must, and a read-only report
  // is refused, an existing one replaced only when the user says so. Neither
  // dialog offers to open read-only or changes the current directory.
  projectDialog_.fileMustExist = true;
  projectDialog_.hideReadOnlyChoice = true;
  projectDialog_.keepCurrentDirectory = true;
  reportDialog_.refuseReadOnly = true;
  reportDialog_.pathMustExist = true;
  reportDialog_.hideReadOnlyChoice = true;
  reportDialog_.keepCurrentDirectory = true;
  reportDialog_.overwritePrompt = true;
  projectDialog_.title = "Select Project";
  // Project files first, then every drawing the readers take, then any file:
  // from the table of formats.
  for (const import::FileFilter& filter : import::ProjectDialogFilters()) {
    projectDialog_.filters.push_back({filter.description, filter.patterns});
  }
  projectDialog_.defaultExtension = "grl";
  reportDialog_.title = "Specify Output File";
  // A report separated by commas is a CSV file; one separated by the Tab
  // option's spaces is plain text.
  reportDialog_.filters = {{"Comma-separated report (*.csv)", {"*.csv"}},
                           {"Text report (*.txt)", {"*.txt"}}};
  reportDialog_.defaultExtension = "csv";
}

void MainWindowLogic::ShowDialog(DialogKind kind, FileDialog& dialog) {
  dialogShowing_ = true;
  try {
    view_.ShowFileDialog(kind, dialog);
  } catch (...) {
    dialogShowing_ = false;
    throw;
  }
  dialogShowing_ = false;
}

void MainWindowLogic::OnSelectProject() {
  if (runStarted_ || ending_) return;
  ShowDialog(DialogKind::Open, projectDialog_);
  // A cancelled dialog sets the label and the path to the name they had.
  projectCaption_ = projectDialog_.fileName;
  view_.SetCaption(Control::ProjectLabel, projectCaption_);
  run_.ProjectPath = projectDialog_.fileName;
}

void MainWindowLogic::OnSpecifyReport() {
  if (runStarted_ || ending_) return;
  const std::string before = reportDialog_.fileName;
  ShowDialog(DialogKind::Save, reportDialog_);
  if (reportDialog_.fileName != before && SameFile(reportDialog_.fileName, run_.ProjectPath)) {
    // Refused: the earlier choice stays.
    reportDialog_.fileName = before;
    view_.ShowMessage(kReportIsProjectMessage, false);
    return;
  }
  reportCaption_ = reportDialog_.fileName;
  view_.SetCaption(Control::ReportLabel, reportCaption_);
  run_.OutputPath = reportDialog_.fileName;
}

void MainWindowLogic::OnStartStop() {
  // A click that the harvest's event pass delivers after Stop, before the
  // harvest has seen the cleared flag: the run is ending, there is nothing to do.
  if ((runStarted_ && !running_) || ending_) return;
  if (projectCaption_.empty()) {
    view_.ShowMessage(kSelectProjectMessage, false);
    return;
  }
  if (reportCaption_.empty()) {
    view_.ShowMessage(kSelectOutputMessage, false);
    return;
  }
  const bool comma = view_.IsSelected(Control::CommaOption);
  if (!comma && !view_.IsSelected(Control::TabOption)) {
    view_.ShowMessage(kSelectSeparatorMessage, false);
    return;
  }
  if (!running_ && SameFile(run_.ProjectPath, run_.OutputPath)) {
    view_.ShowMessage(kReportIsProjectMessage, false);
    return;
  }
  // The Tab option separates columns with two spaces, not a tab character.
  run_.Separator = comma ? kCommaSeparator : kTabSeparator;
  if (!running_) {
    SetRunning(true);
    runStarted_ = true;
    view_.SetCaption(Control::StartStop, "Stop");
    for (const Control control : kIdleOnly) view_.SetEnabled(control, false);
    StartRun();
  } else {
    SetRunning(false);  // Stop: the harvest ends the program when it next looks
  }
}

bool MainWindowLogic::OnCloseBox() {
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

void MainWindowLogic::StartRun() {
  try {
    // Written or stopped, the run ends the program. The run's stack has
    // unwound by now; the application and its objects go before the window.
    const RunEnd end = RunReport(run_, *this);
    run_.DiagramApp.reset();
    // What the user must know of the written report (its encoding) is told
    // before the program ends.
    if (end == RunEnd::ReportWritten && !run_.ReportNotice.empty()) {
      view_.ShowMessage(run_.ReportNotice, false);
    }
  } catch (const std::exception& error) {
    EndWithError(error.what());
    return;
  }
  End(kExitNormal);
}

void MainWindowLogic::SetStatus(const std::string& text) {
  view_.SetCaption(Control::Progress, text);
}

std::string ReadingStatus(std::uint64_t bytesRead, std::uint64_t totalBytes) {
  constexpr std::uint64_t kMegabyte = std::uint64_t{1} << 20;
  if (totalBytes == 0)
    return "reading the project: " + std::to_string(bytesRead / kMegabyte) + " MB";
  const auto percent = bytesRead >= totalBytes
                           ? 100
                           : static_cast<int>(100.0 * static_cast<double>(bytesRead) /
                                              static_cast<double>(totalBytes));
  return "reading the project: " + std::to_string(percent) + "%";
}

void MainWindowLogic::ReadingProject(std::uint64_t bytesRead, std::uint64_t totalBytes) {
  SetStatus(ReadingStatus(bytesRead, totalBytes));
  HandlePendingEvents();
}

void MainWindowLogic::HandlePendingEvents() {
  if (eventPasses_.Due(EventPassThrottle::Clock::now())) view_.PassPendingEvents();
}

void MainWindowLogic::EndWithError(const std::string& error) {
  std::fprintf(stderr, "configreport: %s\n", error.c_str());
  view_.ShowMessage(error, true);
  run_.DiagramApp.reset();
  End(kExitError);
}

void MainWindowLogic::End(int status) {
  ending_ = true;
  view_.EndEventLoop(status);
}

}  // namespace crg::ui
