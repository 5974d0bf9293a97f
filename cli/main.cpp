// configreport-cli: writes the configuration report of a network project.
//
//   configreport-cli [--separator comma|tab] PROJECT REPORT
//
// Exit status: 0 when the report was written, 1 on an error (its message on
// stderr), 2 on a usage error, 130 when stopped with Ctrl-C (no report).

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "batch_host.h"
#include "run/report_run.h"
#include "standin/standin_application.h"
#ifdef CRG_COM_AUTOMATION
#include "harvest/com_automation.h"
#endif
#ifdef _WIN32
#include <windows.h>
// After <windows.h>, which it needs.
#include <shellapi.h>

#include "base/windows_text.h"
#endif

namespace {

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitStopped = 130;

std::string FullPath(const std::string& path) {
#ifdef _WIN32
  // A std::filesystem::path made from char text reads it in the ANSI code
  // page; ours is UTF-8.
  const std::filesystem::path full =
      std::filesystem::absolute(std::filesystem::path(crg::windows::Widen(path)));
  return crg::windows::FromWide(full.lexically_normal().native());
#else
  return std::filesystem::absolute(std::filesystem::path(path)).lexically_normal().string();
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

int Run(crg::RunState& run) {
  crg::cli::BatchHost host(::isatty(STDERR_FILENO) == 1);
  try {
    const crg::RunEnd end = crg::RunReport(run, host);
    host.ClearStatus();
    return end == crg::RunEnd::Stopped ? kExitStopped : 0;
  } catch (...) {
    // The error's message starts a line of its own.
    host.ClearStatus();
    throw;
  }
}

}  // namespace

int main(int argc, char** argv) {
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
  app.add_option("PROJECT", project, "The network project to report on")->required();
  app.add_option("REPORT", report, "The report file to write (replaced when it exists)")
      ->required();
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

  crg::RunState run;
  run.ProjectPath = FullPath(project);
  run.OutputPath = FullPath(report);
  run.Separator = separator == "tab" ? "  " : ",";
  try {
#ifdef CRG_COM_AUTOMATION
    // The diagramming application is reached through COM; the apartment ends
    // after the run and releases whatever the run still holds.
    crg::automation::ComApartment apartment;
#else
    crg::standin::RegisterStandIn();
#endif
    return Run(run);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "configreport-cli: %s\n", e.what());
    return kExitError;
  }
}
