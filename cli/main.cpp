// configreport-cli: writes the configuration report of a network project.
//
//   configreport-cli [--separator comma|tab] PROJECT REPORT
//
// Exit status: 0 when the report was written, 1 on an error (its message on
// stderr), 2 on a usage error, 130 when stopped with Ctrl-C (no report).

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>

#include "batch_host.h"
#include "run/report_run.h"
#include "standin/standin_application.h"
#ifdef CRG_COM_AUTOMATION
#include "harvest/com_automation.h"
#endif

namespace {

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitStopped = 130;

std::string FullPath(const std::string& path) {
  return std::filesystem::absolute(std::filesystem::path(path)).lexically_normal().string();
}

int Run(crg::RunState& run) {
  crg::cli::BatchHost host(::isatty(STDERR_FILENO) == 1);
  try {
    crg::RunReport(run, host);
  } catch (const crg::cli::ProgramEnd& end) {
    return end.how == crg::RunEnd::Stopped ? kExitStopped : 0;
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
  try {
    app.parse(argc, argv);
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
