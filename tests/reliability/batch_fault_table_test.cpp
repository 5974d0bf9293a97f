// The batch front end against what a new user meets first: the report named
// like the project, paths through links, empty arguments, signals at every
// stage, FIFOs, files of other users, dangling links, huge values in
// messages, and projects whose copies would fill the memory. One row per
// case; each runs configreport-cli as a child process in a scratch folder that
// holds a project and an earlier report, and checks the exit status, the
// message's first line, what the folder holds afterwards, and that the
// project and the earlier report are byte for byte as they were.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "support/child_process.h"
#include "support/test_support.h"

namespace crg {
namespace {

namespace fs = std::filesystem;
using testing::ChildOptions;
using testing::ChildOutcome;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::ReadFileBytes;
using testing::ScratchDir;
using ::testing::StartsWith;
using testing::WriteFileBytes;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer reserves far more address space than any limit a row sets.
constexpr bool kAddressSpaceCanBeLimited = false;
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif

const std::string kHead = R"({"format":"gralto-project","version":1,"diagram":)";
const std::string kProject = kHead + R"({"nodes":[{"name":"Hub-1","values":{"Quantity":"2"}}]}})";
const std::string kReport =
    "Name,Manufacturer,Vendor,Model/Feature,Configuration Quantity,Total Quantity\r\n"
    "\r\n   Hub,,,,,2\r\n";
const std::string kEarlierReport = "earlier report\r\n";

// A project of one node whose Quantity field holds `quantity` (JSON text).
std::string WithQuantity(const std::string& quantity) {
  return kHead + R"({"nodes":[{"name":"Hub","values":{"Quantity":)" + quantity + "}}]}}";
}

// 100 nodes of 32767 copies, each with a vendor of 1000 characters: 3,276,700
// records, which hold 3 GB of vendor text unless the copies share it.
std::string CopiesWithLongTexts() {
  std::string nodes;
  const std::string vendor(1000, 'v');
  for (int i = 1; i <= 100; ++i) {
    if (i > 1) nodes += ',';
    nodes += R"({"name":"Node)" + std::to_string(i) +
             R"(","values":{"Quantity":"32767","Vendor":")" + vendor + R"("}})";
  }
  return kHead + R"({"nodes":[)" + nodes + "]}}";
}

// Everything under `dir`, links not followed, as sorted relative paths.
std::vector<std::string> Listing(const ScratchDir& dir) {
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    entries.push_back(entry.path().lexically_relative(dir.path()).generic_string());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

struct Launch {
  std::vector<std::string> args;
  ChildOptions options;
};

struct Row {
  const char* title = "";
  // Adds to the folder (which holds project.grl and report.csv) what the case
  // needs, and returns the arguments and how the child is run.
  std::function<Launch(const ScratchDir&)> prepare = nullptr;
  int status = 0;
  // What the message's first line holds after "configreport-cli: " ("" for
  // no message at all).
  std::string message = "";
  // What the folder holds afterwards, besides project.grl and report.csv.
  std::vector<std::string> added = {};
  // The file that the report is written to ("" when none is written).
  std::string written = "";
  std::function<void(const ScratchDir&, const ChildOutcome&)> alsoCheck = nullptr;
  unsigned long long addressSpaceLimit = 0;
  // What the written file holds ("": only alsoCheck looks at it).
  std::string report = kReport;
  // Anyone, where the child runs as "nobody".
  testing::ScratchReach reach = testing::ScratchReach::ThisUser;
};

std::string In(const ScratchDir& dir, const std::string& name) { return (dir / name).string(); }

// The project and `report` (a name in the folder), run plainly.
std::function<Launch(const ScratchDir&)> ToReport(std::string report) {
  return [report](const ScratchDir& d) {
    return Launch{{In(d, "project.grl"), In(d, report)}, {}};
  };
}

// The ordinary run, paused at `stage`, where `signals` are sent.
std::function<Launch(const ScratchDir&)> SignalledAt(const char* stage, std::vector<int> signals) {
  return [stage, signals](const ScratchDir& d) {
    ChildOptions options;
    options.pauseAt = stage;
    options.signals = signals;
    return Launch{{In(d, "project.grl"), In(d, "report.csv")}, options};
  };
}

// The ordinary run (into `report`), which the preloaded shim stops right after
// the system call `call` has returned, where `signals` are sent.
std::function<Launch(const ScratchDir&)> SignalledAfter(const char* call, std::vector<int> signals,
                                                        std::string report = "report.csv") {
  return [call, signals, report](const ScratchDir& d) {
    ChildOptions options;
    options.preload = CRG_SYNC_PAUSE_SHIM;
    options.environment = {std::string("CRG_TEST_STOP_AFTER=") + call};
    options.stopsItself = true;
    options.signals = signals;
    return Launch{{In(d, "project.grl"), In(d, report)}, options};
  };
}

// A project whose one report line is a megabyte long, more than a pipe holds.
const std::string kLongLineProject = kHead + R"({"nodes":[{"name":"Hub","values":{"Vendor":")" +
                                     std::string(1 << 20, 'v') + R"("}}]}})";

