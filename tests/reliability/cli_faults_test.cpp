// Faults and bad input as a script meets them: the batch front end is run as a
// child process, and what counts is its exit status, its message, and what it
// leaves in the report's folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/child_process.h"
#include "support/drawio_writer.h"
#include "support/test_support.h"
#include "support/zip_writer.h"

namespace crg {
namespace {

using testing::kCommaHeader;

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::SourcePath;
using ::testing::StartsWith;
using testing::WriteFileBytes;

using Outcome = testing::ChildOutcome;

// Runs the batch front end on `project` and `report`; as "nobody" when
// `unprivileged` and the test runs as root (so that file permissions hold).
Outcome RunCli(const std::string& project, const std::string& report, bool unprivileged = false) {
  return testing::RunChild(CRG_CLI_PATH, {project, report}, unprivileged);
}

const std::string kHead = R"({"format":"gralto-project","version":1,"diagram":)";

// A project whose top-level diagram holds `nodes` (the array's elements).
std::string Project(const std::string& nodes) { return kHead + R"({"nodes":[)" + nodes + "]}}"; }

std::string Node(const std::string& name, const std::string& quantity,
                 const std::string& more = "") {
  return R"({"name":")" + name + R"(","values":{"Quantity":)" + quantity + "}" + more + "}";
}

// `shelves` identical shelves, each holding a card of quantity `cards`: the
// cards' total is the product.
std::string IdenticalShelves(int shelves, int cards) {
  std::string nodes;
  for (int i = 1; i <= shelves; ++i) {
    if (i > 1) nodes += ',';
    nodes += Node(
        "Shelf-" + std::to_string(i), "1",
        R"(,"components":{"nodes":[)" + Node("Card", '"' + std::to_string(cards) + '"') + "]}");
  }
  return Project(nodes);
}

// ---- failing runs ------------------------------------------------------------

struct FaultCase {
  const char* title;
  // Prepares the case in the scratch folder; returns the project and report paths.
  std::function<std::pair<std::string, std::string>(const ScratchDir&)> prepare;
  const char* message;
  bool unprivileged = false;
};

// A case with a project of the given bytes and the ordinary report path.
FaultCase WithProject(const char* title, std::string bytes, const char* message) {
  return {title,
          [bytes](const ScratchDir& d) {
            WriteFileBytes(d / "project.grl", bytes);
            return std::pair{(d / "project.grl").string(), (d / "report.csv").string()};
          },
          message};
}

// A case with a file of the given bytes as the project `name` (a Visio drawing).
FaultCase WithDrawing(const char* title, const char* name,
                      std::function<void(const std::string&)> write, const char* message) {
  return {title,
          [name, write](const ScratchDir& d) {
            write((d / name).string());
            return std::pair{(d / name).string(), (d / "report.csv").string()};
          },
          message};
}

// A case with a good project and the report path that `report` makes.
FaultCase WithReport(const char* title, std::function<std::string(const ScratchDir&)> report,
                     const char* message) {
  return {title,
          [report](const ScratchDir& d) {
            WriteFileBytes(d / "project.grl", Project(Node("Hub-1", "2")));
            return std::pair{(d / "project.grl").string(), report(d)};
          },
          message};
}

class CliFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CliFaultTest, ExitsWithOneNamingTheCauseAndLeavesEveryFileAsItWas) {
  ScratchDir dir(GetParam().unprivileged ? testing::ScratchReach::Anyone
                                         : testing::ScratchReach::ThisUser);
  WriteFileBytes(dir / "report.csv", "earlier report\r\n");
  const auto [project, report] = GetParam().prepare(dir);
  const auto before = dir.Entries();
  const Outcome run = RunCli(project, report, GetParam().unprivileged);
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, StartsWith("configreport-cli: "));
  EXPECT_THAT(run.err, HasSubstr(GetParam().message));
  EXPECT_THAT(run.out, IsEmpty());
  EXPECT_EQ(dir.Entries(), before);
  EXPECT_EQ(ReadFileBytes(dir / "report.csv"), "earlier report\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Projects, CliFaultTest,
    ::testing::Values(
        FaultCase{"Unreadable",
                  [](const ScratchDir& d) {
                    WriteFileBytes(d / "project.grl", Project(Node("Hub", "1")));
                    std::filesystem::permissions(d / "project.grl", std::filesystem::perms::none);
                    return std::pair{(d / "project.grl").string(), (d / "report.csv").string()};
                  },
                  "project.grl\": Permission denied", true},
        FaultCase{"AFolder",
                  [](const ScratchDir& d) {
                    std::filesystem::create_directory(d / "folder.grl");
                    return std::pair{(d / "folder.grl").string(), (d / "report.csv").string()};
                  },
                  "folder.grl\": Is a directory"},
        WithProject("Empty", "", "is not valid JSON: the file is empty"),
        WithProject("Truncated", kHead + R"({"nodes":[{"name":"Hub","val)",
                    "at line 1, column 78: syntax error"),
        WithProject("NotJson", "Name,Quantity\r\nHub,2\r\n",
                    "is not valid JSON at line 1, column 1"),
        WithProject("WrongShape", kHead + R"([{"name":"Hub"}]})",
                    "diagram: an array is not allowed here (object expected)"),
        WithProject("UnknownMember", Project(R"({"name":"Hub","colour":"red"})"),
                    "diagram.nodes[0]: unknown member \"colour\""),
        WithProject("NullFieldValue", Project(R"({"name":"Hub","values":{"Vendor":null}})"),
                    "the field \"Vendor\" of node 1 of the top-level diagram is a null value"),
        WithProject("OpenOnANodeWithoutComponents",
                    Project(R"({"name":"Hub"},{"name":"Router","numComponents":2})"),
                    "Gralto.Node 'open': the node \"Router\" has no components"),
        WithProject("Quantity32768", Project(Node("Hub", "\"32768\"")),
                    "the quantity \"32768\" of node 1 of the top-level diagram (\"Hub\") does not "
                    "fit a 16-bit integer"),
        WithProject("Quantity1e9", Project(Node("Hub", "\"1e9\"")),
                    "the quantity \"1e9\" of node 1"),
        WithProject("TotalsThatOverflow",
                    Project(Node("Hub-1", "\"20000\"") + "," + Node("Hub-2", "\"20000\"")),
                    "the configuration quantity of record 1 \"Hub\" is 32768"),
        WithProject("NestedTotalsThatOverflow", IdenticalShelves(200, 200),
                    "the total quantity of record 2 \"Card\" is 32800"),
        WithProject("InvalidUtf8Name",
                    Project(R"({"name":"Hub-)"
                            "\xC3\x28"
                            R"("})"),
                    "ill-formed UTF-8 byte"),
        WithProject("DrawingNotWellFormed", "<mxfile>\n<diagram id=\"a\">\n</mxfile>",
                    "is not well-formed XML at line 3, column 3: Start-end tags mismatch"),
        WithProject("DrawingPageCutShort",
                    "<mxfile><diagram name=\"Site A\">" + testing::Base64([] {
                      std::string text;
                      for (int i = 0; i < 4096; ++i) text += std::to_string(i * 7919 % 1009);
                      const std::string packed = testing::RawDeflate(text);
                      return packed.substr(0, packed.size() / 2);
                    }()) +
                        "</diagram></mxfile>",
                    ": page \"Site A\": the compressed page ends before its deflate stream does"),
        // 300 MiB of one byte, packed into some 300 KB: the reader stops at 256 MiB.
        FaultCase{"DrawingDecompressionBomb",
                  [](const ScratchDir& d) {
                    WriteFileBytes(
                        d / "bomb.drawio",
                        "<mxfile><diagram name=\"Site A\">" +
                            testing::Base64(testing::RawDeflate(std::string(300u << 20, ' '))) +
                            "</diagram></mxfile>");
                    return std::pair{(d / "bomb.drawio").string(), (d / "report.csv").string()};
                  },
                  ": page \"Site A\": the compressed page unpacks to more than 268435456 bytes"},
        WithDrawing(
            "VsdxNotAZip", "drawing.vsdx",
            [](const std::string& path) { WriteFileBytes(path, "Visio? No."); },
            "drawing.vsdx\" is not a zip archive (Not a zip archive)"),
        WithDrawing(
            "VsdOldBinaryFormat", "drawing.vsd",
            [](const std::string& path) {
              WriteFileBytes(path, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) +
                                       std::string(1024, '\0'));
            },
            "save it as a .vsdx drawing"),
        // A page of 300 MiB of one byte, zipped into some 300 KB: the reader
        // stops at 256 MiB.
        WithDrawing(
            "VsdxZipBomb", "bomb.vsdx",
            [](const std::string& path) {
              const auto fixtures = SourcePath("tests/e2e/fixtures/vsdx");
              auto parts =
                  testing::EntriesOfFolders({fixtures / "common", fixtures / "inheritance"});
              for (testing::ZipEntry& part : parts) {
                if (part.name == "visio/pages/page1.xml") part.bytes.assign(300u << 20, ' ');
              }
              testing::WriteZip(path, parts);
            },
            "bomb.vsdx\": part \"visio/pages/page1.xml\": larger than the limit of "
            "256 MiB once unpacked"),
        WithProject("NameOf40000Characters", Project(Node(std::string(40000, 'x'), "1")),
                    "the length of the name of record 1 \"xxxx"),
        WithReport(
            "ReportFolderMissing",
            [](const ScratchDir& d) { return (d / "missing" / "report.csv").string(); },
            "missing/report.csv\": cannot create a file in the folder"),
        FaultCase{"ReportFolderNotWritable",
                  [](const ScratchDir& d) {
                    WriteFileBytes(d / "project.grl", Project(Node("Hub-1", "2")));
                    std::filesystem::create_directory(d / "locked");
                    std::filesystem::permissions(d / "locked", std::filesystem::perms(0555));
                    return std::pair{(d / "project.grl").string(),
                                     (d / "locked" / "report.csv").string()};
                  },
                  "locked/report.csv\": cannot create a file in the folder", true},
        WithReport(
            "ReportPathIsAFolder",
            [](const ScratchDir& d) {
              std::filesystem::create_directory(d / "folder.csv");
              return (d / "folder.csv").string();
            },
            "folder.csv\": it is a folder"),
        WithReport(
            "DiskFull", [](const ScratchDir&) { return std::string("/dev/full"); },
            "\"/dev/full\": writing failed: No space left on device")),
    [](const auto& instance) { return std::string(instance.param.title); });

