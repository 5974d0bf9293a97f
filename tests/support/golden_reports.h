// The projects whose reports are compared byte for byte with a golden file, on
// every platform the front end runs on.
#pragma once

#include <vector>

namespace crg::testing {

struct GoldenCase {
  const char* title;
  const char* project;    // in the source tree
  const char* separator;  // "comma" or "tab", as the front end takes it
  const char* expected;   // the golden report, in the source tree
};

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

}  // namespace crg::testing
