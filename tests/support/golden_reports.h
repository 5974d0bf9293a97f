// The projects whose reports are compared byte for byte with a golden file, on
// every platform the front end runs on.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace crg::testing {

struct GoldenCase {
  std::string title;
  std::string project;    // in the source tree, or an absolute path
  std::string separator;  // "comma" or "tab", as the front end takes it
  std::string expected;   // the golden report, in the source tree
};

inline void PrintTo(const GoldenCase& golden, std::ostream* out) { *out << golden.project; }

// The worked examples and the campus example, whose reports are plain ASCII and
// so the same bytes on every platform. `more` is added at the end.
inline std::vector<GoldenCase> GoldenReports(std::vector<GoldenCase> more = {}) {
  std::vector<GoldenCase> cases = {
      {"IdenticalRoutersAndHubs", "tests/e2e/fixtures/merge_example.grl", "comma",
       "tests/e2e/fixtures/merge_example.csv"},
      {"TabChoice", "tests/e2e/fixtures/merge_example.grl", "tab",
       "tests/e2e/fixtures/merge_example.tab.txt"},
      {"ComponentsUnderTheLastCopy", "tests/e2e/fixtures/copies_example.grl", "comma",
       "tests/e2e/fixtures/copies_example.csv"},
      {"ShelvesOfCardsOfPorts", "tests/e2e/fixtures/shelf_example.grl", "comma",
       "tests/e2e/fixtures/shelf_example.csv"},
      {"CampusExample", "examples/campus.grl", "comma", "examples/campus-report.csv"},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

// The Visio fixtures: the folders of tests/e2e/fixtures/vsdx/, which the build
// zips into `zipped` (its folder CRG_VSDX_FIXTURES), each with its report in
// both separators.
inline std::vector<GoldenCase> VsdxGoldenReports(const std::string& zipped) {
  const std::pair<const char*, const char*> fixtures[] = {
      {"VsdxValuesFromTheMaster", "inheritance"},
      {"VsdxPageOverridesTheMaster", "override"},
      {"VsdxUnsetCells", "unset"},
      {"VsdxGroupsAndSubShapes", "group"},
      {"VsdxConnectorsAreNoNodes", "connector"},
      {"VsdxPageHyperlinks", "hyperlink"},
      {"VsdxCycleOfLinks", "cycle"},
  };
  std::vector<GoldenCase> cases;
  for (const auto& [title, name] : fixtures) {
    const std::string project = zipped + "/" + name + ".vsdx";
    const std::string expected = std::string("tests/e2e/fixtures/vsdx/") + name;
    cases.push_back({std::string(title) + "Comma", project, "comma", expected + ".csv"});
    cases.push_back({std::string(title) + "Tab", project, "tab", expected + ".tab.txt"});
  }
  return cases;
}

}  // namespace crg::testing
