#include "report/report_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>

#include "base/errors.h"
#include "report/atomic_file.h"
#include "support/record_texts.h"
#include "support/test_support.h"

namespace crg {
namespace {

using testing::kCommaHeader;
using testing::kTabHeader;

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::SetText;
using testing::WriteFileBytes;

std::string WithoutRoot(const std::function<void()>& attempt);

RecordIndex Add(ComponentTable& table, std::string name, RecordIndex parent, std::int16_t config,
                std::int16_t total) {
  const RecordIndex index = table.AppendRecord();
  table.SetTexts(index, {std::move(name), "M", "V", "MF"});
  ComponentRecord& r = table[index];
  r.Parent = parent;
  r.ConfigurationQuantity = config;
  r.TotalQuantity = total;
  if (parent != kNoRecord) table.AddChild(parent, index);
  return index;
}

TEST(FormatReportTest, TreesStartAfterAnEmptyLineAndMergedRecordsAreLeftOut) {
  ComponentTable table;
  const RecordIndex router = Add(table, "   Router", kNoRecord, 2, 2);
  Add(table, "      Card", router, 2, 4);
  Add(table, "Card", router, 1, 1);
  table[3].Merged = true;
  Add(table, "   Hub", kNoRecord, 3, 3);
  EXPECT_EQ(FormatReport(table, ","), kCommaHeader +
                                          "\r\n"
                                          "   Router,M,V,MF,,2\r\n"
                                          "      Card,M,V,MF,2,4\r\n"
                                          "\r\n"
                                          "   Hub,M,V,MF,,3\r\n");
}

TEST(FormatReportTest, TabChoiceSeparatesByTwoSpaces) {
  ComponentTable table;
  Add(table, "   Hub", kNoRecord, 1, 12);
  EXPECT_EQ(FormatReport(table, "  "), kTabHeader +
                                           "\r\n"
                                           "   Hub  M  V  MF    12\r\n");
}

// The indentation belongs to the Name field: a name that needs quotes is
// quoted with its indentation.
TEST(FormatReportTest, IndentationStandsInsideTheQuotesOfAName) {
  ComponentTable table;
  Add(table, "Hub", kNoRecord, 1, 1);
  Add(table, "Card\r\nB", 1, 1, 1);
  table[1].Level = 1;
  table[2].Level = 2;
  EXPECT_EQ(FormatReport(table, ","),
            "Name,Manufacturer,Vendor,Model/Feature,Configuration Quantity,Total Quantity\r\n"
            "\r\n   Hub,M,V,MF,,1\r\n\"      Card\r\nB\",M,V,MF,1,1\r\n");
}

struct QuotingCase {
  const char* field;
  const char* separator;
  const char* written;
  friend void PrintTo(const QuotingCase& c, std::ostream* out) {
    *out << ::testing::PrintToString(c.field) << " with separator "
         << ::testing::PrintToString(c.separator) << " -> " << ::testing::PrintToString(c.written);
  }
};

class QuotingTest : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(QuotingTest, OnlyFieldsThatWouldBreakTheLineAreQuoted) {
  ComponentTable table;
  Add(table, "   Hub", kNoRecord, 1, 1);
  SetText(table, 1, &RecordTexts::Vendor, GetParam().field);
  const std::string sep = GetParam().separator;
  EXPECT_THAT(FormatReport(table, sep),
              HasSubstr("\r\n   Hub" + sep + "M" + sep + GetParam().written + sep + "MF" + sep));
}

INSTANTIATE_TEST_SUITE_P(Fields, QuotingTest,
                         ::testing::Values(QuotingCase{"Net, Inc.", ",", "\"Net, Inc.\""},
                                           QuotingCase{"the \"best\"", ",", "\"the \"\"best\"\"\""},
                                           QuotingCase{"two\r\nlines", ",", "\"two\r\nlines\""},
                                           QuotingCase{"line\nfeed", "  ", "\"line\nfeed\""},
                                           QuotingCase{"Net, \"Inc\"", "  ", "Net, \"Inc\""},
                                           QuotingCase{"Plain Vendor", ",", "Plain Vendor"}));

struct FormulaCase {
  const char* value;
  const char* written;  // with the comma separator, formulas as text
  friend void PrintTo(const FormulaCase& c, std::ostream* out) {
    *out << ::testing::PrintToString(c.value) << " -> " << ::testing::PrintToString(c.written);
  }
};

class FormulaTest : public ::testing::TestWithParam<FormulaCase> {};

// Every text field alike: the ' goes before the value, inside the quotes of a
// quoted field and after a name's indentation. Raw values stand as they are.
TEST_P(FormulaTest, AValueASpreadsheetWouldRunIsWrittenAsText) {
  const std::string value = GetParam().value;
  const std::string written = GetParam().written;
  ComponentTable table;
  Add(table, value, kNoRecord, 1, 1);
  table[1].Level = 1;
  table.SetTexts(1, {value, value, value, value});
  const std::string indented =
      written.starts_with("\"") ? "\"   " + written.substr(1) : "   " + written;
  EXPECT_EQ(FormatReport(table, ","), kCommaHeader + "\r\n" + indented + "," + written + "," +
                                          written + "," + written + ",,1\r\n");
  if (value.find('\r') != std::string::npos) return;  // quoted: seen above
  ComponentTable raw;
  Add(raw, value, kNoRecord, 1, 1);
  SetText(raw, 1, &RecordTexts::Vendor, value);
  EXPECT_THAT(FormatReport(raw, "  ", FormulaValues::Raw),
              HasSubstr("\r\n" + value + "  M  " + value + "  MF"));
}

INSTANTIATE_TEST_SUITE_P(
    Values, FormulaTest,
    ::testing::Values(FormulaCase{"=HYPERLINK(\"http://x\",\"y\")",
                                  "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
                      FormulaCase{"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
                      FormulaCase{"@SUM(1+1)", "'@SUM(1+1)"}, FormulaCase{"-1+1", "'-1+1"},
                      FormulaCase{"-", "'-"}, FormulaCase{"+", "'+"}, FormulaCase{"-e5", "'-e5"},
                      FormulaCase{"-4.", "-4."}, FormulaCase{"\tcalc", "'\tcalc"},
                      FormulaCase{"\r=1", "\"'\r=1\""},
                      // Plain numbers and values that merely hold the signs.
                      FormulaCase{"-48", "-48"}, FormulaCase{"+1.5", "+1.5"},
                      FormulaCase{"-2e3", "-2e3"}, FormulaCase{"-.5E-3", "-.5E-3"},
                      FormulaCase{"a=b", "a=b"}, FormulaCase{" =1", " =1"}, FormulaCase{"", ""}));

TEST(WriteReportTest, FormulasAreWrittenAsTextUnlessTheRunAsksForRawValues) {
  ScratchDir dir;
  RunState run;
  run.OutputPath = (dir / "report.csv").string();
  run.Separator = ",";
  Add(run.Components, "Hub", kNoRecord, 1, 1);
  run.Components[1].Level = 1;
  SetText(run.Components, 1, &RecordTexts::Vendor, "@SUM(1+1)");
  WriteReport(run);
  EXPECT_EQ(ReadFileBytes(dir / "report.csv"), kCommaHeader + "\r\n   Hub,M,'@SUM(1+1),MF,,1\r\n");
  run.Formulas = FormulaValues::Raw;
  WriteReport(run);
  EXPECT_EQ(ReadFileBytes(dir / "report.csv"), kCommaHeader + "\r\n   Hub,M,@SUM(1+1),MF,,1\r\n");
}

// On Linux the system's encoding is UTF-8 and holds every character: the
// report is UTF-8 without a mark unless the run asks for UTF-8, which always
// starts with a byte-order mark. (The ANSI code page: report_encoding_test,
// under wine.)
TEST(WriteReportTest, Utf8HasAByteOrderMarkOnlyWhenAskedFor) {
  ScratchDir dir;
  RunState run;
  run.OutputPath = (dir / "report.csv").string();
  run.Separator = ",";
  Add(run.Components, "\xD0\x9A\xD0\xBE\xD0\xBC-1", kNoRecord, 1, 1);  // "Ком-1"
  const std::string body = kCommaHeader + "\r\n\xD0\x9A\xD0\xBE\xD0\xBC-1,M,V,MF,,1\r\n";
  for (const ReportEncoding encoding : {ReportEncoding::Automatic, ReportEncoding::Local}) {
    run.Encoding = encoding;
    WriteReport(run);
    EXPECT_EQ(ReadFileBytes(dir / "report.csv"), body);
    EXPECT_EQ(run.ReportNotice, "");
  }
  run.Encoding = ReportEncoding::Utf8;
  WriteReport(run);
  EXPECT_EQ(ReadFileBytes(dir / "report.csv"), "\xEF\xBB\xBF" + body);
  EXPECT_EQ(run.ReportNotice, "");
}

TEST(WriteFileAtomicallyTest, ReplacesTheWholeContentAndKeepsThePermissions) {
  ScratchDir dir;
  const auto path = dir / "report.csv";
  WriteFileBytes(path, std::string(10000, 'x'));
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  WriteFileAtomically(path.string(), "short");
  EXPECT_EQ(ReadFileBytes(path), "short");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_THAT(dir.Entries(), ElementsAre("report.csv"));
}

TEST(WriteFileAtomicallyTest, ThroughALinkTheLinkedFileIsReplaced) {
  ScratchDir dir;
  WriteFileBytes(dir / "real.csv", "old");
  std::filesystem::create_symlink(dir / "real.csv", dir / "link.csv");
  WriteFileAtomically((dir / "link.csv").string(), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.csv"));
  EXPECT_EQ(ReadFileBytes(dir / "real.csv"), "new");
}

// A dangling link names the file to create, also through a chain of links
// with relative targets.
TEST(WriteFileAtomicallyTest, ThroughADanglingLinkTheNamedFileIsCreated) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "sub");
  std::filesystem::create_symlink("sub/second.csv", dir / "first.csv");
  std::filesystem::create_symlink("real.csv", dir / "sub" / "second.csv");
  WriteFileAtomically((dir / "first.csv").string(), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "first.csv"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "sub" / "second.csv"));
  EXPECT_EQ(ReadFileBytes(dir / "sub" / "real.csv"), "new");
  EXPECT_THAT(dir.Entries(), ElementsAre("first.csv", "sub"));
}

// The longest name the file system allows is a fine report name: the
// temporary file's own name is short.
TEST(WriteFileAtomicallyTest, ANameOf255BytesIsWritten) {
  ScratchDir dir;
  const std::string name = std::string(251, 'r') + ".csv";
  WriteFileBytes(dir / name, "old");
  WriteFileAtomically((dir / name).string(), "new");
  EXPECT_EQ(ReadFileBytes(dir / name), "new");
  EXPECT_THAT(dir.Entries(), ElementsAre(name));
}

// Until Commit the new content has no name in the folder, and an AtomicFile
// given up leaves the folder as it was.
TEST(AtomicFileTest, UncommittedContentIsNeverSeenInTheFolder) {
  ScratchDir dir;
  WriteFileBytes(dir / "report.csv", "earlier report");
  {
    AtomicFile file((dir / "report.csv").string());
    file.Write(std::string(100000, 'x'));
    EXPECT_THAT(dir.Entries(), ElementsAre("report.csv"));
  }
  EXPECT_THAT(dir.Entries(), ElementsAre("report.csv"));
  EXPECT_EQ(ReadFileBytes(dir / "report.csv"), "earlier report");
}

// Run as root, the test gives the report to "nobody" and a group of its own:
// the replaced file keeps both, and its permissions.
TEST(AtomicFileTest, AReplacedFileKeepsItsOwnerGroupAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  ScratchDir dir;
  const auto path = dir / "report.csv";
  WriteFileBytes(path, "old");
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  WriteFileAtomically(path.string(), "new");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(ReadFileBytes(path), "new");
}

TEST(AtomicFileTest, AReadOnlyFileIsRefusedEvenInAFolderAnyoneMayWrite) {
  ScratchDir dir(testing::ScratchReach::Anyone);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  WriteFileBytes(dir / "report.csv", "earlier report");
  ASSERT_EQ(::chmod((dir / "report.csv").c_str(), 0444), 0);
  const std::string message =
      WithoutRoot([&] { WriteFileAtomically((dir / "report.csv").string(), "new"); });
  EXPECT_THAT(message, HasSubstr("report.csv\": the file is read-only: Permission denied"));
  EXPECT_EQ(ReadFileBytes(dir / "report.csv"), "earlier report");
  EXPECT_THAT(dir.Entries(), ElementsAre("report.csv"));
}

TEST(AtomicFileTest, AFifoWithoutAReaderFailsAtOnce) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.csv").c_str(), 0600), 0);
  try {
    WriteFileAtomically((dir / "pipe.csv").string(), "new");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), HasSubstr("pipe.csv\": it is a FIFO, and no process reads from it"));
  }
  EXPECT_THAT(dir.Entries(), ElementsAre("pipe.csv"));
}

