// The Windows batch front end against our out-of-process test server, which
// COM starts as "Gralto.Application": the reports, the conversation, and the
// failures of a real automation server (not installed, busy, dying).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <sstream>

#include "base/windows_text.h"
#include "child_program.h"
#include "support/golden_reports.h"
#include "support/test_support.h"

namespace crg {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using testing::FullWindowsPath;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::Outcome;
using testing::ReadFileBytes;
using testing::RunProgram;
using testing::ScratchDir;
using testing::SourcePath;

constexpr const wchar_t* kSettingsKey = L"Software\\CRG Test Server";

// A file of the source tree by its full Windows path.
std::string Fixture(const std::string& relative) { return FullWindowsPath(SourcePath(relative)); }

// How the test server is to behave in the next activation.
struct ServerSettings {
  std::string log;
  DWORD busyMs = 0;
  DWORD dieAfterCalls = 0;
  std::string missingMember;
};

void ApplySettings(const ServerSettings& settings) {
  ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
            ERROR_SUCCESS);
  auto text = [&](const wchar_t* name, const std::string& value) {
    const std::wstring wide = windows::Widen(value);
    ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                     static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
  };
  auto number = [&](const wchar_t* name, DWORD value) {
    ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  };
  text(L"Log", settings.log);
  text(L"MissingMember", settings.missingMember);
  number(L"BusyMs", settings.busyMs);
  number(L"DieAfterCalls", settings.dieAfterCalls);
  ::RegCloseKey(key);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

class AutomationServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(RunProgram(CRG_TEST_SERVER_PATH, {"/RegServer"}).status, 0u);
  }
  static void TearDownTestSuite() {
    RunProgram(CRG_TEST_SERVER_PATH, {"/UnregServer"});
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
  }

  void SetUp() override { ApplySettings(Settings()); }

  // Settings that log the conversation to log_ and change nothing else.
  ServerSettings Settings() const {
    ServerSettings settings;
    settings.log = log_.string();
    return settings;
  }

  // Runs the batch front end on `project`, writing report.out in the scratch folder.
  Outcome RunCli(const std::string& project, const std::string& separator = "comma") {
    return RunProgram(CRG_CLI_PATH, {"--separator", separator, project, report_.string()});
  }

  std::string Conversation() const {
    return std::filesystem::exists(log_) ? ReadFileBytes(log_) : std::string();
  }

  ScratchDir logs_;
  ScratchDir dir_;
  std::filesystem::path log_ = logs_ / "conversation.log";
  std::filesystem::path report_ = dir_ / "report.out";
};

using testing::GoldenCase;

class GoldenReportTest : public AutomationServerTest,
                         public ::testing::WithParamInterface<GoldenCase> {};

// The reports of the Linux run, byte for byte: the same fixtures as the
// Linux end-to-end tests. The non-ASCII one is the Linux report in the ANSI
// code page (Windows-1252 here).
TEST_P(GoldenReportTest, ReportMatchesTheLinuxRunByteForByte) {
  if (std::string(GetParam().expected).find("cp1252") != std::string::npos && ::GetACP() != 1252) {
    GTEST_SKIP() << "the ANSI code page is " << ::GetACP() << ", not 1252";
  }
  const Outcome run = RunCli(Fixture(GetParam().project), GetParam().separator);
  ASSERT_EQ(run.status, 0u) << run.err;
  EXPECT_THAT(run.err, IsEmpty());
  const std::string expected = ReadFileBytes(SourcePath(GetParam().expected));
  const std::string actual = ReadFileBytes(report_);
  EXPECT_EQ(actual.size(), expected.size());
  EXPECT_EQ(actual, expected);
  // Created through COM: the server saw the whole run.
  EXPECT_THAT(Lines(Conversation()), Contains("Gralto.Application.Quit method"));
}

// The Visio fixtures, zipped by this build.
INSTANTIATE_TEST_SUITE_P(Projects, GoldenReportTest,
                         ::testing::ValuesIn(testing::GoldenReports({
                             {"NonAsciiInTheAnsiCodePage", "tests/e2e/fixtures/quoting.grl",
                              "comma", "tests/windows/fixtures/quoting.cp1252.csv"},
                         })),
                         [](const auto& instance) { return std::string(instance.param.title); });