// ---- input that is fine ------------------------------------------------------

struct FineCase {
  const char* title;
  std::string project;
  std::string line;  // a line the report must hold, CR LF included
};

class CliFineInputTest : public ::testing::TestWithParam<FineCase> {};

TEST_P(CliFineInputTest, WritesTheReport) {
  ScratchDir dir;
  WriteFileBytes(dir / "project.grl", GetParam().project);
  const Outcome run = RunCli((dir / "project.grl").string(), (dir / "report.csv").string());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string report = ReadFileBytes(dir / "report.csv");
  EXPECT_THAT(report, StartsWith(kCommaHeader + "\r\n"));
  EXPECT_THAT(report, HasSubstr("\r\n" + GetParam().line));
}

INSTANTIATE_TEST_SUITE_P(
    Projects, CliFineInputTest,
    ::testing::Values(
        FineCase{"Quantity32767", Project(Node("Hub", "\"32767\"")), "   Hub,,,,,32767\r\n"},
        FineCase{"QuantityMinusHalfCountsOne", Project(Node("Hub", "\"-0.5\"")),
                 "   Hub,,,,,1\r\n"},
        FineCase{"QuantityTwoAndAHalfRoundsToEven", Project(Node("Hub", "\"2.5\"")),
                 "   Hub,,,,,2\r\n"},
        // Control characters stand in the report as they are; only a line
        // break would need quotes.
        FineCase{"ControlCharactersInAName",
                 Project(R"({"name":"Hub\t\u0001\u001b\u007f-2","values":{"Vendor":"V\u0007"}})"),
                 "   Hub\t\x01\x1b\x7f,,V\x07,,,1\r\n"},
        FineCase{"LineBreakInANameIsQuoted", Project(R"({"name":"Hub\r\nB-1"})"),
                 "\"   Hub\r\nB\",,,,,1\r\n"},
        // Two devices of one name but other makers and models are two items.
        FineCase{
            "NamesakesOfAnotherModelStayTwoLines",
            Project(
                R"({"name":"Switch-1","values":{"Manufacturer":"Acme","Model/Feature":"S-100"}},)"
                R"({"name":"Switch-2","values":{"Manufacturer":"Other","Model/Feature":"Z-900"}})"),
            "   Switch,Acme,,S-100,,1\r\n\r\n   Switch,Other,,Z-900,,1\r\n"},
        // A value a spreadsheet would run is written as text; a plain
        // negative number stays a number.
        FineCase{"FormulasAreWrittenAsText",
                 Project(R"j({"name":"=1+1","values":{"Vendor":"=HYPERLINK(\"http://x\")",)j"
                         R"j("Manufacturer":"+cmd|' /C calc'!A0","Model/Feature":"-48"}})j"),
                 "   '=1+1,'+cmd|' /C calc'!A0,\"'=HYPERLINK(\"\"http://x\"\")\",-48,,1\r\n"}),
    [](const auto& instance) { return std::string(instance.param.title); });

