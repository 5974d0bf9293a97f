// The window logic against a scripted view: one table of interaction scripts
// (clicks, dialog answers, the close box, at load or in a given event pass of
// the harvest) with the messages, the end of the program and the report they
// lead to. Whole runs go through the real run over a scripted diagramming
// application; the end of the program is the status the view's event loop is
// asked to return.
#include "ui/main_window_logic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "harvest/diagram_harvest.h"
#include "support/project_text.h"
#include "support/recorded_calls.h"
#include "support/scripted_file_chooser.h"
#include "support/test_support.h"

namespace crg::ui {
namespace {

using crg::testing::ScratchDir;

// A path from its UTF-8 spelling, and back.
std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}
std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

struct Shown {
  bool error;
  std::string text;
  bool operator==(const Shown&) const = default;
  friend void PrintTo(const Shown& m, std::ostream* out) {
    *out << (m.error ? "error: " : "message: ") << m.text;
  }
};

enum class Do { ClickSelect, ClickSpecify, ClickStartStop, CloseBox, SelectTab, ClearOptions };

// One thing the user does. A click of Select... or Specify... answers the
// dialog with `answer` (a file name in the scratch folder; std::nullopt
// cancels), pressing the close box first while the dialog shows when
// `closeBoxInDialog` is set.
struct Step {
  Do what;
  // 0: at once, before Start; N: in the harvest's Nth event pass; kWhileReading:
  // in the event passes while the project is read.
  int atPass = 0;
  std::optional<std::string> answer = std::nullopt;
  bool closeBoxInDialog = false;
};

constexpr int kWhileReading = -1;

Step Select(std::optional<std::string> answer, int atPass = 0) {
  return {Do::ClickSelect, atPass, std::move(answer)};
}
Step Specify(std::optional<std::string> answer, int atPass = 0, bool closeBoxInDialog = false) {
  return {Do::ClickSpecify, atPass, std::move(answer), closeBoxInDialog};
}
Step StartStop(int atPass = 0) { return {Do::ClickStartStop, atPass}; }
Step CloseBox(int atPass = 0) { return {Do::CloseBox, atPass}; }
Step Tab(int atPass = 0) { return {Do::SelectTab, atPass}; }
Step ClearOptions() { return {Do::ClearOptions}; }

class ScriptedView : public WindowView {
 public:
  void SetCaption(Control control, const std::string& text) override {
    captions[control] = text;
    if (control == Control::Progress) {
      if (!Reading()) ++statusCaptions;
      statuses.push_back(text);
    }
  }
  void SelectOption(Control option) override { selected = option; }
  bool IsSelected(Control option) const override { return selected == option; }
  void ShowMessage(const std::string& text, bool error) override { shown.push_back({error, text}); }
  void ShowFileDialog(DialogKind, FileDialog& dialog) override {
    ++dialogs;
    if (whileDialogShows) std::exchange(whileDialogShows, nullptr)();
    if (auto answer = chooser.Choose(DialogKind::Open, dialog)) dialog.fileName = *answer;
  }
  void PassPendingEvents() override {
    ++passes;
    if (Reading()) {
      ++readingPasses;
      if (inEventPass) inEventPass(kWhileReading);
    } else {
      ++harvestPasses;
      if (inEventPass) inEventPass(harvestPasses);
    }
  }
  // Whether the status line says that the project is being read.
  bool Reading() { return captions[Control::Progress].starts_with("reading the project"); }
  void SetEnabled(Control control, bool enabled) override {
    if (enabled) {
      disabled.erase(control);
    } else {
      disabled.insert(control);
    }
  }
  void EndEventLoop(int status) override {
    EXPECT_FALSE(closed) << "the program ends once";
    closed = true;
    endStatus = status;
  }