class DrawingReportTest : public AutomationServerTest,
                          public ::testing::WithParamInterface<GoldenCase> {};

// A drawing (diagrams.net, Visio) is read by the in-process application, though the
// application is registered: the Linux report byte for byte, and the server
// never hears of the run.
TEST_P(DrawingReportTest, InProcessApplicationMatchesTheLinuxRunByteForByte) {
  const Outcome run = RunCli(Fixture(GetParam().project), GetParam().separator);
  ASSERT_EQ(run.status, 0u) << run.err;
  EXPECT_THAT(run.err, IsEmpty());
  const std::string expected = ReadFileBytes(SourcePath(GetParam().expected));
  const std::string actual = ReadFileBytes(report_);
  EXPECT_EQ(actual.size(), expected.size());
  EXPECT_EQ(actual, expected);
  EXPECT_THAT(Conversation(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(DiagramsNet, DrawingReportTest,
                         ::testing::ValuesIn(testing::DrawioGoldenReports()),
                         [](const auto& instance) { return instance.param.title; });
INSTANTIATE_TEST_SUITE_P(Visio, DrawingReportTest,
                         ::testing::ValuesIn(testing::VsdxGoldenReports(CRG_VSDX_FIXTURES)),
                         [](const auto& instance) { return instance.param.title; });

// A project and a report in a folder whose name the ANSI code page cannot
// hold: the front end reads its arguments from the wide command line, and the
// path reaches the application and the report file intact.
TEST_F(AutomationServerTest, NonAsciiPathsReachTheApplicationAndTheReport) {
  const std::filesystem::path folder = dir_.path() / u8"Größe Ωμέγα";
  std::filesystem::create_directory(folder);
  std::filesystem::copy_file(SourcePath("tests/e2e/fixtures/merge_example.grl"),
                             folder / "Netz.grl");
  const std::string project = windows::FromWide((folder / "Netz.grl").native());
  const std::filesystem::path report = folder / u8"Bericht ✓.csv";
  const Outcome run = RunProgram(CRG_CLI_PATH, {project, windows::FromWide(report.native())});
  ASSERT_EQ(run.status, 0u) << run.err;
  EXPECT_EQ(ReadFileBytes(report),
            ReadFileBytes(SourcePath("tests/e2e/fixtures/merge_example.csv")));
  EXPECT_THAT(Lines(Conversation()),
              Contains("Gralto.Application.OpenNetwork method VT_BSTR:\"" + project + "\""));
}

// Names the ANSI code page cannot hold ("Коммутатор-1" by "華為"): the report
// is UTF-8 with a byte-order mark and stderr says why; asked for the code page
// alone, the front end refuses and writes nothing; asked for UTF-8, it writes
// it without a word.
TEST_F(AutomationServerTest, TextTheCodePageCannotHoldIsWrittenInUtf8AndSaidSo) {
  if (::GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << ::GetACP() << ", not 1252";
  const std::string name =
      "\xD0\x9A\xD0\xBE\xD0\xBC\xD0\xBC\xD1\x83\xD1\x82\xD0\xB0\xD1\x82\xD0\xBE\xD1\x80";
  const std::string maker = "\xE8\x8F\xAF\xE7\x82\xBA";
  testing::WriteFileBytes(dir_ / "p.grl",
                          R"({"format":"gralto-project","version":1,"diagram":{"nodes":[)"
                          R"({"name":")" +
                              name + R"(-1","values":{"Quantity":"1","Manufacturer":")" + maker +
                              R"(","Vendor":"V","Model/Feature":"MF"}}]}})");
  const std::string project = FullWindowsPath(dir_ / "p.grl");
  const std::string expected =
      "\xEF\xBB\xBF" + testing::kCommaHeader + "\r\n   " + name + "," + maker + ",V,MF,,1\r\n";

  Outcome run = RunProgram(CRG_CLI_PATH, {project, report_.string()});
  ASSERT_EQ(run.status, 0u) << run.err;
  EXPECT_THAT(run.err, HasSubstr("is written in UTF-8 with a byte-order mark: the Windows code "
                                 "page 1252 cannot hold the name"));
  EXPECT_EQ(ReadFileBytes(report_), expected);

  std::filesystem::remove(report_);
  run = RunProgram(CRG_CLI_PATH, {"--encoding", "ansi", project, report_.string()});
  EXPECT_EQ(run.status, 1u);
  EXPECT_THAT(run.err, HasSubstr("in the Windows code page 1252: it cannot hold the name"));
  EXPECT_FALSE(std::filesystem::exists(report_));

  run = RunProgram(CRG_CLI_PATH, {"--encoding", "utf-8", project, report_.string()});
  ASSERT_EQ(run.status, 0u) << run.err;
  EXPECT_THAT(run.err, IsEmpty());
  EXPECT_EQ(ReadFileBytes(report_), expected);
}

