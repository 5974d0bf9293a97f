// Full runs through the Qt window: Start pressed from the application's event
// loop, the harvest with Qt's event passes delivering real clicks, and the end
// of the program through the event loop, which returns the exit status. (What
// the window decides is tested against a scripted view in
// main_window_logic_test.) Each run ends its process, so it runs in a child
// process; the parent checks the exit status, the child's stderr and the files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

#include "harvest/diagram_harvest.h"
#include "scripted_messages.h"
#include "support/project_text.h"
#include "support/recorded_calls.h"
#include "support/scripted_file_chooser.h"
#include "support/test_support.h"
#include "ui/qt/main_window.h"

namespace crg::ui {
namespace {

using crg::testing::ScratchDir;
using crg::ui::testing::ScriptedMessages;

// The report's header line and the empty line before the first configuration.
const std::string kHeaderAndGap = crg::testing::kCommaHeader + "\r\n";

std::string U(const std::filesystem::path& path) { return path.string(); }

// The parent's scratch folder, handed to the child process through the
// environment so that both look at the same files.
class SharedScratchDir {
 public:
  SharedScratchDir() {
    if (const char* inherited = std::getenv(kVariable)) {
      path_ = inherited;
    } else {
      owned_.emplace();
      path_ = owned_->path();
      ::setenv(kVariable, path_.c_str(), 1);
    }
  }
  ~SharedScratchDir() {
    if (owned_) ::unsetenv(kVariable);
  }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  static constexpr const char* kVariable = "CRG_UI_TEST_RUN_DIR";
  std::optional<ScratchDir> owned_;
  std::filesystem::path path_;
};

// A mouse click posted to `widget`: the next event pass delivers it, as it
// would a click of the user's.
void PostClick(QWidget* widget) {
  // Near the left edge, where an option button's indicator is.
  const QPointF at(std::min(8, widget->width() / 2), widget->height() / 2.0);
  const QPointF global = widget->mapToGlobal(at);
  QCoreApplication::postEvent(
      widget, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier));
  QCoreApplication::postEvent(
      widget, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                              Qt::NoModifier));
}

// The window with a look into its run: status lines and the end are written
// to stderr, and a test may act just before each event pass.
class ObservedMainWindow : public MainWindow {
 public:
  // Every event pass runs, so that a click posted before pass N is handled in it.
  ObservedMainWindow(RunState& run, UserMessages& messages, FileChooser& chooser)
      : MainWindow(run, &messages, &chooser), run_(run) {
    Logic().setEventPassInterval(EventPassThrottle::Clock::duration::zero());
  }

  // The harvest's passes are numbered from 1; those while the project is read
  // call beforeReadingPass instead.
  void PassPendingEvents() override {
    if (status_.starts_with("reading the project")) {
      if (beforeReadingPass) beforeReadingPass();
    } else {
      ++passes_;
      if (beforeEventPass) beforeEventPass(passes_);
    }
    MainWindow::PassPendingEvents();
    std::fprintf(stderr, "[pass] label: %s\n",
                 findChild<QLabel*>("Progress")->text().toStdString().c_str());
  }

  void SetCaption(Control control, const std::string& text) override {
    if (control == Control::Progress) status_ = text;
    MainWindow::SetCaption(control, text);
  }

  void EndEventLoop(int status) override {
    std::fprintf(stderr, "[end] status %d after node %d of %d, report %s, button=%s\n", status,
                 run_.TopLevelDone, run_.TopLevelTotal,
                 std::filesystem::exists(run_.OutputPath) ? "written" : "absent",
                 findChild<QPushButton*>("StartStop")->text().toStdString().c_str());
    MainWindow::EndEventLoop(status);
  }

  std::function<void(int pass)> beforeEventPass;
  std::function<void()> beforeReadingPass;

 private:
  std::string status_;
  RunState& run_;
  int passes_ = 0;
};

class MainWindowRunTest : public ::testing::Test {
 protected:
  MainWindowRunTest() {
    crg::testing::WriteFileBytes(dir / "campus.grl", "");
    chooser.Answer(U(dir / "campus.grl"));
    Click("SelectProject");
    chooser.Answer(U(dir / "report.csv"));
    Click("SpecifyReport");
    form.show();
  }

  QWidget* Control(const char* name) { return form.findChild<QWidget*>(name); }
  void Click(const char* name) { qobject_cast<QAbstractButton*>(Control(name))->click(); }
  // Presses Start from the application's event loop and leaves the process
  // with the status the loop returns, as the window program's main does.
  [[noreturn]] void StartAndRunTheEventLoop() {
    QTimer::singleShot(0, &form, [this] { Click("StartStop"); });
    const int status = QApplication::exec();
    std::fprintf(stderr, "[exec] returned %d\n", status);
    std::exit(status);
  }

  // An item with the fields that every item here has, and the component nodes
  // `components` (JSON), if any.
  static std::string Item(const std::string& name, const std::string& quantity = "1",
                          const std::string& components = "") {
    std::string node = R"({"name": ")" + name + R"(", "values": {"Quantity": ")" + quantity +
                       R"(", "Manufacturer": "M", "Vendor": "V", "Model/Feature": "MF"})";
    if (!components.empty()) node += R"(, "components": {"nodes": [)" + components + "]}";
    return node + "}";
  }
  // Makes the chosen project one whose top-level diagram holds `nodes` (JSON).
  void WriteProject(const std::string& nodes) {
    crg::testing::WriteFileBytes(dir / "campus.grl",
                                 crg::testing::ProjectWithDiagram(R"({"nodes": [)" + nodes + "]}"));
  }
  void AddHubs(int count) {
    std::string nodes;
    for (int i = 1; i <= count; ++i)
      nodes += (i > 1 ? ", " : "") + Item("Hub-" + std::to_string(i));
    WriteProject(nodes);
  }

  SharedScratchDir dir;
  crg::testing::RecordedApplication application;
  RunState run;
  ScriptedMessages messages;
  crg::testing::ScriptedFileChooser chooser;
  ObservedMainWindow form{run, messages, chooser};
};

