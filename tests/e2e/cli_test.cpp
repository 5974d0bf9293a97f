// The batch front end as a script runs it: project in, report bytes out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>

#include "support/child_process.h"
#include "support/golden_reports.h"
#include "support/test_support.h"

namespace crg {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::SourcePath;
using testing::WriteFileBytes;

using Outcome = testing::ChildOutcome;

// Runs the built program as a child process and returns its exit status and both output streams,
// so the tests see what a calling script would see. With unprivileged set, file permissions are
// meant to bind the child even when the tests run with more rights.
Outcome RunCli(const std::vector<std::string>& args, bool unprivileged = false) {
  return testing::RunChild(CRG_CLI_PATH, args, unprivileged);
}

std::string Fixture(const std::string& name) {
  return SourcePath("tests/e2e/fixtures/" + name).string();
}

using testing::GoldenCase;

class GoldenReportTest : public ::testing::TestWithParam<GoldenCase> {};

// Runs one project through the program with the row's separator and compares the report with the
// stored file as raw bytes, so line ends, indentation and quoting count as much as the values.
TEST_P(GoldenReportTest, ReportMatchesByteForByte) {
  ScratchDir dir;
  const auto report = dir / "report.out";
  const Outcome run = RunCli({"--separator", GetParam().separator,
                              SourcePath(GetParam().project).string(), report.string()});
  // Stops here on a failed run and shows its stderr, since the report read below may not exist
  // then.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, IsEmpty());
  EXPECT_THAT(run.err, IsEmpty());  // no terminal: no progress
  const std::string expected = ReadFileBytes(SourcePath(GetParam().expected));
  const std::string actual = ReadFileBytes(report);
  // Compared apart from the contents so that a mismatch also states both lengths, which is easier
  // to read than two long reports.
  EXPECT_EQ(actual.size(), expected.size());
  EXPECT_EQ(actual, expected);
  // The report must be the only entry: a temporary file left beside it would fail the test even
  // when the bytes match.
  EXPECT_THAT(dir.Entries(), ElementsAre("report.out"));
}

INSTANTIATE_TEST_SUITE_P(Drawings, GoldenReportTest,
                         ::testing::ValuesIn(testing::VsdxGoldenReports(CRG_VSDX_FIXTURES)),
                         [](const auto& instance) { return instance.param.title; });

INSTANTIATE_TEST_SUITE_P(Projects, GoldenReportTest,
                         ::testing::ValuesIn(testing::GoldenReports({
                             {"FieldsThatNeedQuotes", "tests/e2e/fixtures/quoting.grl", "comma",
                              "tests/e2e/fixtures/quoting.csv"},
                         })),
                         [](const auto& instance) { return std::string(instance.param.title); });
INSTANTIATE_TEST_SUITE_P(DiagramsNet, GoldenReportTest,
                         ::testing::ValuesIn(testing::DrawioGoldenReports()),
                         [](const auto& instance) { return instance.param.title; });

// Passes no separator and expects the comma fixture, so a changed default fails here and not in
// the golden tests, which name their separator.
TEST(CliTest, SeparatorDefaultsToComma) {
  ScratchDir dir;
  const Outcome run = RunCli({Fixture("merge_example.grl"), (dir / "r.csv").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(dir / "r.csv"), ReadFileBytes(Fixture("merge_example.csv")));
}

// Status 2 is kept for a command line that cannot be run: missing arguments or an unknown
// separator. Errors met while reading a drawing or writing a report give 1, so a script can tell
// the two apart.
TEST(CliTest, UsageErrorsExitWithTwoAndHelpWithZero) {
  EXPECT_EQ(RunCli({}).status, 2);
  EXPECT_EQ(RunCli({"only-one"}).status, 2);
  EXPECT_EQ(RunCli({"--separator", "semicolon", "a", "b"}).status, 2);
  const Outcome help = RunCli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("--separator"));
  const Outcome version = RunCli({"--version"});
  EXPECT_EQ(version.status, 0);
  // Only the major version is pinned, so minor releases need no change here.
  EXPECT_THAT(version.out, HasSubstr("configreport-cli 1."));
}

// Covers one page, two pages summed and a page that does not exist. The last must fail with the
// names of the pages there are, and must not create a report.
TEST(CliDrawingTest, PageOptionChoosesTheTopLevelPages) {
  ScratchDir dir;
  const std::string drawing = Fixture("drawings/page_versions.drawio");
  const Outcome one = RunCli({"--page", "2024", drawing, (dir / "r.csv").string()});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(ReadFileBytes(dir / "r.csv"),
            ReadFileBytes(Fixture("drawings/page_versions.2024.csv")));
  // Repeated, in the order given; a page name in any case.
  const Outcome both =
      RunCli({"--page", "2024", "--page", "2023", drawing, (dir / "both.csv").string()});
  ASSERT_EQ(both.status, 0) << both.err;
  // The row is indented by three spaces, one level, and its last field holds the quantity over
  // both pages.
  EXPECT_THAT(ReadFileBytes(dir / "both.csv"), HasSubstr("   Core,,,,,2"));
  const Outcome missing = RunCli({"--page", "2025", drawing, (dir / "no.csv").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr("the drawing has no page \"2025\" (its pages: \"2023\", \"2024\")"));
  EXPECT_FALSE(std::filesystem::exists(dir / "no.csv"));
}

// Pages that are views of one network: a host name drawn again is one
// device, said on stderr and in the explanation; pages named are summed.
TEST(CliDrawingTest, ADeviceDrawnOnSeveralPagesCountsOnce) {
  ScratchDir dir;
  const std::string drawing = Fixture("drawings/repeated_views.drawio");
  for (const auto& [separator, golden] :
       {std::pair{"comma", "repeated_views.csv"}, std::pair{"tab", "repeated_views.tab.txt"}}) {
    // Each separator writes to a file named after its golden report, so the two results stand side
    // by side in the scratch folder.
    const Outcome run = RunCli({"--separator", separator, drawing, (dir / golden).string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(dir / golden), ReadFileBytes(Fixture(std::string("drawings/") + golden)));
    // The expected text starts at the file name because the folder before it depends on where the
    // sources lie.
    EXPECT_THAT(run.err,
                HasSubstr("repeated_views.drawio\": 2 devices are drawn again on a later page under "
                          "the same host name and counted once (\"PE01\", \"sw01\": first on page "
                          "\"Physical\", again on page \"Routing\"); to count every page in full, "
                          "name the pages with --page\n"));
  }
  // Naming both pages turns the folding off: the repeated router gets a row of its own with
  // quantity 1, and since nothing was left out, stderr stays empty.
  const Outcome full = RunCli(
      {"--page", "Physical", "--page", "Routing", drawing, (dir / "full.csv").string()});
  ASSERT_EQ(full.status, 0) << full.err;
  EXPECT_THAT(full.err, IsEmpty());
  EXPECT_THAT(ReadFileBytes(dir / "full.csv"), HasSubstr("\n   PE01 Lo0 10.0.0.1,,,,,1\r\n"));
  const Outcome explain = RunCli({"--explain", drawing});
  ASSERT_EQ(explain.status, 0) << explain.err;
  // The repeated shape is still listed, with counted=no and the reason. Its host name is PE01
  // although its label goes on with an interface and an address, so labels need not be equal to be
  // matched.
  EXPECT_THAT(explain.out,
              HasSubstr("page=\"Routing\" id=\"pe1\" counted=no kind=equipment label=\"PE01 Lo0 "
                        "10.0.0.1\" family=\"mxgraph.cisco.routers\" rule=\"drawn again: host name "
                        "'PE01', counted on page 'Physical' (one host name on several pages is one "
                        "device; name the pages with --page to count each in full)\""));
  // Folding goes shape by shape, not page by page: this other shape on the later page still
  // counts.
  EXPECT_THAT(explain.out, HasSubstr("page=\"Routing\" id=\"sw\" counted=yes"));
  // With --explain the warning is part of stdout, whereas a report run puts it on stderr.
  EXPECT_THAT(explain.out, HasSubstr("warning: Project \""));
  // The same in a Visio drawing.
  const std::string visio = std::string(CRG_VSDX_FIXTURES) + "/repeated_views.vsdx";
  for (const auto& [separator, golden] :
       {std::pair{"comma", "repeated_views.csv"}, std::pair{"tab", "repeated_views.tab.txt"}}) {
    // Both rounds write to the same file, so the second also shows that an existing report is
    // replaced; each result is read before the next run.
    const Outcome vsdx = RunCli({"--separator", separator, visio, (dir / "v.out").string()});
    ASSERT_EQ(vsdx.status, 0) << vsdx.err;
    EXPECT_EQ(ReadFileBytes(dir / "v.out"), ReadFileBytes(Fixture(std::string("vsdx/") + golden)));
    EXPECT_THAT(vsdx.err, HasSubstr(": 1 device is drawn again on a later page under the same "
                                    "host name and counted once (\"pe01\": first on page "
                                    "\"Physical\""));
  }
}

// A drawing in which nothing is recognized is no failure: the run exits with 0 and writes its
// report, and only stderr tells the user why it lists no item and how to mark a device.
TEST(CliDrawingTest, APageWithoutEquipmentIsWarnedOfOnStderr) {
  ScratchDir dir;
  const Outcome run =
      RunCli({Fixture("drawings/no_equipment.drawio"), (dir / "r.csv").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(dir / "r.csv"), ReadFileBytes(Fixture("drawings/no_equipment.csv")));
  EXPECT_THAT(run.err, HasSubstr("configreport-cli: warning: Project \""));
  EXPECT_THAT(run.err, HasSubstr("page \"Plan\" gives no equipment: its 2 labelled shapes and 1 "
                                 "picture are none of"));
  EXPECT_THAT(run.err, HasSubstr("give a device a Model field"));
  EXPECT_THAT(run.err, HasSubstr("the report lists no item"));
}

TEST(CliDrawingTest, ExplainPrintsOneLinePerShape) {
  for (const std::string stem : {"rack_stencils", "drawn_devices"}) {
    const Outcome run = RunCli({"--explain", Fixture("drawings/" + stem + ".drawio")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string lines = run.out;  // a Windows console ends lines with CR LF
    std::erase(lines, '\r');
    // The whole output is compared, so an added, missing or reordered line fails as well as a
    // changed one.
    EXPECT_EQ(lines, ReadFileBytes(Fixture("drawings/" + stem + ".explain.txt"))) << stem;
  }
  // What a fold of views leaves out is not counted, with what it holds.
  EXPECT_THAT(RunCli({"--explain", Fixture("drawings/front_rear.drawio")}).out,
              HasSubstr("id=\"r1\" counted=no kind=equipment label=\"Core switch\" "
                        "family=\"mxgraph.rack\" rule=\"inside 'Rack A REAR', left out: the rear "
                        "view of 'Rack A', counted as its front view\""));
  // A .grl project cannot be explained, which shows only when the file is read, hence 1. Below, a
  // report path beside --explain is wrong on the command line itself, hence 2.
  EXPECT_EQ(RunCli({"--explain", Fixture("merge_example.grl")}).status, 1);
  EXPECT_EQ(RunCli({"--explain", Fixture("drawings/rack_stencils.drawio"), "r.csv"}).status, 2);
}

TEST(CliDrawingTest, ExplainEscapesQuotesSoEachValueEndsAtItsOwnQuote) {
  ScratchDir dir;
  const auto drawing = dir / "quotes.drawio";
  WriteFileBytes(drawing,
                 R"(<mxfile><diagram name="Rack &quot;A&quot;"><mxGraphModel><root>)"
                 R"(<mxCell id="0"/><mxCell id="1" parent="0"/>)"
                 R"(<mxCell id="s" value="19&quot; shelf \ 2U" parent="1" vertex="1" )"
                 R"(style="shape=mxgraph.rack.general.shelf;"><mxGeometry width="160" height="30" )"
                 R"(as="geometry"/></mxCell></root></mxGraphModel></diagram></mxfile>)");
  const Outcome run = RunCli({"--explain", drawing.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("page=\"Rack \\\"A\\\"\" id=\"s\" counted=yes kind=equipment "
                                 "label=\"19\\\" shelf \\\\ 2U\" family="));
}

// A project nested `levels` diagrams deep, one node in each.
std::string ChainProject(int levels) {
  // Opens levels - 1 wrappers, adds the innermost diagram and closes the wrappers again. For
  // levels = 1 both loops add nothing and one node remains; for 2, one node holds a components
  // diagram with one node. Loops keep the builder itself free of deep recursion.
  std::string text = R"({"format":"gralto-project","version":1,"diagram":)";
  for (int i = 1; i < levels; ++i) text += R"({"nodes":[{"name":"Level","components":)";
  text += R"({"nodes":[{"name":"Level"}]})";
  for (int i = 1; i < levels; ++i) text += "}]}";
  return text + "}";
}

// The arguments come from a function because the scratch folder's path is known only while the
// test runs; the function may also write the input files it needs. The message is a part of the
// expected stderr, not all of it.
struct FailureCase {
  const char* title;
  std::function<std::vector<std::string>(const ScratchDir& dir, const std::string& report)> args;
  const char* message;
  bool unprivileged = false;
};

class CliFailureTest : public ::testing::TestWithParam<FailureCase> {};

// Every row must fail with status 1, say why on stderr, print nothing on stdout and leave the
// scratch folder as it was.
TEST_P(CliFailureTest, ExitsWithOneLeavesTheReportAndNoTemporaryFile) {
  // A child without privileges may run as another user, who must be able to reach the folder for
  // the intended error to be the one that appears.
  ScratchDir dir(GetParam().unprivileged ? testing::ScratchReach::Anyone
                                         : testing::ScratchReach::ThisUser);
  const std::string report = (dir / "report.csv").string();
  // An earlier report stands at the target path, so a program that emptied or removed it before
  // noticing the error would be caught at the end.
  WriteFileBytes(report, "earlier report");
  const std::vector<std::string> args = GetParam().args(dir, report);
  // Must come after the arguments are built, since that step may add input files and folders; from
  // here on only the program can change the entries.
  const auto before = dir.Entries();
  const Outcome run = RunCli(args, GetParam().unprivileged);
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr(GetParam().message));
  EXPECT_THAT(run.out, IsEmpty());
  EXPECT_EQ(dir.Entries(), before);
  EXPECT_EQ(ReadFileBytes(report), "earlier report");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliFailureTest,
    ::testing::Values(
        FailureCase{"MissingProject",
                    [](const ScratchDir& d, const std::string& r) {
                      return std::vector<std::string>{(d / "nowhere.grl").string(), r};
                    },
                    "nowhere.grl\": No such file or directory"},
        FailureCase{"MalformedProject",
                    [](const ScratchDir& d, const std::string& r) {
                      // The colon after "version" is missing on the third line of the text, which
                      // is the line the message must name.
                      WriteFileBytes(d / "bad.grl",
                                     "{\n  \"format\": \"gralto-project\",\n  \"version\" 1\n}\n");
                      return std::vector<std::string>{(d / "bad.grl").string(), r};
                    },
                    "at line 3, column"},
        FailureCase{"VsdxMissingPart",
                    [](const ScratchDir&, const std::string& r) {
                      return std::vector<std::string>{CRG_VSDX_FIXTURES "/missing_part.vsdx", r};
                    },
                    "missing_part.vsdx\": part \"visio/pages/page2.xml\": missing from the "
                    "package (\"visio/pages/_rels/pages.xml.rels\" names it)"},
        FailureCase{"VsdxLinkToAMissingPage",
                    [](const ScratchDir&, const std::string& r) {
                      return std::vector<std::string>{CRG_VSDX_FIXTURES "/missing_page.vsdx", r};
                    },
                    "missing_page.vsdx\": page \"Page-1\", shape 7 (\"Router.7\"): links to "
                    "page \"Nowhere\", which the drawing does not have"},
        FailureCase{"QuantityOver16Bits",
                    [](const ScratchDir& d, const std::string& r) {
                      // 32768 is one more than 32767, the largest signed 16-bit value, so this is
                      // the smallest quantity that no longer fits.
                      WriteFileBytes(
                          d / "big.grl",
                          R"({"format":"gralto-project","version":1,"diagram":{"nodes":[)"
                          R"({"name":"Switch-1","values":{"Quantity":"32768"}}]}})");
                      return std::vector<std::string>{(d / "big.grl").string(), r};
                    },
                    "the quantity \"32768\" of node 1 of the top-level diagram (\"Switch-1\")"},
        FailureCase{"NestingOneLevelTooDeep",
                    [](const ScratchDir& d, const std::string& r) {
                      // One level more than the 32767 that are allowed. The message must name the
                      // exact place where the limit was passed, not just report a failure.
                      WriteFileBytes(d / "deep.grl", ChainProject(32768));
                      return std::vector<std::string>{(d / "deep.grl").string(), r};
                    },
                    "the nesting depth after opening the components of node 1 of the components of "
                    "record 32766"},
        FailureCase{"DrawingLinksToAMissingPage",
                    [](const ScratchDir&, const std::string& r) {
                      return std::vector<std::string>{Fixture("drawings/missing_page.drawio"), r};
                    },
                    "missing_page.drawio\": page \"Site A\", cell \"7\": links to page "
                    "\"deleted-page\", which the drawing does not have"},
        FailureCase{"UnwritableReportFolder",
                    [](const ScratchDir& d, const std::string&) {
                      std::filesystem::create_directory(d / "locked");
                      // Mode 0555 lets anyone list and enter the folder but not create files in
                      // it. A superuser would pass over these bits, so this row runs unprivileged.
                      std::filesystem::permissions(d / "locked", std::filesystem::perms(0555));
                      return std::vector<std::string>{Fixture("merge_example.grl"),
                                                      (d / "locked" / "r.csv").string()};
                    },
                    "Permission denied", true}),
    [](const auto& instance) { return std::string(instance.param.title); });

// At the full depth of 32767 levels the report alone holds 1.6 GB of
// indentation; the harvest and consolidation tests cover that depth, and this
// one runs the whole program far deeper than a recursive walk would survive.
TEST(CliTest, DeepNestingCompletes) {
  ScratchDir dir;
  constexpr int kLevels = 4000;
  // With 4000 levels the indentation sums to 3 * (1 + 2 + ... + 4000), about 24 MB, which is still
  // quick to write and read back.
  WriteFileBytes(dir / "deep.grl", ChainProject(kLevels));
  const Outcome run = RunCli({(dir / "deep.grl").string(), (dir / "r.csv").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string report = ReadFileBytes(dir / "r.csv");
  // The deepest record is indented 3 spaces for each of its levels.
  EXPECT_THAT(report, HasSubstr("\r\n" + std::string(3 * kLevels, ' ') + "Level,,,,1,1\r\n"));
}

}  // namespace
}  // namespace crg