// Stop while the report is written: the writing ends at the next check, with
// the earlier report as it was and no file left beside it.
TEST(WriteReportTest, AStopAtAnyCheckLeavesTheEarlierReport) {
  struct Stopped {};
  ScratchDir dir;
  WriteFileBytes(dir / "report.csv", "earlier report");
  RunState run;
  run.OutputPath = (dir / "report.csv").string();
  run.Separator = ",";
  for (int i = 0; i < 10000; ++i) Add(run.Components, "Hub-" + std::to_string(i), kNoRecord, 1, 1);
  // Checked after every 4096 records (three times for 10000), for each piece
  // flushed to disk (one here), and right before the report is put in place.
  ScratchDir counted;
  run.OutputPath = (counted / "report.csv").string();
  int checks = 0;
  WriteReport(run, [&] { ++checks; });
  EXPECT_EQ(checks, 5);
  run.OutputPath = (dir / "report.csv").string();
  for (int stopAt = 1; stopAt <= checks; ++stopAt) {
    int check = 0;
    EXPECT_THROW(WriteReport(run,
                             [&] {
                               if (++check == stopAt) throw Stopped{};
                             }),
                 Stopped);
    EXPECT_EQ(check, stopAt);
    EXPECT_EQ(ReadFileBytes(dir / "report.csv"), "earlier report") << "stopped at " << stopAt;
    EXPECT_THAT(dir.Entries(), ElementsAre("report.csv")) << "stopped at " << stopAt;
  }
}