TEST(CliRawValuesTest, WritesFormulasAsTheyAre) {
  ScratchDir dir;
  WriteFileBytes(dir / "project.grl", Project(R"j({"name":"@SUM(1+1)"})j"));
  const Outcome run = testing::RunChild(
      CRG_CLI_PATH,
      {"--raw-values", (dir / "project.grl").string(), (dir / "report.csv").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(dir / "report.csv"), kCommaHeader + "\r\n   @SUM(1+1),,,,,1\r\n");
}

// On Linux the system's encoding is UTF-8: "ansi" writes the default report;
// "utf-8" puts a byte-order mark before it; another name is a usage error.
TEST(CliEncodingTest, Utf8HasAByteOrderMarkAndAnUnknownEncodingIsAUsageError) {
  ScratchDir dir;
  WriteFileBytes(dir / "project.grl", Project(R"j({"name":"\u041a\u043e\u043c-1"})j"));
  const std::string body = kCommaHeader + "\r\n   \xD0\x9A\xD0\xBE\xD0\xBC,,,,,1\r\n";
  const auto runWith = [&](const char* encoding) {
    return testing::RunChild(CRG_CLI_PATH, {"--encoding", encoding, (dir / "project.grl").string(),
                                            (dir / "report.csv").string()});
  };
  for (const char* encoding : {"auto", "ansi"}) {
    const Outcome run = runWith(encoding);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFileBytes(dir / "report.csv"), body) << encoding;
  }
  const Outcome utf8 = runWith("utf-8");
  ASSERT_EQ(utf8.status, 0) << utf8.err;
  EXPECT_EQ(utf8.err, "");
  EXPECT_EQ(ReadFileBytes(dir / "report.csv"), "\xEF\xBB\xBF" + body);
  EXPECT_EQ(runWith("latin1").status, 2);
}

