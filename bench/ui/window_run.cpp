// The window program's run without a user, for the benchmark and the
// screenshot: the two file dialogs are answered from the command line, Start is
// pressed, and the run ends the process as it does in the window program.
//
//   window_run PROJECT REPORT [--grab PNG --at-node N]
//
// With --grab, the window is captured from the screen when the status line
// reaches top-level node N (under a real X server: QT_QPA_PLATFORM=xcb).
#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <string>

#include "inprocess/inprocess_application.h"
#include "table/run_state.h"
#include "ui/qt/main_window.h"

namespace {

// Messages go to stderr: nobody is there to close a message box.
class StderrMessages : public crg::ui::UserMessages {
 public:
  void Inform(const QString& text) override { Print("message", text); }
  void Warn(const QString& text) override { Print("warning", text); }
  bool Ask(const QString& question) override {
    Print("question (answered yes)", question);
    return true;
  }
  void Fail(const QString& text) override { Print("error", text); }

 private:
  static void Print(const char* kind, const QString& text) {
    std::fprintf(stderr, "window_run: %s: %s\n", kind, text.toLocal8Bit().constData());
  }
};

// The project dialog answers with the project, the report dialog with the report.
class CommandLineChooser : public crg::ui::FileChooser {
 public:
  CommandLineChooser(std::string project, std::string report)
      : project_(std::move(project)), report_(std::move(report)) {}
  std::optional<std::string> Choose(crg::ui::DialogKind kind, const crg::ui::FileDialog&) override {
    return kind == crg::ui::DialogKind::Open ? project_ : report_;
  }

 private:
  std::string project_;
  std::string report_;
};

class GrabbingMainWindow : public crg::ui::MainWindow {
 public:
  GrabbingMainWindow(crg::RunState& run, crg::ui::UserMessages& messages,
                     crg::ui::FileChooser& chooser, QString png, int atNode)
      : MainWindow(run, &messages, &chooser), run_(run), png_(std::move(png)), atNode_(atNode) {}

  void SetCaption(crg::ui::Control control, const std::string& text) override {
    MainWindow::SetCaption(control, text);
    if (control != crg::ui::Control::Progress || png_.isEmpty() || run_.TopLevelDone != atNode_) {
      return;
    }
    PassPendingEvents();  // paint the status line and let the display catch up
    const QPixmap shot = screen()->grabWindow(winId());
    if (!shot.save(png_)) std::fprintf(stderr, "window_run: cannot write %s\n", qPrintable(png_));
  }

 private:
  crg::RunState& run_;
  QString png_;
  int atNode_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() != 3 && !(args.size() == 7 && args[3] == "--grab" && args[5] == "--at-node")) {
    std::fprintf(stderr, "usage: window_run PROJECT REPORT [--grab PNG --at-node N]\n");
    return 2;
  }
  crg::inprocess::RegisterApplication({}, &crg::inprocess::MakeApplication);
  crg::RunState run;
  StderrMessages messages;
  CommandLineChooser chooser(args[1].toStdString(), args[2].toStdString());
  GrabbingMainWindow form(run, messages, chooser, args.size() == 7 ? args[4] : QString(),
                          args.size() == 7 ? args[6].toInt() : 0);
  form.findChild<QPushButton*>("SelectProject")->click();
  form.findChild<QPushButton*>("SpecifyReport")->click();
  form.show();
  QTimer::singleShot(0, &form, [&form] { form.findChild<QPushButton*>("StartStop")->click(); });
  return app.exec();
}