struct FailureCase {
  const char* title;
  std::function<std::string(const ScratchDir&)> target;  // prepares and returns the path
  const char* reason;
};

class WriteFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WriteFailureTest, NamesThePathAndLeavesEverythingAsItWas) {
  ScratchDir dir;
  WriteFileBytes(dir / "keep.csv", "earlier report");
  const std::string target = GetParam().target(dir);
  const auto before = dir.Entries();
  try {
    WriteFileAtomically(target, "the new report");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), HasSubstr("\"" + target + "\""));
    EXPECT_THAT(e.what(), HasSubstr(GetParam().reason));
  }
  EXPECT_EQ(dir.Entries(), before);
  EXPECT_EQ(ReadFileBytes(dir / "keep.csv"), "earlier report");
}

INSTANTIATE_TEST_SUITE_P(
    Targets, WriteFailureTest,
    ::testing::Values(
        FailureCase{"FolderMissing",
                    [](const ScratchDir& d) { return (d / "missing" / "r.csv").string(); },
                    "No such file or directory"},
        FailureCase{"TargetIsAFolder",
                    [](const ScratchDir& d) {
                      std::filesystem::create_directory(d / "folder.csv");
                      return (d / "folder.csv").string();
                    },
                    "it is a folder"},
        FailureCase{"DiskFull", [](const ScratchDir&) { return std::string("/dev/full"); },
                    "No space left on device"}),
    [](const auto& instance) { return std::string(instance.param.title); });

