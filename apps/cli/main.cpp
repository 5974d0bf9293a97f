// configreport-cli: writes the configuration report of a network project.
//
//   configreport-cli [--separator comma|tab] [--raw-values] [--encoding auto|ansi|utf-8]
//                    [--page NAME]... PROJECT REPORT
//   configreport-cli --explain [--page NAME]... DRAWING
//
// Warnings about a drawing (a page that gives no equipment, a report that
// lists no item) go to stderr, each on a line "configreport-cli: warning: ...".
//
// Exit status: 0 when the report was written, 1 on an error (its message on
// stderr), 2 on a usage error, 128 + the signal when stopped by one (no
// report): 130 for Ctrl-C, 143 for SIGTERM, 129 for SIGHUP. REPORT "-" (or
// /dev/stdout, /dev/fd/N) is written to that open file as it is made; an
// error or a stop then says on stderr that what it holds is incomplete.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "batch_host.h"
#include "inprocess/inprocess_application.h"
#include "report/atomic_file.h"
#include "run/report_run.h"
#ifdef CRG_COM_AUTOMATION
#include "harvest/com/apartment.h"
#endif
#ifdef _WIN32
#include <windows.h>
// After <windows.h>, which it needs.
#include <shellapi.h>

#include "base/windows_text.h"
#endif

namespace crg::cli {
// The run's records and the project's model, once the report is in place:
// left to the system, which takes the memory back at once, where freeing a
// tree 32767 levels deep piece by piece takes a good part of a second. Not
// static, so that the pointer is kept and the memory counts as still in use.
RunState* finishedRun = nullptr;
}  // namespace crg::cli

namespace {

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

// `path` made absolute against the working folder, `..` and links left for
// the system to resolve: after a symbolic link, `..` leads to the parent of
// the link's target, which no reading of the text can know. Where the
// absolute form would be too long for the system (a working folder deeper
// than PATH_MAX), the relative path stays: the system finds it from the
// working folder.
std::string FullPath(const std::string& path) {
#ifdef _WIN32
  // A std::filesystem::path made from char text reads it in the ANSI code
  // page; ours is UTF-8.
  std::error_code ec;
  const std::filesystem::path full =
      std::filesystem::absolute(std::filesystem::path(crg::windows::Widen(path)), ec);
  if (ec) {
    throw crg::Error("Cannot make the path " + crg::Quoted(path) + " absolute: " + ec.message());
  }
  return crg::windows::FromWide(full.native());
#else
  if (!path.empty() && path.front() == '/') return path;
  std::vector<char> folder(PATH_MAX);
  while (::getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno == ENAMETOOLONG) return path;
    if (errno != ERANGE) {
      throw crg::Error("Cannot find " + crg::Quoted(path) + ": the working folder " +
                       (errno == ENOENT ? std::string("no longer exists")
                                        : std::string("cannot be read: ") + std::strerror(errno)));
    }
    folder.resize(folder.size() * 2);
  }
  std::string full = folder.data();
  if (full.back() != '/') full += '/';
  full += path;
  return full.size() < PATH_MAX ? full : path;
#endif
}

#ifdef _WIN32
// The arguments after the program's name, in UTF-8. argv holds them in the
// ANSI code page, which has no room for most characters of a path; the wide
// command line holds them as given.
std::vector<std::string> Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(crg::windows::FromWide(wide[i]));
  ::LocalFree(wide);
  return arguments;
}
#endif

// Prints the message of an error that ends the program; returns its status.
int Failed(const std::exception& error) {
  std::fprintf(stderr, "configreport-cli: %s\n", error.what());
  return kExitError;
}

// Says on stderr that the report written so far to an open file (the standard
// output, a pipe) is incomplete: what was written cannot be taken back.
void SayIncomplete(const std::string& report, const char* why) {
  if (!crg::NamesAnOpenFile(report)) return;
  const std::string where = report == "-" ? "standard output" : crg::Quoted(report);
  std::fprintf(stderr, "configreport-cli: %sthe report written to %s is incomplete\n", why,
               where.c_str());
}

// Runs the report and returns the program's status: 0, or for a stop signal
// 128 + the signal. A run that fails after a stop signal (a wait in the
// system that the signal ended) ends as stopped, with no message.
int Run(std::unique_ptr<crg::RunState> run, crg::cli::BatchHost& host) {
  crg::RunEnd end;
  crg::KeepFreedMemoryForOneRun();
  try {
    end = crg::RunReport(*run, host);
  } catch (const std::exception&) {
    host.ClearStatus();
    if (host.StopSignal() == 0) throw;
    end = crg::RunEnd::Stopped;
  }
  host.ClearStatus();
  if (end == crg::RunEnd::Stopped) {
    SayIncomplete(run->OutputPath, "stopped: ");
    return 128 + host.StopSignal();
  }
  if (!run->ReportNotice.empty()) {
    std::fprintf(stderr, "configreport-cli: %s\n", run->ReportNotice.c_str());
  }
#ifdef CRG_COM_AUTOMATION
  // The application's objects end with the apartment.
  run->DiagramApp.reset();
#endif
  crg::cli::finishedRun = run.release();
  return 0;
}