// A Unix-style absolute path is a path, not a Windows-style option; Windows
// takes it on the current drive, which under wine is Z:, the Unix root.
TEST_F(AutomationServerTest, UnixStyleAbsolutePathIsAPath) {
  const std::string project = SourcePath("tests/e2e/fixtures/merge_example.grl").generic_string();
  ASSERT_EQ(project.front(), '/');
  const Outcome run = RunProgram(CRG_CLI_PATH, {project, report_.string()});
  ASSERT_EQ(run.status, 0u) << run.err;
  EXPECT_EQ(ReadFileBytes(report_),
            ReadFileBytes(SourcePath("tests/e2e/fixtures/merge_example.csv")));
  EXPECT_THAT(Lines(Conversation()),
              Contains("Gralto.Application.OpenNetwork method VT_BSTR:\"" +
                       Fixture("tests/e2e/fixtures/merge_example.grl") + "\""));
}

// Every call, its kind and its argument types, in order: 16-bit integers for
// the two settings, text for the path and the field names, the index by
// reference, a node of two units asked for its name and values once, the
// component diagram opened under the last copy and closed, and Quit last.
TEST_F(AutomationServerTest, ConversationFollowsTheApplicationInterface) {
  const std::string project = Fixture("tests/windows/fixtures/conversation.grl");
  const Outcome run = RunCli(project);
  ASSERT_EQ(run.status, 0u) << run.err;

  std::vector<std::string> expected = {
      "Gralto.Application.OpenNetwork method VT_BSTR:\"" + project + "\"",
      "Gralto.Application.ShowWinMode put VT_I2:2",
      "Gralto.Application.ActiveNetwork get",
      "Gralto.Network.ShowInspector put VT_I2:0",
      "Gralto.Application.ActiveDiagram get",
      "Gralto.Diagram.Nodes get",
      "Gralto.Nodes.Count get",
      "Gralto.Nodes.Count get",
      "Gralto.Nodes.(default) get VT_BYREF|VT_I4:0",
      "Gralto.Node.GetValue method VT_BSTR:\"Quantity\""};
  for (const char* line :
       {// the name and the values once, for both copies
        "Gralto.Node.Name get", "Gralto.Node.GetValue method VT_BSTR:\"Manufacturer\"",
        "Gralto.Node.GetValue method VT_BSTR:\"Vendor\"",
        "Gralto.Node.GetValue method VT_BSTR:\"Model/Feature\"", "Gralto.Node.NumComponents get",
        "Gralto.Node.open method",
        // the component diagram
        "Gralto.Application.ActiveDiagram get", "Gralto.Diagram.Nodes get",
        "Gralto.Nodes.Count get", "Gralto.Nodes.(default) get VT_BYREF|VT_I4:0",
        "Gralto.Node.GetValue method VT_BSTR:\"Quantity\"", "Gralto.Node.Name get",
        "Gralto.Node.GetValue method VT_BSTR:\"Manufacturer\"",
        "Gralto.Node.GetValue method VT_BSTR:\"Vendor\"",
        "Gralto.Node.GetValue method VT_BSTR:\"Model/Feature\"", "Gralto.Node.NumComponents get",
        "Gralto.Diagram.Close method",
        // the second top-level node
        "Gralto.Nodes.(default) get VT_BYREF|VT_I4:1",
        "Gralto.Node.GetValue method VT_BSTR:\"Quantity\"", "Gralto.Node.Name get",
        "Gralto.Node.GetValue method VT_BSTR:\"Manufacturer\"",
        "Gralto.Node.GetValue method VT_BSTR:\"Vendor\"",
        "Gralto.Node.GetValue method VT_BSTR:\"Model/Feature\"", "Gralto.Node.NumComponents get",
        "Gralto.Application.Quit method"}) {
    expected.push_back(line);
  }
  EXPECT_EQ(Lines(Conversation()), expected);
}

