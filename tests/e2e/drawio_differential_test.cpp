// Random .grl projects and the same projects written as diagrams.net drawings
// give byte-identical reports through the batch front end: nested components
// as containers or as linked pages, pages plain or compressed, the drawing as
// a file, an SVG image or a PNG image, with and without shapes that must not
// count (frames, texts, edges and their labels, hidden layers).
#include <gtest/gtest.h>

#include <string>

#include "import/grl/grl_reader.h"
#include "support/drawio_writer.h"
#include "support/random_project.h"
#include "support/test_support.h"

namespace crg {
namespace {

using testing::DrawioLayout;
using testing::RandomProject;
using testing::ReportOf;
using testing::ScratchDir;

class DrawioDifferentialTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(DrawioDifferentialTest, DrawingReportsAsTheProject) {
  const unsigned seed = GetParam();
  ScratchDir dir;
  const std::string grl = (dir / "project.grl").string();
  const std::string drawing = (dir / "project.drawio").string();
  testing::WriteFileBytes(grl, RandomProject(seed).Json());
  constexpr DrawioLayout::Form kForms[] = {DrawioLayout::Form::Drawio, DrawioLayout::Form::Svg,
                                           DrawioLayout::Form::Png};
  const DrawioLayout layout{.linkedPageDepth = static_cast<int>(seed % 4),
                            .compressed = seed % 3 != 0,
                            .form = kForms[seed / 4 % 3],
                            .noiseSeed = seed % 5 == 0 ? 0 : seed};
  testing::WriteProjectAsDrawio(import::LoadProjectFile(grl), drawing, layout);
  const std::string separator = seed % 2 == 0 ? "comma" : "tab";
  const std::string expected = ReportOf(CRG_CLI_PATH, grl, (dir / "grl.csv").string(), separator);
  const std::string actual =
      ReportOf(CRG_CLI_PATH, drawing, (dir / "drawing.csv").string(), separator);
  EXPECT_EQ(actual.size(), expected.size());
  EXPECT_EQ(actual, expected) << "seed " << seed;
}

INSTANTIATE_TEST_SUITE_P(Seeds, DrawioDifferentialTest, ::testing::Range(1u, 49u));

}  // namespace
}  // namespace crg