TEST_F(MainWindowRunTest, StartRunsToTheWrittenReportAndEndsTheProgram) {
  const std::string cards = Item("Card-1") + ", " + Item("Card-2");
  WriteProject(Item("Router-1", "1", cards) + ", " + Item("Router-2", "1", cards) + ", " +
               Item("Hub-1", "3"));

  EXPECT_EXIT(StartAndRunTheEventLoop(), ::testing::ExitedWithCode(kExitNormal),
              "\\[pass\\] label: now processing node #1 of 3"
              ".*\\[pass\\] label: now processing node #3 of 3"
              ".*\\[end\\] status 0 after node 3 of 3, report written, button=Stop"
              ".*\\[exec\\] returned 0");
  EXPECT_EQ(crg::testing::ReadFileBytes(dir / "report.csv"), kHeaderAndGap +
                                                                 "   Router,M,V,MF,,2\r\n"
                                                                 "      Card,M,V,MF,2,4\r\n"
                                                                 "\r\n"
                                                                 "   Hub,M,V,MF,,3\r\n");
}

TEST_F(MainWindowRunTest, StopDuringTheHarvestEndsWithoutAReport) {
  AddHubs(6);
  form.beforeEventPass = [this](int pass) {
    if (pass == 3) PostClick(Control("StartStop"));
  };
  EXPECT_EXIT(StartAndRunTheEventLoop(), ::testing::ExitedWithCode(kExitNormal),
              "\\[end\\] status 0 after node 3 of 6, report absent");
  EXPECT_FALSE(std::filesystem::exists(dir / "report.csv"));
}

// The first event pass of a run, while the project is read, is due whatever
// the interval: a Stop there ends the run before its first node.
TEST_F(MainWindowRunTest, WithTheWindowsOwnIntervalTheFirstEventPassRuns) {
  AddHubs(6);
  form.Logic().setEventPassInterval(EventPassThrottle::kWindowInterval);
  form.beforeReadingPass = [this] { PostClick(Control("StartStop")); };
  EXPECT_EXIT(StartAndRunTheEventLoop(), ::testing::ExitedWithCode(kExitNormal),
              "\\[pass\\] label: reading the project: [0-9]+%\n"
              "\\[end\\] status 0 after node 0 of 0, report absent");
  EXPECT_FALSE(std::filesystem::exists(dir / "report.csv"));
}

TEST_F(MainWindowRunTest, ClosingTheWindowDuringTheHarvestActsAsStop) {
  AddHubs(6);
  form.beforeEventPass = [this](int pass) {
    if (pass == 2) QMetaObject::invokeMethod(&form, &QWidget::close, Qt::QueuedConnection);
  };
  EXPECT_EXIT(StartAndRunTheEventLoop(), ::testing::ExitedWithCode(kExitNormal),
              "\\[end\\] status 0 after node 2 of 6, report absent");
  EXPECT_FALSE(std::filesystem::exists(dir / "report.csv"));
}

TEST_F(MainWindowRunTest, AnErrorEndsTheProgramWithItsMessageAndStatusOne) {
  WriteProject(Item("Hub-1", "40000"));  // does not fit the 16-bit quantity
  EXPECT_EXIT(StartAndRunTheEventLoop(), ::testing::ExitedWithCode(kExitError),
              "\\[fail\\] [^\n]*40000.*\\[end\\] status 1.*\\[exec\\] returned 1");
  EXPECT_FALSE(std::filesystem::exists(dir / "report.csv"));
}

// During the run only Stop and the close box are offered: a click on
// Specify... reaches nothing (its dialog would answer with another report),
// and the report is the one chosen before Start.
TEST_F(MainWindowRunTest, DuringTheRunOnlyStopAndTheCloseBoxAreOffered) {
  AddHubs(4);
  chooser.Answer(U(dir / "other.csv"));
  form.beforeEventPass = [this](int pass) {
    if (pass != 2) return;
    std::fprintf(stderr, "[enabled]");
    for (const ControlLayout& row : kWindowLayout) {
      std::fprintf(stderr, " %s=%d", row.name, Control(row.name)->isEnabled());
    }
    std::fprintf(stderr, "\n");
    PostClick(Control("SpecifyReport"));
    PostClick(Control("TabOption"));
  };
  EXPECT_EXIT(StartAndRunTheEventLoop(), ::testing::ExitedWithCode(kExitNormal),
              "\\[enabled\\] StartStop=1 Progress=1 StatusHeading=1 ProjectLabel=1 "
              "ProjectHeading=1 ReportLabel=1 ReportHeading=1 SelectProject=0 SpecifyReport=0 "
              "SeparatorFrame=0 CommaOption=0 TabOption=0\n"
              ".*\\[end\\] status 0 after node 4 of 4, report written"
              ".*\\[exec\\] returned 0");
  EXPECT_EQ(crg::testing::ReadFileBytes(dir / "report.csv"),
            kHeaderAndGap + "   Hub,M,V,MF,,4\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "other.csv"));
}

}  // namespace
}  // namespace crg::ui