TEST_F(AutomationServerTest, ApplicationNotInstalledIsNamed) {
  ASSERT_EQ(RunProgram(CRG_TEST_SERVER_PATH, {"/UnregServer"}).status, 0u);
  const Outcome run = RunCli(Fixture("tests/windows/fixtures/conversation.grl"));
  ASSERT_EQ(RunProgram(CRG_TEST_SERVER_PATH, {"/RegServer"}).status, 0u);

  EXPECT_EQ(run.status, 1u);
  EXPECT_THAT(run.err, HasSubstr("configreport-cli: Cannot start the diagramming application: "
                                 "Cannot create the automation object \"Gralto.Application\": "
                                 "no application is registered under this name on this machine"));
  EXPECT_FALSE(std::filesystem::exists(report_));
}

// The server's own text (EXCEPINFO source and description) reaches the message.
TEST_F(AutomationServerTest, ServerExceptionTextReachesTheMessage) {
  const Outcome run = RunCli((dir_ / "nowhere.grl").string());
  EXPECT_EQ(run.status, 1u);
  EXPECT_THAT(run.err, AllOf(HasSubstr("Gralto.Application: calling 'OpenNetwork' failed: "
                                       "Gralto.Application: Cannot open project"),
                             HasSubstr("nowhere.grl")));
  EXPECT_THAT(dir_.Entries(), IsEmpty());
}

TEST_F(AutomationServerTest, MissingMemberNamesTheObjectAndTheMember) {
  ServerSettings settings = Settings();
  settings.missingMember = "NumComponents";
  ApplySettings(settings);
  const Outcome run = RunCli(Fixture("tests/windows/fixtures/conversation.grl"));
  EXPECT_EQ(run.status, 1u);
  EXPECT_THAT(run.err, HasSubstr("Gralto.Application.ActiveDiagram.Nodes(0) has no member "
                                 "'NumComponents'"));
  EXPECT_THAT(dir_.Entries(), IsEmpty());
}

// An application still opening a large project rejects calls; they are retried
// until it is ready, and the run completes.
TEST_F(AutomationServerTest, BusyServerIsWaitedFor) {
  ServerSettings settings = Settings();
  settings.busyMs = 1500;
  ApplySettings(settings);
  const Outcome run = RunCli(Fixture("tests/e2e/fixtures/merge_example.grl"));
  ASSERT_EQ(run.status, 0u) << run.err;
  EXPECT_EQ(ReadFileBytes(report_),
            ReadFileBytes(SourcePath("tests/e2e/fixtures/merge_example.csv")));
  const std::vector<std::string> lines = Lines(Conversation());
  EXPECT_THAT(lines, Contains(HasSubstr("REJECTED busy")));
  EXPECT_THAT(lines, Contains("Gralto.Application.Quit method"));
}

// A server that dies mid-run: a clear error, no report and no temporary file.
TEST_F(AutomationServerTest, ServerThatDiesMidRunLeavesNoReport) {
  ServerSettings settings = Settings();
  settings.dieAfterCalls = 12;
  ApplySettings(settings);
  const Outcome run = RunCli(Fixture("tests/windows/fixtures/conversation.grl"));
  EXPECT_EQ(run.status, 1u);
  EXPECT_THAT(run.err, HasSubstr("automation server of Gralto.Application"));
  EXPECT_THAT(run.err, HasSubstr("is no longer running"));
  EXPECT_THAT(dir_.Entries(), IsEmpty());
  const std::vector<std::string> lines = Lines(Conversation());
  EXPECT_THAT(lines, Contains("DIED"));
  EXPECT_THAT(lines, Not(Contains("Gralto.Application.Quit method")));
}

}  // namespace
}  // namespace crg