  crg::testing::ScriptedFileChooser chooser;
  std::map<Control, std::string> captions;
  std::optional<Control> selected;
  std::vector<Shown> shown;
  std::function<void()> whileDialogShows;
  std::function<void(int pass)> inEventPass;
  std::vector<bool> closeAnswers;
  std::set<Control> disabled;
  int statusCaptions = 0;
  int dialogs = 0;
  int passes = 0;
  int readingPasses = 0;
  std::vector<std::string> statuses;
  int harvestPasses = 0;
  bool closed = false;
  std::optional<int> endStatus;
};

struct Expected {
  std::vector<Shown> messages;
  std::optional<int> exitStatus;  // std::nullopt: the program goes on, idle
  // The file in the scratch folder that holds the report, or "" for none.
  std::string reportIn;
  int topLevelDone = 0;  // where the run ended
  std::string separator;
  std::vector<bool> closeAnswers;
};

// The program goes on, idle, after `messages`.
Expected Idle(std::vector<Shown> messages, std::vector<bool> closeAnswers = {}) {
  return {std::move(messages), std::nullopt, "", 0, "", std::move(closeAnswers)};
}
// The program ends with `status` after top-level node `node`, the report in
// `reportIn` ("" for none).
Expected Ends(int status, std::string reportIn, int node, std::string separator,
              std::vector<Shown> messages = {}, std::vector<bool> closeAnswers = {}) {
  return {std::move(messages),    status, std::move(reportIn), node, std::move(separator),
          std::move(closeAnswers)};
}

struct Script {
  const char* title;
  int hubs;  // top-level nodes of the project, each "Hub-N" of quantity 1
  std::vector<Step> steps;
  Expected expected;
  bool overflow = false;  // the last hub's quantity does not fit 16 bits
  friend void PrintTo(const Script& script, std::ostream* out) { *out << script.title; }
};

// One report line: the fields joined by `separator`.
std::string Line(std::vector<std::string> fields, const std::string& separator) {
  std::string line;
  for (const std::string& field : fields) line += (line.empty() ? "" : separator) + field;
  return line + "\r\n";
}

class MainWindowLogicTest : public ::testing::TestWithParam<Script> {
 protected:
  MainWindowLogicTest() {
    logic.setEventPassInterval(EventPassThrottle::Clock::duration::zero());
    logic.OnLoad();
    view.inEventPass = [this](int pass) { Perform(pass); };
    // The project chosen in the dialogs exists, so that a report path can be it.
    crg::testing::WriteFileBytes(dir / "campus.grl", "the project");
  }

  // Writes the project that the dialog answers with: `count` hubs, the last
  // one with a quantity that does not fit 16 bits where `overflow` is set.
  void AddHubs(int count, bool overflow) {
    std::string nodes;
    for (int i = 1; i <= count; ++i) {
      nodes += std::string(i > 1 ? ", " : "") + R"({"name": "Hub-)" + std::to_string(i) +
               R"(", "values": {"Quantity": ")" + (overflow && i == count ? "40000" : "1") +
               R"(", "Manufacturer": "M", "Vendor": "V", "Model/Feature": "MF"}})";
    }
    projectText = crg::testing::ProjectWithDiagram(R"({"nodes": [)" + nodes + "]}");
    crg::testing::WriteProject(dir, projectText, "campus.grl");
  }

  // Performs the script's steps for event pass `pass` (0: those before Start).
  void Perform(int pass) {
    for (const Step& step : script_.steps) {
      if (step.atPass == pass) Perform(step);
    }
  }

  void Perform(const Step& step) {
    auto answerWith = [&](FileDialog&) {
      view.chooser.Answer(step.answer ? std::optional(Utf8(dir.path() / PathOf(*step.answer)))
                                      : std::nullopt);
      if (step.closeBoxInDialog) {
        view.whileDialogShows = [this] { view.closeAnswers.push_back(logic.OnCloseBox()); };
      }
    };
    switch (step.what) {
      case Do::ClickSelect:
        answerWith(logic.ProjectDialog());
        logic.OnSelectProject();
        break;
      case Do::ClickSpecify:
        answerWith(logic.ReportDialog());
        logic.OnSpecifyReport();
        break;
      case Do::ClickStartStop:
        logic.OnStartStop();
        break;
      case Do::CloseBox:
        view.closeAnswers.push_back(logic.OnCloseBox());
        break;
      case Do::SelectTab:
        // An option that is not enabled takes no click. (A click of a
        // button that is not enabled reaches the handler here all the same,
        // which then must do nothing.)
        if (!view.disabled.contains(Control::TabOption)) view.SelectOption(Control::TabOption);
        break;
      case Do::ClearOptions:  // not possible with the mouse
        view.selected.reset();
        break;
    }
  }

  // Runs the script; the exit status when the program ended.
  std::optional<int> Run(const Script& script) {
    script_ = script;
    AddHubs(script.hubs, script.overflow);
    Perform(0);
    return view.endStatus;
  }

  ScratchDir dir;
  crg::testing::RecordedApplication application;
  std::string projectText;  // what the project file holds
  RunState run;
  ScriptedView view;
  MainWindowLogic logic{run, view};

 private:
  Script script_;
};

