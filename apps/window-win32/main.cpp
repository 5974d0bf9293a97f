// configreport.exe: the Configuration Report Generator's window (Win32).
//
// The user chooses a project and a report file, picks the column separator and
// presses Start; the program ends when the report has been written, or at once
// without a report when the user presses Stop. Exit status: 0 when the program
// ends normally (report written, stopped, or the window closed while idle), 1
// when an error ended it (its message shown in a message box).
#include <windows.h>

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "harvest/com/apartment.h"
#include "inprocess/inprocess_application.h"
#include "table/run_state.h"
#include "ui/win32/main_window.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
#ifdef CRG_COM_AUTOMATION
  // The diagramming application is reached through COM from this thread. The
  // apartment comes first, so that the run and its objects end before it does.
  std::optional<crg::automation::ComApartment> apartment;
#endif
  // The one run of this program start; the window works on it in place.
  crg::RunState run;
  crg::ui::win32::MainWindow form(run);
  try {
#ifdef CRG_COM_AUTOMATION
    apartment.emplace();
#endif
    // Where the application is reachable, it reads every project but drawings;
    // the project is the one chosen when Start is pressed. A warning about the
    // drawing (a page that gives no equipment) is shown before the run goes
    // on, in a message box the user closes.
    crg::inprocess::ReaderSettings reading;
    reading.warn = [&form](const std::string& warning) { form.ShowMessage(warning, false); };
    crg::inprocess::RegisterApplication([&run] { return run.ProjectPath; }, {}, std::move(reading));
    run.NamesAsRead = &crg::inprocess::NamesAsRead;
  } catch (const std::exception& error) {
    form.Logic().EndWithError(error.what());
  }
  if (!form.Logic().Ending()) ShowWindow(form.Window(), showCommand);
  return form.RunMessageLoop();
}