int Main(int argc, char** argv) {
  CLI::App app{
      "Writes the configuration report of a network project: every piece of equipment, tree "
      "by tree, with manufacturer, vendor, model, configuration and total quantities.",
      "configreport-cli"};
  std::string separator = "comma";
  std::string project;
  std::string report;
  app.add_option("--separator", separator, "Column separator: comma, or tab (two spaces)")
      ->transform(CLI::IsMember({"comma", "tab"}))
      ->default_str("comma");
  bool rawValues = false;
  app.add_flag("--raw-values", rawValues,
               "Write every value as it is, also one that a spreadsheet would take for a formula "
               "(by default such a value gets a ' before it)");
  std::string encoding = "auto";
  app.add_option("--encoding", encoding,
                 "The report's encoding: auto (the system's code page where it holds every "
                 "character, else UTF-8 with a byte-order mark, and a note says so), ansi (the "
                 "system's code page; a character it cannot hold is an error) or utf-8 (with a "
                 "byte-order mark)")
      ->transform(CLI::IsMember({"auto", "ansi", "utf-8"}))
      ->default_str("auto");
  // An empty argument names no file.
  const CLI::Validator notEmpty(
      [](const std::string& value) {
        return value.empty() ? std::string("an empty path names no file") : "";
      },
      "PATH");
  std::vector<std::string> pages;
  app.add_option("--page", pages,
                 "For a drawing: the page (by name) whose shapes make the top level, each "
                 "counted in full, instead of the pages that no link reaches (where a host name "
                 "drawn on several of them counts once); give it again for more pages")
      ->take_last()
      ->allow_extra_args(false)
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  bool explain = false;
  app.add_flag("--explain", explain,
               "For a drawing: print one line per shape (page, id, label, family, counted or "
               "not, and the rule) instead of writing a report");
  app.add_option("PROJECT", project, "The network project to report on")
      ->required()
      ->check(notEmpty);
  app.add_option("REPORT", report, "The report file to write (replaced when it exists)")
      ->check(notEmpty);
  app.set_version_flag("--version", std::string("configreport-cli ") + CRG_VERSION);
  // A path such as /work/x.grl is a path, not a Windows-style option.
  app.allow_windows_style_options(false);
  try {
#ifdef _WIN32
    // CLI11 takes the arguments last first.
    std::vector<std::string> arguments = Arguments(argc, argv);
    std::reverse(arguments.begin(), arguments.end());
    app.parse(std::move(arguments));
#else
    app.parse(argc, argv);
#endif
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kExitUsage;
  }

  if (explain != report.empty()) {
    std::fprintf(stderr, "%s\n",
                 explain ? "configreport-cli: --explain takes the drawing alone, no REPORT"
                         : "REPORT is required\nRun with --help for more information.");
    return kExitUsage;
  }
  if (explain) {
    try {
      for (const std::string& line : crg::inprocess::ExplainDrawing(FullPath(project), pages)) {
        std::printf("%s\n", line.c_str());
      }
      return std::fflush(stdout) == 0 ? 0 : Failed(std::runtime_error("cannot write the explanation"));
    } catch (const std::exception& e) {
      return Failed(e);
    }
  }

  crg::cli::BatchHost host(::isatty(STDERR_FILENO) == 1);
  try {
#ifdef CRG_COM_AUTOMATION
    // The diagramming application is reached through COM. The apartment comes
    // first, so that the run and every object it holds end before it does.
    crg::automation::ComApartment apartment;
#endif
    auto run = std::make_unique<crg::RunState>();
    run->ProjectPath = FullPath(project);
    run->OutputPath = crg::NamesAnOpenFile(report) ? report : FullPath(report);
    run->Separator = separator == "tab" ? crg::kTabSeparator : crg::kCommaSeparator;
    run->Formulas = rawValues ? crg::FormulaValues::Raw : crg::FormulaValues::AsText;
    run->Encoding = encoding == "utf-8"  ? crg::ReportEncoding::Utf8
                    : encoding == "ansi" ? crg::ReportEncoding::Local
                                         : crg::ReportEncoding::Automatic;
#ifdef CRG_COM_AUTOMATION
    // Where the application is reachable, it reads every project but drawings.
    std::function<std::string()> projectPath = [path = run->ProjectPath] { return path; };
#else
    // The in-process application reads every project: nothing needs to look
    // into the project before it is opened (once: a FIFO has one writer).
    std::function<std::string()> projectPath;
#endif
    crg::inprocess::ReaderSettings reading;
    reading.topLevelPages = pages;
    reading.warn = [&host](const std::string& warning) {
      host.ClearStatus();
      std::fprintf(stderr, "configreport-cli: warning: %s\n", warning.c_str());
    };
    crg::inprocess::RegisterApplication(std::move(projectPath), {}, std::move(reading));
    run->NamesAsRead = &crg::inprocess::NamesAsRead;
    return Run(std::move(run), host);
  } catch (const std::exception& e) {
    // The error's message starts a line of its own.
    host.ClearStatus();
    const int status = Failed(e);
    SayIncomplete(report, "");
    return status;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Nothing runs outside a handler: what the run's own does not meet (the
  // setting up of the arguments) ends here with its message.
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    return Failed(e);
  }
}