TEST_P(MainWindowLogicTest, ScriptEndsAsExpected) {
  const Script& script = GetParam();
  const Expected& expected = script.expected;
  const std::optional<int> exitStatus = Run(script);

  EXPECT_EQ(view.shown.size(), expected.messages.size());
  for (std::size_t i = 0; i < view.shown.size() && i < expected.messages.size(); ++i) {
    // An error's message is the run's own; its value is enough to know it.
    EXPECT_EQ(view.shown[i].error, expected.messages[i].error) << i;
    EXPECT_THAT(view.shown[i].text, ::testing::HasSubstr(expected.messages[i].text)) << i;
  }
  EXPECT_EQ(exitStatus, expected.exitStatus);
  EXPECT_EQ(view.closed, exitStatus.has_value()) << "the window closes when the program ends";
  EXPECT_EQ(run.Separator, expected.separator);
  EXPECT_EQ(run.TopLevelDone, expected.topLevelDone);
  EXPECT_EQ(view.closeAnswers, expected.closeAnswers);
  // The button reads Stop from Start on, and Start (the view's own caption) before.
  EXPECT_EQ(view.captions.count(Control::StartStop) != 0, logic.RunStarted());
  if (logic.RunStarted()) {
    EXPECT_EQ(view.captions[Control::StartStop], "Stop");
  }
  // During a run only Stop and the close box are offered.
  if (logic.RunStarted()) {
    EXPECT_EQ(view.disabled, (std::set<Control>{Control::SelectProject, Control::SpecifyReport,
                                                Control::SeparatorFrame, Control::CommaOption,
                                                Control::TabOption}));
  } else {
    EXPECT_THAT(view.disabled, ::testing::IsEmpty());
  }
  // The labels show the paths the run works with.
  EXPECT_EQ(view.captions[Control::ProjectLabel], run.ProjectPath);
  EXPECT_EQ(view.captions[Control::ReportLabel], run.OutputPath);

  std::vector<std::string> reports;
  for (const std::string& entry : dir.Entries()) {
    if (entry != "campus.grl") reports.push_back(entry);
  }
  EXPECT_EQ(crg::testing::ReadFileBytes(dir / "campus.grl"), projectText);
  if (expected.reportIn.empty()) {
    EXPECT_THAT(reports, ::testing::IsEmpty());
  } else {
    EXPECT_THAT(reports, ::testing::ElementsAre(expected.reportIn));
    const std::string& sep = run.Separator;
    EXPECT_EQ(crg::testing::ReadFileBytes(dir.path() / PathOf(expected.reportIn)),
              Line({"Name", "Manufacturer", "Vendor", "Model/Feature", "Configuration Quantity",
                    "Total Quantity"},
                   sep) +
                  "\r\n" + Line({"   Hub", "M", "V", "MF", "", std::to_string(script.hubs)}, sep));
  }
}

const Shown kNoProject{false, kSelectProjectMessage};
const Shown kNoOutput{false, kSelectOutputMessage};
const Shown kNoSeparator{false, kSelectSeparatorMessage};
const Shown kReportIsProject{false, kReportIsProjectMessage};

// The project and the report as the dialogs answer them.
const Step kProject = Select("campus.grl");
const Step kReport = Specify("report.csv");