// 200 MB of project: 1000 hubs with a 100 kB note each (a field the report
// does not show) and 100 MB of blanks between them. The loader reads the file
// piece by piece; the run must finish with the one consolidated line, in
// memory that holds the notes but never the file.
TEST(CliLargeProjectTest, TwoHundredMegabytesAreReported) {
  ScratchDir dir;
  const auto project = dir / "large.grl";
  {
    std::ofstream out(project, std::ios::binary);
    const std::string note(100'000, 'n');
    const std::string blanks(100'000, ' ');
    out << kHead << R"({"nodes":[)";
    for (int i = 1; i <= 1000; ++i) {
      out << (i > 1 ? "," : "") << blanks << R"({"name":"Hub-)" << i
          << R"(","values":{"Vendor":"V","Notes":")" << note << R"("}})";
    }
    out << "]}}";
  }
  ASSERT_GE(std::filesystem::file_size(project), 200'000'000u);
  const Outcome run = RunCli(project.string(), (dir / "report.csv").string());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(dir / "report.csv"), kCommaHeader + "\r\n   Hub,,V,,,1000\r\n");
  // The notes (100 MB) are held, the blanks and the file as a whole never: the
  // peak stays well below the file's 200 MB (about 100 MB as measured). The
  // address sanitizer's own memory would count in too.
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(run.peakKilobytes, 150L * 1024) << "peak memory of the run, in kB";
#endif
}

// ---- Ctrl-C ------------------------------------------------------------------

// Three top-level nodes; the one at `busy` (1 to 3) has so many components that
// the run spends a while on it, so that Ctrl-C sent when the status line shows
// it arrives while that node's subtree is walked.
std::string ProjectBusyAt(int busy) {
  std::string components = R"(,"components":{"nodes":[)";
  for (int i = 0; i < 200'000; ++i)
    components += i ? R"(,{"name":"Port-1"})" : R"({"name":"Port-1"})";
  components += "]}";
  std::string nodes;
  for (int n = 1; n <= 3; ++n) {
    if (n > 1) nodes += ',';
    nodes.append(R"({"name":"Switch-)").append(std::to_string(n)).append("\"");
    if (n == busy) nodes += components;
    nodes += '}';
  }
  return Project(nodes);
}

class CtrlCTest : public ::testing::TestWithParam<int> {};

TEST_P(CtrlCTest, StopsAtThatNodeWithoutAReport) {
  const int busy = GetParam();
  ScratchDir dir;
  WriteFileBytes(dir / "project.grl", ProjectBusyAt(busy));
  const std::string project = (dir / "project.grl").string();
  const std::string report = (dir / "report.csv").string();
  WriteFileBytes(report, "earlier report\r\n");
  const std::string shown = "now processing node #" + std::to_string(busy) + " of 3";
  const testing::InterruptedRun run =
      testing::InterruptWhenShown(CRG_CLI_PATH, {project, report}, shown);
  ASSERT_TRUE(run.shown) << run.screen;
  EXPECT_EQ(run.status, 130);
  // The run went no further than the busy node.
  EXPECT_THAT(run.screen, ::testing::Not(HasSubstr("node #" + std::to_string(busy + 1))));
  EXPECT_EQ(ReadFileBytes(report), "earlier report\r\n");
  EXPECT_THAT(dir.Entries(), ::testing::ElementsAre("project.grl", "report.csv"));
}

INSTANTIATE_TEST_SUITE_P(Nodes, CtrlCTest, ::testing::Values(1, 2, 3), [](const auto& instance) {
  return std::string(instance.param == 1   ? "FirstNode"
                     : instance.param == 2 ? "MiddleNode"
                                           : "LastNode");
});

}  // namespace
}  // namespace crg
