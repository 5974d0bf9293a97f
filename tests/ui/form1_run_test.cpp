// Full runs through the window: Start, the harvest with its event passes, and
// the end of the program. Each run ends its process, so it runs in a child
// process; the parent checks the exit status, the child's stderr and the files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

#include "harvest/diagram_harvest.h"
#include "scripted_messages.h"
#include "support/fake_diagram_app.h"
#include "support/test_support.h"
#include "ui/form1.h"

namespace crg::ui {
namespace {

using crg::testing::FakeAppState;
using crg::testing::ScopedClass;
using crg::testing::ScratchDir;
using crg::ui::testing::ScriptedMessages;

// The report's header line and the empty line before the first configuration.
const std::string kHeaderAndGap = crg::testing::kCommaHeader + "\r\n";

QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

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
class ObservedForm1 : public Form1 {
 public:
  // Every event pass runs, so that a click posted before pass N is handled in it.
  ObservedForm1(RunState& run, UserMessages& messages) : Form1(run, &messages), run_(run) {
    setEventPassInterval(EventPassThrottle::Clock::duration::zero());
  }

  void SetStatus(const std::string& text) override {
    Form1::SetStatus(text);
    const auto* progress = findChild<QLabel*>("Progress");
    std::fprintf(stderr, "[status] %s | label: %s\n", text.c_str(),
                 progress->text().toStdString().c_str());
  }
  void HandlePendingEvents() override {
    ++passes_;
    if (beforeEventPass) beforeEventPass(passes_);
    Form1::HandlePendingEvents();
  }
  void OnRunEnded(RunEnd how) override {
    std::fprintf(stderr, "[end] %s after node %d of %d, separator=[%s], button=%s\n",
                 how == RunEnd::Stopped ? "stopped" : "report written", run_.TopLevelDone,
                 run_.TopLevelTotal, run_.Separator.c_str(),
                 findChild<QPushButton*>("StartStop")->text().toStdString().c_str());
  }

  std::function<void(int pass)> beforeEventPass;

 private:
  RunState& run_;
  int passes_ = 0;
};

class Form1RunTest : public ::testing::Test {
 protected:
  Form1RunTest() {
    crg::testing::WriteFileBytes(dir / "campus.grl", "");
    form.FileOpenCD().setNextFileName(Q(dir / "campus.grl"));
    Click("SelectProject");
    form.FileSaveCD().setNextFileName(Q(dir / "report.csv"));
    Click("SpecifyOutput");
    form.show();
  }

  QWidget* Control(const char* name) { return form.findChild<QWidget*>(name); }
  void Click(const char* name) { qobject_cast<QAbstractButton*>(Control(name))->click(); }

  crg::testing::FakeNodeData& AddItem(int diagram, const std::string& name,
                                      const std::string& quantity = "1") {
    auto& node = app->project.AddNode(diagram, name, quantity);
    node.values.emplace_back("Manufacturer", automation::Variant("M"));
    node.values.emplace_back("Vendor", automation::Variant("V"));
    node.values.emplace_back("Model/Feature", automation::Variant("MF"));
    return node;
  }
  void AddHubs(int count) {
    for (int i = 1; i <= count; ++i) AddItem(0, "Hub-" + std::to_string(i));
  }