// The project above into the FIFO pipe.csv, whose reader the test holds open
// without reading; `whileBlocked` is done once the child waits in write().
std::function<Launch(const ScratchDir&)> IntoAFifoThatIsNotRead(
    std::function<void(pid_t, int reader)> whileBlocked) {
  return [whileBlocked](const ScratchDir& d) {
    WriteFileBytes(d / "long.grl", kLongLineProject);
    ::mkfifo((d / "pipe.csv").c_str(), 0600);
    const int reader = ::open((d / "pipe.csv").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(reader, 0);
    ChildOptions options;
    options.whileRunning = [whileBlocked, reader](pid_t child) {
      testing::WaitUntilWaitingIn(child, SYS_write);
      whileBlocked(child, reader);
      ::close(reader);
    };
    return Launch{{In(d, "long.grl"), In(d, "pipe.csv")}, options};
  };
}

// The project, and the report written to `report`, a name of the standard output.
std::function<Launch(const ScratchDir&)> ToStandardOutput(std::string report) {
  return [report](const ScratchDir& d) { return Launch{{In(d, "project.grl"), report}, {}}; };
}

void PrintsTheReport(const ScratchDir&, const ChildOutcome& run) { EXPECT_EQ(run.out, kReport); }

// A project of `bytes` in huge.grl.
std::function<Launch(const ScratchDir&)> WithProject(std::function<std::string()> bytes) {
  return [bytes](const ScratchDir& d) {
    WriteFileBytes(d / "huge.grl", bytes());
    return Launch{{In(d, "huge.grl"), In(d, "report.csv")}, {}};
  };
}

// The writer of a FIFO project: it waits (a few seconds at most) for the
// program to open the FIFO, writes the project and closes it. Joined by
// JoinFifoWriter.
std::optional<std::thread> fifoWriter;

std::function<Launch(const ScratchDir&)> FifoProjectWrittenOnce(std::string name,
                                                                std::string bytes) {
  return [name, bytes](const ScratchDir& d) {
    const fs::path fifo = d / name;
    ::mkfifo(fifo.c_str(), 0600);
    fifoWriter.emplace([fifo, bytes] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      int fd = -1;
      // Opening for writing without blocking fails until a reader has it open.
      while ((fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (fd < 0) return;
      ::fcntl(fd, F_SETFL, 0);
      std::size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
      }
      ::close(fd);
    });
    return Launch{{In(d, name), In(d, "report.csv")}, {}};
  };
}

void JoinFifoWriter(const ScratchDir&, const ChildOutcome&) {
  if (fifoWriter) fifoWriter->join();
  fifoWriter.reset();
}

class BatchFaultTableTest : public ::testing::TestWithParam<Row> {};

TEST_P(BatchFaultTableTest, EndsAsTheCaseRequiresAndLosesNothing) {
  const Row& row = GetParam();
  if (row.addressSpaceLimit != 0 && !kAddressSpaceCanBeLimited) {
    GTEST_SKIP() << "the address space cannot be limited under the sanitizer";
  }
  ScratchDir dir(row.reach);
  WriteFileBytes(dir / "project.grl", kProject);
  WriteFileBytes(dir / "report.csv", kEarlierReport);
  Launch setup = row.prepare(dir);
  setup.options.addressSpaceLimit = row.addressSpaceLimit;
  // A pause needs the tests' build of the program, which can stop itself.
  const char* program = setup.options.pauseAt ? CRG_CLI_PAUSING_PATH : CRG_CLI_PATH;
  const ChildOutcome run = testing::RunChildWith(program, setup.args, setup.options);
  ::chmod(dir.path().c_str(), 0755);

  EXPECT_EQ(run.status, row.status) << run.err;
  const std::string firstLine = run.err.substr(0, run.err.find('\n'));
  if (row.message.empty()) {
    EXPECT_THAT(run.err, IsEmpty());
  } else {
    EXPECT_THAT(firstLine, HasSubstr(row.message));
    // An error is one line; a usage error is the argument parser's, with a hint.
    if (row.status == 1) {
      EXPECT_THAT(firstLine, StartsWith("configreport-cli: "));
      EXPECT_EQ(run.err, firstLine + "\n");
    }
  }
  std::vector<std::string> entries = row.added;
  entries.push_back("project.grl");
  entries.push_back("report.csv");
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(Listing(dir), entries);
  EXPECT_EQ(ReadFileBytes(dir / "project.grl"), kProject);
  if (row.written != "report.csv") {
    EXPECT_EQ(ReadFileBytes(dir / "report.csv"), kEarlierReport);
  }
  if (!row.written.empty() && !row.report.empty()) {
    EXPECT_EQ(ReadFileBytes(dir / row.written), row.report);
  }
  if (row.alsoCheck) row.alsoCheck(dir, run);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchFaultTableTest,
    ::testing::Values(
        // The report file is the project file, by any spelling.
        Row{.title = "ReportIsTheProject",
            .prepare = ToReport("project.grl"),
            .status = 1,
            .message = "project.grl\": it is the project file \""},
        Row{.title = "ReportIsTheProjectThroughDotDot",
            .prepare =
                [](const ScratchDir& d) {
                  fs::create_directory(d / "sub");
                  return Launch{{In(d, "project.grl"), In(d, "sub/../project.grl")}, {}};
                },
            .status = 1,
            .message = "sub/../project.grl\": it is the project file",
            .added = {"sub"}},
        Row{.title = "ReportIsALinkToTheProject",
            .prepare =
                [](const ScratchDir& d) {
                  fs::create_symlink("project.grl", d / "link.csv");
                  return Launch{{In(d, "project.grl"), In(d, "link.csv")}, {}};
                },
            .status = 1,
            .message = "link.csv\": it is the project file",
            .added = {"link.csv"}},
        Row{.title = "ReportIsAHardLinkOfTheProject",
            .prepare =
                [](const ScratchDir& d) {
                  fs::create_hard_link(d / "project.grl", d / "same.csv");
                  return Launch{{In(d, "project.grl"), In(d, "same.csv")}, {}};
                },
            .status = 1,
            .message = "same.csv\": it is the project file",
            .added = {"same.csv"},
            .alsoCheck =
                [](const ScratchDir& d, const ChildOutcome&) {
                  EXPECT_EQ(ReadFileBytes(d / "same.csv"), kProject);
                }},
        // After a link, ".." is the parent of the link's target.
        Row{.title = "DotDotAfterALinkMeansTheTargetsParent",
            .prepare =
                [](const ScratchDir& d) {
                  fs::create_directories(d / "real" / "sub");
                  WriteFileBytes(d / "real" / "x.grl", kProject);
                  WriteFileBytes(d / "x.grl", WithQuantity("\"7\""));
                  fs::create_symlink("real/sub", d / "link");
                  ChildOptions options;
                  options.workingFolder = d.path().string();
                  return Launch{{"link/../x.grl", "link/../r.csv"}, options};
                },
            .status = 0,
            .added = {"link", "real", "real/r.csv", "real/sub", "real/x.grl", "x.grl"},
            .written = "real/r.csv"},
        // Empty arguments and a working folder that is gone.
        Row{.title = "EmptyProjectArgument",
            .prepare =
                [](const ScratchDir& d) {
                  return Launch{{"", In(d, "report.csv")}, {}};
                },
            .status = 2,
            .message = "PROJECT: an empty path names no file"},
        Row{.title = "EmptyReportArgument",
            .prepare =
                [](const ScratchDir& d) {
                  return Launch{{In(d, "project.grl"), ""}, {}};
                },
            .status = 2,
            .message = "REPORT: an empty path names no file"},
        Row{.title = "WorkingFolderDeleted",
            .prepare =
                [](const ScratchDir& d) {
                  fs::create_directory(d / "gone");
                  ChildOptions options;
                  options.workingFolder = In(d, "gone");
                  options.removeWorkingFolder = true;
                  return Launch{{"../project.grl", "../report.csv"}, options};
                },
            .status = 1,
            .message = "Cannot find \"../project.grl\": the working folder no longer exists"},
        // Signals at every stage before the report is in place.
        Row{.title = "CtrlCInConsolidation",
            .prepare = SignalledAt("consolidating", {SIGINT}),
            .status = 130},
        Row{.title = "CtrlCWhileWriting",
            .prepare = SignalledAt("writing", {SIGINT}),
            .status = 130},
        Row{.title = "SigtermWhileWriting",
            .prepare = SignalledAt("writing", {SIGTERM}),
            .status = 143},
        Row{.title = "SighupWhileWriting",
            .prepare = SignalledAt("writing", {SIGHUP}),
            .status = 129},
        Row{.title = "SigkillWhileWriting",
            .prepare = SignalledAt("writing", {SIGKILL}),
            .status = 137},
        Row{.title = "CtrlCWhileReading",
            .prepare = SignalledAt("reading", {SIGINT}),
            .status = 130},
        // A project from a FIFO is opened and read once, so the one writer's
        // project is read whole, whatever its format.
        Row{.title = "FifoProjectWrittenOnce",
            .prepare = FifoProjectWrittenOnce("pipe.grl", kProject),
            .status = 0,
            .added = {"pipe.grl"},
            .written = "report.csv",
            .alsoCheck = JoinFifoWriter},
        Row{.title = "FifoDrawingWrittenOnce",
            .prepare = FifoProjectWrittenOnce(
                "pipe.drawio",
                R"(<mxfile><diagram name="P" id="p"><mxGraphModel><root><mxCell id="0"/>)"
                R"(<mxCell id="1" parent="0"/><object id="h" label="Hub-1" Quantity="2">)"
                R"(<mxCell vertex="1" parent="1"/></object></root></mxGraphModel></diagram>)"
                R"(</mxfile>)"),
            .status = 0,
            .added = {"pipe.drawio"},
            .written = "report.csv",
            .alsoCheck = JoinFifoWriter},
        // Files refused for what they are, before any application is started.
        Row{.title = "EmptyDrawing",
            .prepare =
                [](const ScratchDir& d) {
                  WriteFileBytes(d / "empty.drawio", "");
                  return Launch{{In(d, "empty.drawio"), In(d, "report.csv")}, {}};
                },
            .status = 1,
            .message = "empty.drawio\" is empty (0 bytes): no diagrams.net drawing is that short",
            .added = {"empty.drawio"}},
        Row{.title = "Utf16Project",
            .prepare =
                [](const ScratchDir& d) {
                  std::string utf16 = "\xFF\xFE";
                  for (const char c : kProject) utf16 += std::string{c, '\0'};
                  WriteFileBytes(d / "utf16.grl", utf16);
                  return Launch{{In(d, "utf16.grl"), In(d, "report.csv")}, {}};
                },
            .status = 1,
            .message = "utf16.grl\" is UTF-16 text: a project file must be UTF-8 JSON",
            .added = {"utf16.grl"}},
        // While the report is flushed to disk, and after that, right before it
        // is given its name (replacing the earlier one, or as a new file).
        Row{.title = "SigtermWhileTheReportIsSynced",
            .prepare = SignalledAfter("sync_file_range", {SIGTERM}),
            .status = 143},
        Row{.title = "CtrlCBetweenTheSyncAndTheRename",
            .prepare = SignalledAfter("fsync", {SIGINT}),
            .status = 130},
        Row{.title = "CtrlCBetweenTheSyncAndLinkingANewReport",
            .prepare = SignalledAfter("fsync", {SIGINT}, "new.csv"),
            .status = 130},
        // FIFOs that nobody reads or writes.
        Row{.title = "FifoReportWithoutAReader",
            .prepare =
                [](const ScratchDir& d) {
                  ::mkfifo((d / "pipe.csv").c_str(), 0600);
                  return Launch{{In(d, "project.grl"), In(d, "pipe.csv")}, {}};
                },
            .status = 1,
            .message = "pipe.csv\": it is a FIFO, and no process reads from it",
            .added = {"pipe.csv"}},
        Row{.title = "FifoProjectWithoutAWriterAndOneCtrlC",
            .prepare =
                [](const ScratchDir& d) {
                  ::mkfifo((d / "pipe.grl").c_str(), 0600);
                  ChildOptions options;
                  options.waitsInOpen = true;
                  options.signals = {SIGINT};
                  return Launch{{In(d, "pipe.grl"), In(d, "report.csv")}, options};
                },
            .status = 130,
            .added = {"pipe.grl"}},
        Row{.title = "FifoReportWhoseReaderClosesEarly",
            .prepare = IntoAFifoThatIsNotRead([](pid_t, int) {}),
            .status = 1,
            .message = "pipe.csv\": the reading process closed it before the report's end: " +
                       std::string(std::strerror(EPIPE)),
            .added = {"long.grl", "pipe.csv"}},
        Row{.title = "FifoReportNeverReadAndOneCtrlC",
            .prepare = IntoAFifoThatIsNotRead([](pid_t child, int) { ::kill(child, SIGINT); }),
            .status = 130,
            .added = {"long.grl", "pipe.csv"}},
        // The standard output as the report, by each of its names.
        Row{.title = "DashWritesTheReportToStandardOutput",
            .prepare = ToStandardOutput("-"),
            .alsoCheck = PrintsTheReport},
        Row{.title = "DevStdoutWritesTheReportToStandardOutput",
            .prepare = ToStandardOutput("/dev/stdout"),
            .alsoCheck = PrintsTheReport},
        Row{.title = "DevFdOneWritesTheReportToStandardOutput",
            .prepare = ToStandardOutput("/dev/fd/1"),
            .alsoCheck = PrintsTheReport},
        Row{.title = "CtrlCWhileWritingToStandardOutputSaysItIsIncomplete",
            .prepare =
                [](const ScratchDir& d) {
                  ChildOptions options;
                  options.pauseAt = "writing";
                  options.signals = {SIGINT};
                  return Launch{{In(d, "project.grl"), "-"}, options};
                },
            .status = 130,
            .message = "stopped: the report written to standard output is incomplete"},
        // Names, rights and links of the report file.
        Row{.title = "ReportNameOf255Bytes",
            .prepare = ToReport(std::string(251, 'r') + ".csv"),
            .status = 0,
            .added = {std::string(251, 'r') + ".csv"},
            .written = std::string(251, 'r') + ".csv"},
        Row{.title = "ReadOnlyReportInAFolderAnyoneMayWrite",
            .prepare =
                [](const ScratchDir& d) {
                  ::chmod(d.path().c_str(), 0777);
                  ::chmod((d / "report.csv").c_str(), 0444);
                  ChildOptions options;
                  options.unprivileged = true;
                  return Launch{{In(d, "project.grl"), In(d, "report.csv")}, options};
                },
            .status = 1,
            .message = "report.csv\": the file is read-only",
            .reach = testing::ScratchReach::Anyone},
        Row{.title = "ReplacedReportKeepsModeOwnerAndGroup",
            .prepare =
                [](const ScratchDir& d) {
                  if (::geteuid() == 0) {
                    EXPECT_EQ(::chown((d / "report.csv").c_str(), 65534, 65534), 0);
                  }
                  ::chmod((d / "report.csv").c_str(), 0604);
                  return Launch{{In(d, "project.grl"), In(d, "report.csv")}, {}};
                },
            .status = 0,
            .written = "report.csv",
            .alsoCheck =
                [](const ScratchDir& d, const ChildOutcome&) {
                  struct stat st {};
                  ASSERT_EQ(::stat((d / "report.csv").c_str(), &st), 0);
                  EXPECT_EQ(st.st_mode & 07777, 0604u);
                  if (::geteuid() == 0) {
                    EXPECT_EQ(st.st_uid, 65534u);
                    EXPECT_EQ(st.st_gid, 65534u);
                  }
                }},
        Row{.title = "DanglingLinkReport",
            .prepare =
                [](const ScratchDir& d) {
                  fs::create_directory(d / "made");
                  fs::create_symlink("made/target.csv", d / "new.csv");
                  return Launch{{In(d, "project.grl"), In(d, "new.csv")}, {}};
                },
            .status = 0,
            .added = {"made", "made/target.csv", "new.csv"},
            .written = "made/target.csv",
            .alsoCheck = [](const ScratchDir& d,
                            const ChildOutcome&) { EXPECT_TRUE(fs::is_symlink(d / "new.csv")); }},
        // Values in messages: cut, counted and escaped.
        Row{.title = "ProjectEndsInsideAFiftyMegabyteText",
            .prepare = WithProject([] {
              return kHead + R"({"nodes":[{"name":")" + std::string(52'428'800, 'x');
            }),
            .status = 1,
            .message = "xxx\xE2\x80\xA6' (52,428,801 characters)",
            .added = {"huge.grl"},
            .alsoCheck = [](const ScratchDir&,
                            const ChildOutcome& run) { EXPECT_LT(run.err.size(), 2000u); }},
        Row{.title = "QuantityTextOfTenMegabytes",
            .prepare = WithProject([] {
              return WithQuantity('"' + std::string(10'485'760, '1') + '"');
            }),
            .status = 1,
            .message = "the quantity \"" + std::string(200, '1') +
                       "\xE2\x80\xA6\" (10,485,760 characters) of node 1 of the top-level diagram",
            .added = {"huge.grl"}},
        Row{.title = "ControlCharactersInAMessageAreEscaped",
            .prepare = WithProject([] {
              return kHead +
                     R"({"nodes":[{"name":"Hub\u001b[2J\n","values":{"Quantity":"32768"}}]}})";
            }),
            .status = 1,
            .message = "(\"Hub\\x1B[2J\\n\") does not fit",
            .added = {"huge.grl"}},
        // Copies that share their texts fit where holding them apart failed,
        // and running out of memory names the stage and the record.
        Row{.title = "CopiesWithLongTextsFitInTwoGigabytes",
            .prepare = WithProject(CopiesWithLongTexts),
            .status = 0,
            .added = {"huge.grl"},
            .written = "report.csv",
            .alsoCheck =
                [](const ScratchDir& d, const ChildOutcome&) {
                  EXPECT_THAT(
                      ReadFileBytes(d / "report.csv"),
                      HasSubstr("\r\n   Node100,," + std::string(1000, 'v') + ",,,32767\r\n"));
                },
            .addressSpaceLimit = 2ull << 30,
            .report = ""},
        Row{.title = "OutOfMemoryNamesTheStageAndTheRecord",
            .prepare = WithProject(CopiesWithLongTexts),
            .status = 1,
            .message = "Out of memory while harvesting record ",
            .added = {"huge.grl"},
            .addressSpaceLimit = 96ull << 20}),
    [](const auto& instance) { return std::string(instance.param.title); });

}  // namespace
}  // namespace crg

