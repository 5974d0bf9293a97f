#include "run/report_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "harvest/diagram_harvest.h"
#include "support/fake_diagram_app.h"
#include "support/test_support.h"

namespace crg {
namespace {

using testing::kCommaHeader;

using ::testing::ElementsAre;
using testing::FakeAppState;
using ::testing::HasSubstr;
using testing::ReadFileBytes;

class ReportRunTest : public ::testing::Test {
 protected:
  ReportRunTest()
      : state_(std::make_shared<FakeAppState>()),
        registration_(std::string(kDiagramAppProgId),
                      [this] { return testing::MakeFakeApp(state_); }) {
    run_.ProjectPath = "/projects/campus.grl";
    run_.OutputPath = (dir_ / "report.csv").string();
    run_.Separator = ",";
  }

  // Runs the report and returns how the program ended.
  RunEnd Run() { return RunReport(run_, host_); }

  testing::ScratchDir dir_;
  std::shared_ptr<FakeAppState> state_;
  testing::ScopedClass registration_;
  RunState run_;
  testing::RecordingHost host_;
};

TEST_F(ReportRunTest, WritesTheReportThenQuitsTheApplicationLast) {
  state_->project.AddNode(0, "Hub-1", "2");
  EXPECT_EQ(Run(), RunEnd::ReportWritten);
  EXPECT_EQ(state_->log.back(), "Gralto.Application.Quit()");
  EXPECT_EQ(ReadFileBytes(run_.OutputPath), kCommaHeader + "\r\n   Hub,,,,,2\r\n");
  EXPECT_TRUE(host_.Running());
}

TEST_F(ReportRunTest, EmptyProjectGivesTheHeaderAlone) {
  EXPECT_EQ(Run(), RunEnd::ReportWritten);
  EXPECT_EQ(ReadFileBytes(run_.OutputPath), kCommaHeader);
}

TEST_F(ReportRunTest, StopWritesNoReportAndDoesNotQuit) {
  testing::WriteFileBytes(run_.OutputPath, "earlier report");
  state_->project.AddNode(0, "Hub");
  state_->project.AddNode(0, "Switch");
  host_.onEvents = [this](int pass) {
    if (pass == 2) host_.SetRunning(false);
  };
  EXPECT_EQ(Run(), RunEnd::Stopped);
  EXPECT_THAT(state_->log, ::testing::Not(::testing::Contains("Gralto.Application.Quit()")));
  EXPECT_EQ(ReadFileBytes(run_.OutputPath), "earlier report");
  EXPECT_THAT(dir_.Entries(), ElementsAre("report.csv"));
}

// After the harvest the stages look for an interrupt every few thousand
// records; one seen at any check ends the run with no report and no file left.
TEST_F(ReportRunTest, AnInterruptAfterTheHarvestStopsEveryStageAtItsNextCheck) {
  for (int node = 1; node <= 10000; ++node)
    state_->project.AddNode(0, "Hub" + std::to_string(node));
  EXPECT_EQ(Run(), RunEnd::ReportWritten);
  const int consolidating = host_.interruptChecks[0];
  const int writing = host_.interruptChecks[1];
  // Two passes over the table in merging, one in normalization, one in the writer.
  EXPECT_GE(consolidating, 3 * (10000 / 4096));
  EXPECT_GE(writing, 10000 / 4096);
  for (const RunStage stage : {RunStage::Consolidating, RunStage::Writing}) {
    const int checks = stage == RunStage::Consolidating ? consolidating : writing;
    for (const int at : {1, checks}) {
      testing::WriteFileBytes(run_.OutputPath, "earlier report");
      const testing::FakeProject project = state_->project;
      state_ = std::make_shared<FakeAppState>();
      state_->project = project;
      run_ = RunState{};
      run_.ProjectPath = "/projects/campus.grl";
      run_.OutputPath = (dir_ / "report.csv").string();
      run_.Separator = ",";
      host_.interruptChecks[0] = host_.interruptChecks[1] = 0;
      host_.interrupt = [&](RunStage asked, int check) { return asked == stage && check == at; };
      EXPECT_EQ(Run(), RunEnd::Stopped) << static_cast<int>(stage) << " at check " << at;
      EXPECT_EQ(ReadFileBytes(run_.OutputPath), "earlier report");
      EXPECT_THAT(dir_.Entries(), ElementsAre("report.csv"));
    }
  }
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
  EXPECT_THAT(state_->log, ::testing::IsEmpty());
  EXPECT_EQ(ReadFileBytes(dir_ / "project.grl"), "the project");
}

TEST_F(ReportRunTest, ReportFileChosenDuringTheHarvestIsTheOneWritten) {
  state_->project.AddNode(0, "Hub");
  const std::string chosenLater = (dir_ / "other.csv").string();
  host_.onEvents = [&](int) {
    run_.OutputPath = chosenLater;
    run_.Separator = "  ";
  };
  EXPECT_EQ(Run(), RunEnd::ReportWritten);
  EXPECT_THAT(dir_.Entries(), ElementsAre("other.csv"));
  EXPECT_THAT(ReadFileBytes(chosenLater), HasSubstr("\r\n   Hub          1\r\n"));
}

TEST_F(ReportRunTest, FailedRunLeavesTheExistingReportAndNoTemporaryFile) {
  testing::WriteFileBytes(run_.OutputPath, "earlier report");
  state_->project.AddNode(0, "Hub", "40000");
  EXPECT_THROW(Run(), OverflowError);
  EXPECT_EQ(ReadFileBytes(run_.OutputPath), "earlier report");
  EXPECT_THAT(dir_.Entries(), ElementsAre("report.csv"));
}

TEST_F(ReportRunTest, TotalsThatOverflowWriteNothing) {
  // 32767 identical hubs at the top and a 32768th: the merged total does not fit.
  state_->recordCalls = false;
  state_->project.AddNode(0, "Hub", "32767");
  state_->project.AddNode(0, "Hub", "1");
  try {
    Run();
    FAIL() << "no error";
  } catch (const OverflowError& e) {
    EXPECT_THAT(e.what(), HasSubstr("32768"));
  }
  EXPECT_TRUE(dir_.Entries().empty());
}

}  // namespace
}  // namespace crg
