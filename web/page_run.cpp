#include "page_run.h"

#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "run/report_run.h"
#include "inprocess/inprocess_application.h"
#include "table/run_state.h"
#include "warm_up_examples.h"

namespace crg::web {
namespace {

// The status line of the page: the worker passes it on, a few times a second.
EM_JS(void, ShowStatusInPage, (const char* text), {
  if (Module["onStatus"]) Module["onStatus"](UTF8ToString(text));
});

// The run's host in the page's worker. The page's Stop ends the worker, as the
// window's Stop ends the program: no run is left half done to resume.
class PageHost : public RunHost {
 public:
  bool Running() const override { return running_; }
  void SetRunning(bool running) override { running_ = running; }
  void SetStatus(const std::string& text) override { ShowStatusInPage(text.c_str()); }
  void HandlePendingEvents() override {}

 private:
  bool running_ = false;
};

// The lines of the report as the page's table shows them: each record that
// was not merged into an identical one, in the report's order; a top-level
// line has no configuration quantity.
nlohmann::json ReportRows(const ComponentTable& table, std::size_t& configurations) {
  nlohmann::json rows = nlohmann::json::array();
  configurations = 0;
  for (RecordIndex index = 1; index <= table.RecordCount(); ++index) {
    const ComponentRecord& record = table[index];
    if (record.Merged) continue;
    const bool topLevel = record.Parent == kNoRecord;
    if (topLevel) ++configurations;
    const RecordTexts& texts = table.TextsAt(record.Texts);
    rows.push_back({record.Level, std::string(texts.Name.view()), std::string(texts.Manufacturer.view()),
                    std::string(texts.Vendor.view()), std::string(texts.ModelFeature.view()),
                    topLevel ? nlohmann::json("") : nlohmann::json(record.ConfigurationQuantity),
                    record.TotalQuantity});
  }
  return rows;
}

}  // namespace

std::string RunPageReport(const std::string& projectPath, const std::string& reportPath,
                          const std::string& separator) {
  nlohmann::json outcome;
  try {
    RunState run;
    run.ProjectPath = projectPath;
    run.OutputPath = reportPath;
    run.Separator = separator;
    std::vector<std::string> warnings;
    inprocess::ReaderSettings reading;
    reading.warn = [&warnings](const std::string& warning) { warnings.push_back(warning); };
    inprocess::RegisterApplication([&run] { return run.ProjectPath; }, {}, std::move(reading));
    run.NamesAsRead = &inprocess::NamesAsRead;
    PageHost host;
    RunReport(run, host);
    std::size_t configurations = 0;
    outcome["rows"] = ReportRows(run.Components, configurations);
    outcome["warnings"] = warnings;
    outcome["report"] = true;
    outcome["items"] = run.Components.RecordCount();
    outcome["configurations"] = configurations;
  } catch (const std::exception& error) {
    outcome = {{"report", false}, {"error", error.what()}};
  }
  // The texts are UTF-8 (the readers check it); replace anything else.
  return outcome.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string ExplainPageDrawing(const std::string& projectPath) {
  nlohmann::json outcome;
  try {
    outcome["lines"] = inprocess::ExplainDrawing(projectPath, {});
  } catch (const std::exception& error) {
    outcome = {{"error", error.what()}};
  }
  return outcome.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void WarmUp(const std::string& folder, int rounds) {
  const std::string reportPath = folder + "/warm-up-report";
  for (const Example& example : kExamples) {
    const std::string path = folder + "/" + example.name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(example.bytes), static_cast<std::streamsize>(example.size));
    for (int round = 0; round < rounds; ++round) {
      RunPageReport(path, reportPath, ",");
      std::remove(reportPath.c_str());
    }
    std::remove(path.c_str());
  }
}

}  // namespace crg::web

namespace {

// The text in memory that the caller frees with free().
char* Handed(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace

// What the page's worker calls: the outcome's JSON text, in memory that the
// caller frees with free(). `tab` chooses Tab (two spaces) over Comma.
extern "C" EMSCRIPTEN_KEEPALIVE char* crg_page_report(const char* projectPath,
                                                      const char* reportPath, int tab) {
  return Handed(crg::web::RunPageReport(projectPath, reportPath, tab ? crg::kTabSeparator : crg::kCommaSeparator));
}

// Likewise, the explanation of a drawing (see ExplainPageDrawing).
extern "C" EMSCRIPTEN_KEEPALIVE char* crg_page_explain(const char* projectPath) {
  return Handed(crg::web::ExplainPageDrawing(projectPath));
}

// The reports of the examples, once the program has started (see WarmUp).
extern "C" EMSCRIPTEN_KEEPALIVE void crg_page_warm_up(const char* folder, int rounds) {
  crg::web::WarmUp(folder, rounds);
}