// The message of the Error that `attempt` throws ("" when none).
std::string ErrorOf(const std::function<void()>& attempt) {
  try {
    attempt();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

// Runs `attempt` in a child process once `prepare` has set the child up, and
// returns ErrorOf(attempt) there. The child ends without running anything of
// the test's own (no destructor removes the test's files twice).
std::string ErrorInChild(const std::function<void()>& prepare,
                         const std::function<void()>& attempt) {
  int pipe[2];
  if (::pipe(pipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    try {
      prepare();
      const std::string message = ErrorOf(attempt);
      const bool ok =
          ::write(pipe[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
      ::_exit(ok ? 0 : 3);
    } catch (...) {
      ::_exit(4);
    }
  }
  ::close(pipe[1]);
  std::string message;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  return message;
}

// Runs `attempt` without the right to write into folders of others: directly
// for an ordinary user, in a child process that drops to "nobody" for root.
std::string WithoutRoot(const std::function<void()>& attempt) {
  if (::geteuid() != 0) return ErrorOf(attempt);
  return ErrorInChild(
      [] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
      },
      attempt);
}

TEST(WriteFileAtomicallyTest, UnwritableFolderKeepsTheExistingReport) {
  ScratchDir dir(testing::ScratchReach::Anyone);
  WriteFileBytes(dir / "report.csv", "earlier report");
  // The file itself may be written; only the folder forbids replacing it.
  ASSERT_EQ(::chmod((dir / "report.csv").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  const std::string message =
      WithoutRoot([&] { WriteFileAtomically((dir / "report.csv").string(), "new"); });
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_THAT(message, HasSubstr("Permission denied"));
  EXPECT_THAT(message, HasSubstr("cannot create a file in the folder"));
  EXPECT_EQ(ReadFileBytes(dir / "report.csv"), "earlier report");
  EXPECT_THAT(dir.Entries(), ElementsAre("report.csv"));
}

// Writes that fail after the writer has made its file for the new content
// (an unnamed file where the system has them, otherwise or when it links one
// in before renaming, a named temporary file): the earlier report stays and
// nothing else is left in its folder.
struct LateFailureCase {
  const char* title;
  bool needsRoot;
  // Prepares the folder (in the test) and the child process that writes.
  std::function<void(const ScratchDir&)> folder;
  std::function<void()> child;
  const char* reason;
};

class LateWriteFailureTest : public ::testing::TestWithParam<LateFailureCase> {};

TEST_P(LateWriteFailureTest, KeepsTheExistingReportAndLeavesNoOtherFile) {
  if (GetParam().needsRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root";
  ScratchDir dir(testing::ScratchReach::Anyone);
  WriteFileBytes(dir / "report.csv", "earlier report");
  GetParam().folder(dir);
  const std::string message = ErrorInChild(GetParam().child, [&] {
    WriteFileAtomically((dir / "report.csv").string(), std::string(65536, 'x'));
  });
  EXPECT_THAT(message, HasSubstr("\"" + (dir / "report.csv").string() + "\""));
  EXPECT_THAT(message, HasSubstr(GetParam().reason));
  EXPECT_EQ(ReadFileBytes(dir / "report.csv"), "earlier report");
  EXPECT_THAT(dir.Entries(), ElementsAre("report.csv"));
}

INSTANTIATE_TEST_SUITE_P(Writes, LateWriteFailureTest,
                         ::testing::Values(
                             // Part-way, as on a full disk: the file size limit of the process
                             // stops the write after the first 4 kB.
                             LateFailureCase{"FileSizeLimit", false, [](const ScratchDir&) {},
                                             [] {
                                               ::signal(SIGXFSZ, SIG_IGN);
                                               const ::rlimit limit{4096, 4096};
                                               if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                                                 ::_exit(2);
                                             },
                                             std::strerror(EFBIG)},
                             // At the end: in a folder that anyone may write but where only a
                             // file's owner may replace it (as /tmp), the new content, complete
                             // and given a name of its own, may not be renamed over another's file.
                             LateFailureCase{"RenameRefused", true,
                                             [](const ScratchDir& d) {
                                               std::filesystem::permissions(
                                                   d.path(), std::filesystem::perms(01777));
                                               std::filesystem::permissions(
                                                   d / "report.csv", std::filesystem::perms(0666));
                                             },
                                             [] {
                                               if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                                                 ::_exit(2);
                                             },
                                             std::strerror(EPERM)}),
                         [](const auto& instance) { return std::string(instance.param.title); });

}  // namespace
}  // namespace crg
