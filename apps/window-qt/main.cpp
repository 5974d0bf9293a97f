// configreport: the Configuration Report Generator's window (Qt, Linux).
//
// The user chooses a project and a report file, picks the column separator and
// presses Start; the program ends when the report has been written, or at once
// without a report when the user presses Stop. Exit status: 0 when the program
// ends normally (report written, stopped, or the window closed while idle), 1
// when an error ended it (its message shown in a message box and on stderr).

#include <QApplication>
#include <QIcon>

#include "inprocess/inprocess_application.h"
#include "table/run_state.h"
#include "ui/qt/main_window.h"
#include "ui/qt/user_messages.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("configreport"));
  QApplication::setDesktopFileName(QStringLiteral("configreport"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/configreport.svg")));

  // The one run of this program start; the window works on it in place.
  crg::RunState run;
  crg::ui::MainWindow form(run);
  // The diagramming application is not installed on this platform: the
  // in-process application answers in its place.
  // A warning about the drawing (a page that gives no equipment) is shown
  // before the run goes on, in a box the user closes.
  crg::inprocess::ReaderSettings reading;
  reading.warn = [&form](const std::string& warning) {
    crg::ui::MessageBoxes(&form).Warn(QString::fromStdString(warning));
  };
  crg::inprocess::RegisterApplication({}, {}, std::move(reading));
  run.NamesAsRead = &crg::inprocess::NamesAsRead;
  form.show();
  return app.exec();
}