INSTANTIATE_TEST_SUITE_P(
    Scripts, MainWindowLogicTest,
    ::testing::Values(
        // The Start click's checks, in their order; the window stays idle.
        Script{"StartWithNothingChosen", 3, {StartStop()}, Idle({kNoProject})},
        Script{"StartWithoutProject", 3, {kReport, StartStop()}, Idle({kNoProject})},
        Script{"StartWithoutReport", 3, {kProject, StartStop()}, Idle({kNoOutput})},
        Script{"StartWithoutSeparator",
               3,
               {kProject, kReport, ClearOptions(), StartStop()},
               Idle({kNoSeparator})},
        Script{"CancelledFirstChoice", 3, {Select(std::nullopt), StartStop()}, Idle({kNoProject})},
        // The report file can never be the project file.
        Script{"SpecifyRefusesTheProjectFileAndKeepsTheEarlierChoice",
               3,
               {kProject, kReport, Specify("campus.grl"), StartStop()},
               Ends(0, "report.csv", 3, ",", {kReportIsProject})},
        Script{"StartRefusesAReportThatIsTheProjectChosenLater",
               3,
               {Specify("campus.grl"), kProject, StartStop()},
               Idle({kReportIsProject})},
        // Whole runs: the report, and the program ends normally.
        Script{"CommaRun", 3, {kProject, kReport, StartStop()}, Ends(0, "report.csv", 3, ",")},
        Script{"TabRunSeparatesWithTwoSpaces",
               3,
               {kProject, kReport, Tab(), StartStop()},
               Ends(0, "report.csv", 3, "  ")},
        Script{"CancelAfterAChoiceKeepsIt",
               2,
               {kProject, kReport, Specify(std::nullopt), StartStop()},
               Ends(0, "report.csv", 2, ",")},
        Script{"NonAsciiPathsPassAsTheyAre",
               2,
               {kProject, Specify("Größe Ωμέγα ✓.csv"), StartStop()},
               Ends(0, "Größe Ωμέγα ✓.csv", 2, ",")},
        // During the run, the dialogs and the options are not offered: the
        // report is the one chosen before Start, with the separator of Start.
        Script{"ReportDialogIsNotOfferedDuringTheRun",
               4,
               {kProject, kReport, StartStop(), Specify("other.csv", 2)},
               Ends(0, "report.csv", 4, ",")},
        Script{"ProjectDialogIsNotOfferedDuringTheRun",
               4,
               {kProject, kReport, StartStop(), Select(std::nullopt, 2)},
               Ends(0, "report.csv", 4, ",")},
        Script{"SeparatorOptionsAreNotOfferedDuringTheRun",
               4,
               {kProject, kReport, StartStop(), Tab(2)},
               Ends(0, "report.csv", 4, ",")},
        // Stop and the close box during the harvest: no report, a normal end.
        Script{"StopEndsAtTheNextNode",
               6,
               {kProject, kReport, StartStop(), StartStop(3)},
               Ends(0, "", 3, ",")},
        Script{"StopSetsTheSeparatorAgainFromTheOptionOfStart",
               6,
               {kProject, kReport, Tab(), StartStop(), Tab(2), StartStop(2)},
               Ends(0, "", 2, "  ")},
        // While the project is read the window handles events: Stop and the
        // close box end the run before the harvest.
        Script{"StopWhileTheProjectIsReadEndsWithoutAReport",
               6,
               {kProject, kReport, StartStop(), StartStop(kWhileReading)},
               Ends(0, "", 0, ",")},
        Script{"CloseBoxWhileTheProjectIsReadActsAsStop",
               6,
               {kProject, kReport, StartStop(), CloseBox(kWhileReading)},
               Ends(0, "", 0, ",", {}, {false})},
        Script{"ClickAfterStopBeforeTheHarvestLooksDoesNothing",
               6,
               {kProject, kReport, StartStop(), StartStop(2), StartStop(2)},
               Ends(0, "", 2, ",")},
        Script{"CloseBoxDuringTheHarvestActsAsStop",
               6,
               {kProject, kReport, StartStop(), CloseBox(2)},
               Ends(0, "", 2, ",", {}, {false})},
        Script{"CloseBoxAfterAClickOfADialogNotOfferedActsAsStop",
               6,
               {kProject, kReport, StartStop(), Specify("other.csv", 2, true), CloseBox(2)},
               Ends(0, "", 2, ",", {}, {false})},
        // An error ends the program with its message and status 1.
        Script{"ErrorEndsWithItsMessage",
               2,
               {kProject, kReport, StartStop()},
               Ends(1, "", 2, ",", {{true, "40000"}}),
               true},
        // While idle the close box ends the program, once a dialog is answered.
        Script{"CloseBoxWhileIdleCloses", 1, {CloseBox()}, Idle({}, {true})},
        Script{"CloseBoxWhileIdleWaitsForTheDialog",
               1,
               {kProject, Specify("report.csv", 0, true)},
               Idle({}, {false})}),
    [](const auto& instance) { return std::string(instance.param.title); });

