// Stop pressed in the window at the first, a middle and the last node of a
// run through the in-process application: the run ends as stopped, before that
// node's records, asks nothing more of the application, and leaves the
// existing report as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run/report_run.h"
#include "support/recorded_calls.h"
#include "support/test_support.h"

namespace crg {
namespace {

using ::testing::ElementsAre;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

// Three switches with two ports each: the event passes run at Switch-1 (1),
// its ports (2, 3), Switch-2 (4), its ports (5, 6), Switch-3 (7), its ports (8, 9).
constexpr const char* kProject = R"({"format":"gralto-project","version":1,"diagram":{"nodes":[
  {"name":"Switch-1","components":{"nodes":[{"name":"Port-1"},{"name":"Port-2"}]}},
  {"name":"Switch-2","components":{"nodes":[{"name":"Port-1"},{"name":"Port-2"}]}},
  {"name":"Switch-3","components":{"nodes":[{"name":"Port-1"},{"name":"Port-2"}]}}]}})";

struct StopCase {
  const char* title;
  int pass;            // the event pass in which Stop is pressed
  const char* status;  // the status line at that moment
};

class StopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopTest, EndsBeforeTheNodesRecordsWithoutAReport) {
  testing::RecordedApplication application;
  ScratchDir dir;
  WriteFileBytes(dir / "project.grl", kProject);
  WriteFileBytes(dir / "report.csv", "earlier report\r\n");
  RunState run;
  run.ProjectPath = (dir / "project.grl").string();
  run.OutputPath = (dir / "report.csv").string();
  run.Separator.assign(1, ',');  // = "," meets a false -Wrestrict of GCC 12
  testing::RecordingHost host;
  host.onEvents = [&](int pass) {
    if (pass == GetParam().pass) host.SetRunning(false);
  };
  EXPECT_EQ(RunReport(run, host), RunEnd::Stopped);
  EXPECT_EQ(host.eventPasses, GetParam().pass);
  EXPECT_EQ(run.Components.RecordCount(), GetParam().pass - 1);
  EXPECT_EQ(host.statuses.back(), GetParam().status);
  EXPECT_EQ(ReadFileBytes(dir / "report.csv"), "earlier report\r\n");
  EXPECT_THAT(dir.Entries(), ElementsAre("project.grl", "report.csv"));
  // Nothing more is asked of the application: no Quit.
  EXPECT_THAT(application.log->calls,
              ::testing::Not(::testing::Contains("Gralto.Application.Quit()")));
  EXPECT_THAT(application.log->calls.back(), ::testing::HasSubstr("Gralto.Nodes.(default) get"));
}

INSTANTIATE_TEST_SUITE_P(Nodes, StopTest,
                         ::testing::Values(StopCase{"FirstNode", 1, "now processing node #1 of 3"},
                                           StopCase{"MiddleNode", 4, "now processing node #2 of 3"},
                                           StopCase{"LastNode", 9, "now processing node #3 of 3"}),
                         [](const auto& instance) { return std::string(instance.param.title); });

}  // namespace
}  // namespace crg
