// Random .grl projects and the same projects written as Visio drawings give
// byte-identical reports through the batch front end.
#include <gtest/gtest.h>

#include <string>

#include "import/grl/grl_reader.h"
#include "support/random_project.h"
#include "support/test_support.h"
#include "support/vsdx_writer.h"

namespace crg {
namespace {

using testing::RandomProject;
using testing::ReportOf;
using testing::ScratchDir;

class VsdxDifferentialTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(VsdxDifferentialTest, DrawingReportsAsTheProject) {
  const unsigned seed = GetParam();
  ScratchDir dir;
  const std::string grl = (dir / "project.grl").string();
  const std::string vsdx = (dir / "project.vsdx").string();
  testing::WriteFileBytes(grl, RandomProject(seed).Json());
  // From all groups to component diagrams on pages three levels deep; values
  // on the page or in masters; with or without shapes that must not count.
  testing::WriteProjectAsVsdx(import::LoadProjectFile(grl), vsdx,
                              {.linkedPageDepth = static_cast<int>(seed % 4),
                               .valuesInMasters = seed % 3 != 0,
                               .shapesThatDoNotCount = seed % 5 < 3});
  const std::string separator = seed % 2 == 0 ? "comma" : "tab";
  const std::string expected = ReportOf(CRG_CLI_PATH, grl, (dir / "grl.csv").string(), separator);
  const std::string actual = ReportOf(CRG_CLI_PATH, vsdx, (dir / "vsdx.csv").string(), separator);
  EXPECT_EQ(actual.size(), expected.size());
  EXPECT_EQ(actual, expected) << "seed " << seed;
}

INSTANTIATE_TEST_SUITE_P(Seeds, VsdxDifferentialTest, ::testing::Range(1u, 41u));

}  // namespace
}  // namespace crg