TEST_F(MainWindowLogicTest, LoadSelectsCommaAndSetsTheDialogs) {
  EXPECT_FALSE(logic.Running());
  EXPECT_TRUE(view.IsSelected(Control::CommaOption));
  const FileDialog& project = logic.ProjectDialog();
  EXPECT_TRUE(project.fileMustExist);
  EXPECT_TRUE(project.hideReadOnlyChoice);
  EXPECT_TRUE(project.keepCurrentDirectory);
  EXPECT_FALSE(project.pathMustExist || project.refuseReadOnly || project.overwritePrompt);
  EXPECT_EQ(project.title, "Select Project");
  ASSERT_GE(project.filters.size(), 3u);
  EXPECT_EQ(project.filters.front(), (FileFilter{"Gralto Project (*.grl)", {"*.grl"}}));
  EXPECT_EQ(project.filters.back(), (FileFilter{"All files (*.*)", {"*.*"}}));
  EXPECT_EQ(project.defaultExtension, "grl");
  const FileDialog& report = logic.ReportDialog();
  EXPECT_TRUE(report.refuseReadOnly);
  EXPECT_TRUE(report.pathMustExist);
  EXPECT_TRUE(report.hideReadOnlyChoice);
  EXPECT_TRUE(report.keepCurrentDirectory);
  EXPECT_TRUE(report.overwritePrompt);
  EXPECT_FALSE(report.fileMustExist);
  EXPECT_EQ(report.title, "Specify Output File");
  EXPECT_EQ(report.filters, (std::vector<FileFilter>{{"Comma-separated report (*.csv)", {"*.csv"}},
                                                     {"Text report (*.txt)", {"*.txt"}}}));
  EXPECT_EQ(report.defaultExtension, "csv");
}

// The status line's caption is set on every top-level node; the view's event
// pass, where it is painted, runs at most once per interval.
TEST_F(MainWindowLogicTest, StatusIsSetOnEveryNodeAndEventPassesAreThrottled) {
  logic.setEventPassInterval(std::chrono::hours(1));
  const auto end = Run({"", 50, {kProject, kReport, StartStop()}, Ends(0, "report.csv", 50, ",")});
  EXPECT_EQ(end, kExitNormal);
  EXPECT_EQ(view.statusCaptions, 50);
  EXPECT_EQ(view.captions[Control::Progress], "now processing node #50 of 50");
  EXPECT_EQ(view.passes, 1) << "the first pass is due, the others fall within the interval";
}

// The project is read with the window's events handled, the status line
// saying so, before the harvest's first node.
TEST_F(MainWindowLogicTest, StatusSaysTheProjectIsReadBeforeTheHarvest) {
  EXPECT_EQ(Run({"", 3, {kProject, kReport, StartStop()}, Ends(0, "report.csv", 3, ",")}),
            kExitNormal);
  EXPECT_GE(view.readingPasses, 1);
  ASSERT_FALSE(view.statuses.empty());
  EXPECT_THAT(view.statuses.front(), ::testing::StartsWith("reading the project: "));
  EXPECT_EQ(view.statuses.back(), "now processing node #3 of 3");
}

TEST(ReadingStatusTest, SaysHowFarTheReadIs) {
  EXPECT_EQ(ReadingStatus(0, 1000), "reading the project: 0%");
  EXPECT_EQ(ReadingStatus(370, 1000), "reading the project: 37%");
  EXPECT_EQ(ReadingStatus(1000, 1000), "reading the project: 100%");
  EXPECT_EQ(ReadingStatus(std::uint64_t{3} << 40, std::uint64_t{4} << 40),
            "reading the project: 75%");
  // A pipe: the size is not known.
  EXPECT_EQ(ReadingStatus(std::uint64_t{12} << 20, 0), "reading the project: 12 MB");
}

}  // namespace
}  // namespace crg::ui