namespace crg {
namespace {

// A chain of folders below `dir` whose path is longer than PATH_MAX, made and
// removed through descriptors, since the system takes no such path whole.
class DeepFolder {
 public:
  explicit DeepFolder(const ScratchDir& dir) : path_(dir.path().string()) {
    const std::string name(200, 'd');
    const int top = ::open(path_.c_str(), O_DIRECTORY | O_CLOEXEC);
    for (int at = top; path_.size() <= PATH_MAX; at = folders_.back()) {
      EXPECT_EQ(::mkdirat(at, name.c_str(), 0755), 0);
      folders_.push_back(::openat(at, name.c_str(), O_DIRECTORY | O_CLOEXEC));
      path_ += "/" + name;
    }
    ::close(top);
  }
  ~DeepFolder() {
    // The deepest first: each folder's entries, then the folder itself.
    const std::string name(200, 'd');
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
      for (const char* file : {"project.grl", "report.csv"}) ::unlinkat(*it, file, 0);
      if (it + 1 != folders_.rend()) ::unlinkat(*(it + 1), name.c_str(), AT_REMOVEDIR);
      ::close(*it);
    }
  }
  DeepFolder(const DeepFolder&) = delete;
  DeepFolder& operator=(const DeepFolder&) = delete;

  const std::string& path() const { return path_; }
  void Write(const char* file, const std::string& bytes) const {
    const int fd = ::openat(folders_.back(), file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }
  std::string Read(const char* file) const {
    const int fd = ::openat(folders_.back(), file, O_RDONLY | O_CLOEXEC);
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
      bytes.append(buffer, n);
    if (fd >= 0) ::close(fd);
    return bytes;
  }

 private:
  std::string path_;
  std::vector<int> folders_;  // each folder of the chain, open, the top first
};

TEST(BatchDeepFolderTest, RelativePathsWorkInAWorkingFolderDeeperThanPathMax) {
  ScratchDir dir;
  {
    DeepFolder deep(dir);
    deep.Write("project.grl", kProject);
    ChildOptions options;
    options.workingFolder = deep.path();
    const ChildOutcome run =
        testing::RunChildWith(CRG_CLI_PATH, {"project.grl", "report.csv"}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(deep.Read("report.csv"), kReport);
  }
  // The chain is gone again but for its first folder, which the scratch folder's end removes.
  EXPECT_THAT(dir.Entries(), ::testing::ElementsAre(std::string(200, 'd')));
  EXPECT_TRUE(fs::is_empty(dir / std::string(200, 'd')));
}

}  // namespace
}  // namespace crg

namespace crg {
namespace {

TEST(BatchStandardOutputTest, AnErrorSaysThatTheReportOnStandardOutputIsIncomplete) {
  ScratchDir dir;
  const ChildOutcome run =
      testing::RunChildWith(CRG_CLI_PATH, {(dir / "missing.grl").string(), "-"}, {});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, ::testing::StartsWith("configreport-cli: Cannot open project \""));
  EXPECT_THAT(run.err,
              ::testing::EndsWith("\nconfigreport-cli: the report written to standard output is "
                                  "incomplete\n"));
  EXPECT_THAT(run.out, IsEmpty());
}

}  // namespace
}  // namespace crg
