// Random .grl projects for the differential tests, which write each as a
// drawing too and compare the reports of both through the batch front end.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/child_process.h"
#include "support/test_support.h"

namespace crg::testing {

inline std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A project of numbered copies, repeated values and quantities of every kind,
// so that normalization, merging and the quantity rules all have work.
class RandomProject {
 public:
  explicit RandomProject(unsigned seed) : random_(seed) {}

  std::string Json() {
    return R"({"format":"gralto-project","version":1,"diagram":)" + Diagram(1) + "}";
  }

 private:
  template <std::size_t N>
  const char* Pick(const char* const (&choices)[N]) {
    return choices[std::uniform_int_distribution<std::size_t>(0, N - 1)(random_)];
  }

  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::string Diagram(int depth) {
    std::string json = "{\"nodes\":[";
    const int count = Between(depth == 1 ? 1 : 0, 4);
    for (int i = 0; i < count; ++i) {
      if (i > 0) json += ',';
      json += Node(depth);
    }
    return json + "]}";
  }

  std::string Node(int depth) {
    static const char* const kNames[] = {"Router", "Switch",           "Line Card", "Port",
                                         "Hub",    "Rack \"A\", west", "Schrank"};
    static const char* const kSuffixes[] = {"", "-1", "-2", "-12", " 3"};
    static const char* const kMakers[] = {"Acme", "Bolt & Co", "<none>", ""};
    static const char* const kModels[] = {"X-1", "X-2", "", "M/F 9"};
    static const char* const kQuantities[] = {"1", "2", "3", "0", "-2", "2.5", "3.5", "many", ""};
    std::string json =
        "{\"name\":" + JsonText(std::string(Pick(kNames)) + Pick(kSuffixes)) + ",\"values\":{";
    std::string values;
    const auto add = [&](const char* field, const char* value) {
      if (Between(0, 4) == 0) return;  // the field is left out
      if (!values.empty()) values += ',';
      values += JsonText(field) + ":" + JsonText(value);
    };
    add("Quantity", Pick(kQuantities));
    add("Manufacturer", Pick(kMakers));
    add("Vendor", Pick(kMakers));
    add("Model/Feature", Pick(kModels));
    json += values + "}";
    if (depth < 4 && Between(0, 2) == 0) json += ",\"components\":" + Diagram(depth + 1);
    return json + "}";
  }

  std::mt19937 random_;
};

// The report that the batch front end `cli` writes for `project`, at `report`.
inline std::string ReportOf(const char* cli, const std::string& project, const std::string& report,
                            const std::string& separator) {
  const ChildOutcome run = RunChild(cli, {"--separator", separator, project, report});
  EXPECT_EQ(run.status, 0) << run.err;
  return ReadFileBytes(report);
}

}  // namespace crg::testing
