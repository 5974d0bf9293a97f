#include "run/report_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "harvest/diagram_app.h"
#include "inprocess/inprocess_application.h"
#include "support/project_text.h"
#include "support/recorded_calls.h"
#include "support/test_support.h"

namespace crg {
namespace {

using testing::kCommaHeader;

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ReadFileBytes;

class ReportRunTest : public ::testing::Test {
 protected:
  ReportRunTest() {
    run_.OutputPath = (dir_ / "report.csv").string();
    run_.Separator = ",";
  }

  // Runs the report of a project whose top-level diagram is `diagram` (JSON),
  // kept in a folder of its own, and returns how the run ended.
  RunEnd Run(const std::string& diagram) {
    run_.ProjectPath = testing::WriteProject(projects_, testing::ProjectWithDiagram(diagram));
    return Run();
  }
  // Runs the report of run_ as it is set.
  RunEnd Run() { return RunReport(run_, host_); }

  const std::vector<std::string>& Calls() const { return application_.log->calls; }

  testing::ScratchDir dir_;
  testing::ScratchDir projects_;
  testing::RecordedApplication application_;
  RunState run_;
  testing::RecordingHost host_;
};

TEST_F(ReportRunTest, WritesTheReportThenQuitsTheApplicationLast) {
  EXPECT_EQ(Run(R"({"nodes": [{"name": "Hub-1", "values": {"Quantity": "2"}}]})"),
            RunEnd::ReportWritten);
  EXPECT_EQ(Calls().back(), "Gralto.Application.Quit()");
  EXPECT_EQ(ReadFileBytes(run_.OutputPath), kCommaHeader + "\r\n   Hub,,,,,2\r\n");
  EXPECT_TRUE(host_.Running());
}

TEST_F(ReportRunTest, EmptyProjectGivesTheHeaderAlone) {
  EXPECT_EQ(Run(R"({"nodes": []})"), RunEnd::ReportWritten);
  EXPECT_EQ(ReadFileBytes(run_.OutputPath), kCommaHeader);
}

TEST_F(ReportRunTest, StopWritesNoReportAndDoesNotQuit) {
  testing::WriteFileBytes(run_.OutputPath, "earlier report");
  host_.onEvents = [this](int pass) {
    if (pass == 2) host_.SetRunning(false);
  };
  EXPECT_EQ(Run(R"({"nodes": [{"name": "Hub"}, {"name": "Switch"}]})"), RunEnd::Stopped);
  EXPECT_THAT(Calls(), Not(Contains("Gralto.Application.Quit()")));
  EXPECT_EQ(ReadFileBytes(run_.OutputPath), "earlier report");
  EXPECT_THAT(dir_.Entries(), ElementsAre("report.csv"));
}

// After the harvest the stages look for an interrupt every few thousand
// records; one seen at any check ends the run with no report and no file left.
TEST_F(ReportRunTest, AnInterruptAfterTheHarvestStopsEveryStageAtItsNextCheck) {
  std::string hubs;
  for (int node = 1; node <= 10000; ++node) {
    hubs += (node > 1 ? R"(, {"name": "Hub)" : R"({"name": "Hub)") + std::to_string(node) + "\"}";
  }
  const std::string diagram = R"({"nodes": [)" + hubs + "]}";
  application_.log->recording = false;
  EXPECT_EQ(Run(diagram), RunEnd::ReportWritten);
  const int consolidating = host_.interruptChecks[0];
  const int writing = host_.interruptChecks[1];
  // Two passes over the table in merging, one in normalization, one in the writer.
  EXPECT_GE(consolidating, 3 * (10000 / 4096));
  EXPECT_GE(writing, 10000 / 4096);
  for (const RunStage stage : {RunStage::Consolidating, RunStage::Writing}) {
    const int checks = stage == RunStage::Consolidating ? consolidating : writing;
    for (const int at : {1, checks}) {
      testing::WriteFileBytes(run_.OutputPath, "earlier report");
      run_ = RunState{};
      run_.OutputPath = (dir_ / "report.csv").string();
      run_.Separator = ",";
      host_.interruptChecks[0] = host_.interruptChecks[1] = 0;
      host_.interrupt = [&](RunStage asked, int check) { return asked == stage && check == at; };
      EXPECT_EQ(Run(diagram), RunEnd::Stopped) << static_cast<int>(stage) << " at check " << at;
      EXPECT_EQ(ReadFileBytes(run_.OutputPath), "earlier report");
      EXPECT_THAT(dir_.Entries(), ElementsAre("report.csv"));
    }
  }
}

// While the in-process application reads the project, the host is told how
// far it is at least every megabyte; a stop then (the window's Stop, a signal)
// ends the run before the harvest, with no report and nothing more asked.
TEST_F(ReportRunTest, ReadingTheProjectReportsItsProgressAndTakesAStop) {
  std::string hubs;
  for (int node = 1; node <= 30000; ++node) {
    hubs += (node > 1 ? R"(, {"name": "Hub)" : R"({"name": "Hub)") + std::to_string(node) +
            R"(", "values": {"Vendor": ")" + std::string(90, 'v') + R"("}})";
  }
  run_.ProjectPath =
      testing::WriteProject(projects_, testing::ProjectWithDiagram(R"({"nodes": [)" + hubs + "]}"));
  const auto size = static_cast<std::uint64_t>(std::filesystem::file_size(run_.ProjectPath));
  ASSERT_GT(size, std::uint64_t{3} << 20);
  application_.log->recording = false;
  EXPECT_EQ(Run(), RunEnd::ReportWritten);
  ASSERT_GE(host_.readings.size(), 3u);
  for (std::size_t at = 1; at < host_.readings.size(); ++at) {
    EXPECT_GE(host_.readings[at].first, host_.readings[at - 1].first);
    EXPECT_LE(host_.readings[at].first - host_.readings[at - 1].first, std::uint64_t{1} << 21);
    EXPECT_EQ(host_.readings[at].second, size);
  }

  const auto stopped = [&](const std::function<void()>& arrange) {
    testing::WriteFileBytes(run_.OutputPath, "earlier report");
    const std::string project = run_.ProjectPath;
    run_ = RunState{};
    run_.ProjectPath = project;
    run_.OutputPath = (dir_ / "report.csv").string();
    run_.Separator = ",";
    host_.readings.clear();
    host_.interruptChecks[2] = 0;
    application_.log->calls.clear();
    application_.log->recording = true;
    arrange();
    EXPECT_EQ(Run(), RunEnd::Stopped);
    EXPECT_EQ(host_.readings.size(), 2u);
    // Nothing is asked after the open that was stopped, not even Quit.
    EXPECT_THAT(Calls(), ElementsAre(HasSubstr("Gralto.Application.OpenNetwork(")));
    EXPECT_TRUE(ReadFileBytes(run_.OutputPath) == "earlier report");
    EXPECT_THAT(dir_.Entries(), ElementsAre("report.csv"));
  };
  // A window's Stop, clicked in the event pass that reading lets run.
  stopped([&] {
    host_.onReading = [&](std::size_t reading) {
      if (reading == 2) host_.SetRunning(false);
    };
  });
  // A signal in a terminal.
  stopped([&] {
    host_.onReading = nullptr;
    host_.interrupt = [](RunStage stage, int check) {
      return stage == RunStage::Reading && check == 2;
    };
  });
}

TEST_F(ReportRunTest, AReportThatIsTheProjectIsRefusedBeforeTheHarvest) {
  testing::WriteFileBytes(dir_ / "project.grl", "the project");
  std::filesystem::create_directory(dir_ / "sub");
  run_.ProjectPath = (dir_ / "project.grl").string();
  run_.OutputPath = (dir_ / "sub" / ".." / "project.grl").string();
  try {
    Run();
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot write the report " + Quoted(run_.OutputPath) +
                                         ": it is the project file " + Quoted(run_.ProjectPath));
  }
  EXPECT_THAT(Calls(), ::testing::IsEmpty());
  EXPECT_EQ(ReadFileBytes(dir_ / "project.grl"), "the project");
}

TEST_F(ReportRunTest, ReportFileChosenDuringTheHarvestIsTheOneWritten) {
  const std::string chosenLater = (dir_ / "other.csv").string();
  host_.onEvents = [&](int) {
    run_.OutputPath = chosenLater;
    run_.Separator = "  ";
  };
  EXPECT_EQ(Run(R"({"nodes": [{"name": "Hub"}]})"), RunEnd::ReportWritten);
  EXPECT_THAT(dir_.Entries(), ElementsAre("other.csv"));
  EXPECT_THAT(ReadFileBytes(chosenLater), HasSubstr("\r\n   Hub          1\r\n"));
}

TEST_F(ReportRunTest, FailedRunLeavesTheExistingReportAndNoTemporaryFile) {
  testing::WriteFileBytes(run_.OutputPath, "earlier report");
  EXPECT_THROW(Run(R"({"nodes": [{"name": "Hub", "values": {"Quantity": "40000"}}]})"),
               OverflowError);
  EXPECT_EQ(ReadFileBytes(run_.OutputPath), "earlier report");
  EXPECT_THAT(dir_.Entries(), ElementsAre("report.csv"));
}

// Each call of a whole run in turn fails: the run ends with the application's
// error, asks nothing more of it, writes no report and keeps the earlier one.
TEST_F(ReportRunTest, AFailedCallAnywhereEndsTheRunWithoutAReport) {
  const std::string project = R"({"nodes": [
    {"name": "Router", "components": {"nodes": [{"name": "Card"}]}}, {"name": "Hub"}]})";
  ASSERT_EQ(Run(project), RunEnd::ReportWritten);
  const std::size_t calls = application_.log->CallCount();
  ASSERT_GT(calls, 20u);
  for (std::size_t failing = 1; failing <= calls; ++failing) {
    SCOPED_TRACE("call " + std::to_string(failing));
    testing::WriteFileBytes(run_.OutputPath, "earlier report");
    auto log = std::make_shared<testing::CallLog>();
    log->FailAtCall(failing, "the application failed");
    testing::ScopedClass failingApp(std::string(kDiagramAppProgId), [log] {
      return testing::Recorded(inprocess::MakeApplication(), log);
    });
    run_ = RunState{};
    run_.OutputPath = (dir_ / "report.csv").string();
    run_.Separator = ",";
    try {
      Run(project);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "the application failed");
    }
    EXPECT_EQ(log->CallCount(), failing);
    EXPECT_EQ(ReadFileBytes(run_.OutputPath), "earlier report");
    EXPECT_THAT(dir_.Entries(), ElementsAre("report.csv"));
  }
}

TEST_F(ReportRunTest, TotalsThatOverflowWriteNothing) {
  // 32767 identical hubs at the top and a 32768th: the merged total does not fit.
  application_.log->recording = false;
  try {
    Run(R"({"nodes": [{"name": "Hub", "values": {"Quantity": "32767"}},
                      {"name": "Hub", "values": {"Quantity": "1"}}]})");
    FAIL() << "no error";
  } catch (const OverflowError& e) {
    EXPECT_THAT(e.what(), HasSubstr("32768"));
  }
  EXPECT_TRUE(dir_.Entries().empty());
}

}  // namespace
}  // namespace crg
