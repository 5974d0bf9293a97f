// Random .grl projects and the same projects written as Visio drawings give
// byte-identical reports through the batch front end.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "standin/project_file.h"
#include "support/child_process.h"
#include "support/test_support.h"
#include "support/vsdx_writer.h"

namespace crg {
namespace {

using testing::ReadFileBytes;
using testing::ScratchDir;

std::string JsonText(const std::string& text) {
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

std::string Report(const std::string& project, const std::string& report,
                   const std::string& separator) {
  const testing::ChildOutcome run =
      testing::RunChild(CRG_CLI_PATH, {"--separator", separator, project, report});
  EXPECT_EQ(run.status, 0) << run.err;
  return ReadFileBytes(report);
}

class VsdxDifferentialTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(VsdxDifferentialTest, DrawingReportsAsTheProject) {
  const unsigned seed = GetParam();
  ScratchDir dir;
  const std::string grl = (dir / "project.grl").string();
  const std::string vsdx = (dir / "project.vsdx").string();
  testing::WriteFileBytes(grl, RandomProject(seed).Json());
  // From all groups to component diagrams on pages three levels deep.
  testing::WriteProjectAsVsdx(standin::LoadProjectFile(grl), vsdx,
                              {.linkedPageDepth = static_cast<int>(seed % 4)});
  const std::string separator = seed % 2 == 0 ? "comma" : "tab";
  const std::string expected = Report(grl, (dir / "grl.csv").string(), separator);
  const std::string actual = Report(vsdx, (dir / "vsdx.csv").string(), separator);
  EXPECT_EQ(actual.size(), expected.size());
  EXPECT_EQ(actual, expected) << "seed " << seed;
}

INSTANTIATE_TEST_SUITE_P(Seeds, VsdxDifferentialTest, ::testing::Range(1u, 41u));

}  // namespace
}  // namespace crg