  SharedScratchDir dir;
  std::shared_ptr<FakeAppState> app = std::make_shared<FakeAppState>();
  ScopedClass appClass{std::string(kDiagramAppProgId),
                       [state = app] { return crg::testing::MakeFakeApp(state); }};
  RunState run;
  ScriptedMessages messages;
  ObservedForm1 form{run, messages};
};

TEST_F(Form1RunTest, StartRunsToTheWrittenReportAndEndsTheProgram) {
  for (const char* router : {"Router-1", "Router-2"}) {
    AddItem(0, router);
    const int cards = app->project.AddComponents(0);
    AddItem(cards, "Card-1");
    AddItem(cards, "Card-2");
  }
  AddItem(0, "Hub-1", "3");

  EXPECT_EXIT(Click("StartStop"), ::testing::ExitedWithCode(kExitNormal),
              "now processing node #1 of 3 \\| label: now processing node #1 of 3"
              ".*#3 of 3 \\| label: now processing node #3 of 3"
              ".*\\[end\\] report written after node 3 of 3, separator=\\[,\\], button=Stop");
  EXPECT_EQ(crg::testing::ReadFileBytes(dir / "report.csv"), kHeaderAndGap +
                                                                 "   Router,M,V,MF,,2\r\n"
                                                                 "      Card,M,V,MF,2,4\r\n"
                                                                 "\r\n"
                                                                 "   Hub,M,V,MF,,3\r\n");
}

TEST_F(Form1RunTest, StopDuringTheHarvestEndsWithoutAReport) {
  AddHubs(6);
  form.beforeEventPass = [this](int pass) {
    if (pass == 3) PostClick(Control("StartStop"));
  };
  EXPECT_EXIT(Click("StartStop"), ::testing::ExitedWithCode(kExitNormal),
              "\\[end\\] stopped after node 3 of 6");
  EXPECT_FALSE(std::filesystem::exists(dir / "report.csv"));
}

TEST_F(Form1RunTest, WithTheWindowsOwnIntervalTheFirstEventPassRuns) {
  AddHubs(6);
  form.setEventPassInterval(EventPassThrottle::kWindowInterval);
  form.beforeEventPass = [this](int pass) {
    if (pass == 1) PostClick(Control("StartStop"));
  };
  EXPECT_EXIT(Click("StartStop"), ::testing::ExitedWithCode(kExitNormal),
              "\\[end\\] stopped after node 1 of 6");
  EXPECT_FALSE(std::filesystem::exists(dir / "report.csv"));
}

TEST_F(Form1RunTest, ClosingTheWindowDuringTheHarvestActsAsStop) {
  AddHubs(6);
  form.beforeEventPass = [this](int pass) {
    if (pass == 2) QMetaObject::invokeMethod(&form, &QWidget::close, Qt::QueuedConnection);
  };
  EXPECT_EXIT(Click("StartStop"), ::testing::ExitedWithCode(kExitNormal),
              "\\[end\\] stopped after node 2 of 6");
  EXPECT_FALSE(std::filesystem::exists(dir / "report.csv"));
}

TEST_F(Form1RunTest, StopSetsTheSeparatorAgainFromTheCurrentOption) {
  AddHubs(6);
  form.beforeEventPass = [this](int pass) {
    if (pass != 2) return;
    PostClick(Control("chkTab"));
    PostClick(Control("StartStop"));
  };
  EXPECT_EXIT(Click("StartStop"), ::testing::ExitedWithCode(kExitNormal),
              "\\[end\\] stopped after node 2 of 6, separator=\\[  \\]");
}

TEST_F(Form1RunTest, ClickAfterStopBeforeTheHarvestLooksDoesNothing) {
  AddHubs(6);
  form.beforeEventPass = [this](int pass) {
    if (pass != 2) return;
    PostClick(Control("StartStop"));  // Stop
    PostClick(Control("StartStop"));  // finds Running cleared: must not start again
  };
  EXPECT_EXIT(Click("StartStop"), ::testing::ExitedWithCode(kExitNormal),
              "\\[end\\] stopped after node 2 of 6");
  EXPECT_FALSE(std::filesystem::exists(dir / "report.csv"));
}

TEST_F(Form1RunTest, AnotherReportFileChosenDuringTheHarvestGetsTheReport) {
  AddHubs(4);
  form.beforeEventPass = [this](int pass) {
    if (pass != 2) return;
    form.FileSaveCD().setNextFileName(Q(dir / "other.csv"));
    PostClick(Control("SpecifyOutput"));
  };
  EXPECT_EXIT(Click("StartStop"), ::testing::ExitedWithCode(kExitNormal),
              "\\[end\\] report written after node 4 of 4");
  EXPECT_FALSE(std::filesystem::exists(dir / "report.csv"));
  EXPECT_EQ(crg::testing::ReadFileBytes(dir / "other.csv"), kHeaderAndGap + "   Hub,M,V,MF,,4\r\n");
}

TEST_F(Form1RunTest, AnErrorEndsTheProgramWithItsMessageAndStatusOne) {
  AddItem(0, "Hub-1", "40000");  // does not fit the 16-bit quantity
  EXPECT_EXIT(Click("StartStop"), ::testing::ExitedWithCode(kExitError), "\\[fail\\] [^\n]*40000");
  EXPECT_FALSE(std::filesystem::exists(dir / "report.csv"));
}

}  // namespace
}  // namespace crg::ui
