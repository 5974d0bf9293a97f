#include "import/formats.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "base/errors.h"
#include "base/read_progress.h"
#include "import/project_loader.h"
#include "support/test_support.h"

namespace crg::import {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

// The row that each of the repository's fixtures belongs to, by where it lies.
std::map<std::string, std::string> FixtureRows() {
  std::map<std::string, std::string> rows;
  for (const auto& entry : fs::directory_iterator(testing::SourcePath("tests/e2e/fixtures"))) {
    if (entry.path().extension() == ".grl") rows[entry.path().string()] = "Gralto Project";
  }
  for (const auto& entry :
       fs::directory_iterator(testing::SourcePath("tests/e2e/fixtures/drawings"))) {
    // Beside the drawings lie their reports and explanations (.csv, .txt).
    const std::string extension = entry.path().extension().string();
    if (extension == ".csv" || extension == ".txt") continue;
    rows[entry.path().string()] = "diagrams.net drawing";
  }
  for (const auto& entry : fs::directory_iterator(CRG_VSDX_FIXTURES)) {
    if (entry.path().extension() == ".vsdx") rows[entry.path().string()] = "Visio drawing";
  }
  return rows;
}

std::string HeadOf(const std::string& bytes) { return bytes.substr(0, kHeadBytes); }

// Each row's test of a file claims the fixtures of its own format and no other
// (the .grl row, what is left, claims its own too).
TEST(FormatsTest, EverySnifferPicksItsOwnFixturesOnly) {
  const std::map<std::string, std::string> fixtures = FixtureRows();
  std::map<std::string, int> perRow;
  for (const auto& [path, row] : fixtures) {
    const std::string head = HeadOf(ReadFileBytes(path));
    EXPECT_EQ(FormatOf(head, path).name, row) << path;
    for (const Format& format : Formats()) {
      EXPECT_EQ(format.claims(head, path), format.name == row) << format.name << " on " << path;
    }
    ++perRow[row];
  }
  // Every format that reads has fixtures of its own.
  for (const Format& format : Formats()) {
    if (format.kind != FormatKind::Refused) {
      EXPECT_GT(perRow[std::string(format.name)], 2) << format.name;
    }
  }
}

TEST(FormatsTest, EveryExtensionOfARowIsInTheOpenDialogsFilter) {
  const std::string filter = ProjectDialogFilterText();
  for (const Format& format : Formats()) {
    EXPECT_EQ(format.extensions.empty(), format.kind == FormatKind::Refused) << format.name;
    for (const std::string_view extension : format.extensions) {
      std::string pattern = "*";
      pattern.append(extension);
      EXPECT_THAT(filter, HasSubstr(pattern)) << format.name;
    }
  }
  EXPECT_THAT(filter, HasSubstr("*.vsdm"));
  // The projects first, as the dialog starts with them; any file last.
  EXPECT_TRUE(filter.starts_with("Gralto Project (*.grl)|*.grl|Drawings (")) << filter;
  EXPECT_TRUE(filter.ends_with("|All files (*.*)|*.*")) << filter;
  const std::vector<FileFilter> filters = ProjectDialogFilters();
  ASSERT_EQ(filters.size(), 3u);
  EXPECT_EQ(filters[1].patterns.size(), 6u);
}

std::string Utf16(std::string_view text, bool littleEndian, bool mark) {
  std::string bytes;
  if (mark) bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (const char c : text) {
    bytes.push_back(littleEndian ? c : '\0');
    bytes.push_back(littleEndian ? '\0' : c);
  }
  return bytes;
}

struct RefusedCase {
  const char* title;
  const char* name;
  std::string bytes;
  // What the refusal says after "Project "<path>" ".
  std::string message;
};

class RefusedFileTest : public ::testing::TestWithParam<RefusedCase> {};

// Files that are plainly no project that can be read are refused for what
// they are, and count as read by the in-process application (so that on a
// build that reaches the diagramming application it never hears of them).
TEST_P(RefusedFileTest, SaysWhatTheFileIs) {
  const RefusedCase& refused = GetParam();
  ScratchDir dir;
  const std::string path = (dir / refused.name).string();
  WriteFileBytes(path, refused.bytes);
  EXPECT_EQ(FormatOf(HeadOf(refused.bytes), path).kind, FormatKind::Refused);
  EXPECT_TRUE(IsDrawing(path));
  try {
    LoadProject(path);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "Project " + Quoted(path) + " " + refused.message);
  }
}

const std::string kProject = R"({"format": "gralto-project", "version": 1, "diagram": {}})";

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedFileTest,
    ::testing::Values(
        RefusedCase{"EmptyDrawio", "site.drawio", "",
                    "is empty (0 bytes): no diagrams.net drawing is that short"},
        RefusedCase{"EmptyVsdx", "site.VSDX", "",
                    "is empty (0 bytes): no Visio drawing is that short"},
        RefusedCase{"EmptyGrl", "site.grl", "", "is not valid JSON: the file is empty"},
        RefusedCase{"OldBinaryVisio", "site.vsd",
                    std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8),
                    "is in an old binary format (a compound file, as Visio's .vsd drawings are), "
                    "which cannot be read: open the drawing in Visio and save it as a .vsdx "
                    "drawing (File > Save As, \"Visio Drawing (*.vsdx)\")"},
        RefusedCase{"VisioXml", "site.vdx",
                    "<?xml version=\"1.0\"?>\n<VisioDocument xmlns=\"urn:x\"></VisioDocument>",
                    "is a Visio XML drawing (.vdx), which cannot be read: open it in Visio and "
                    "save it as a .vsdx drawing"},
        RefusedCase{"Pdf", "site.pdf", "%PDF-1.7\n",
                    "is a PDF document, which cannot be read as a project: open the project or "
                    "drawing it was made from"},
        RefusedCase{"Utf16LittleEndian", "p.grl", Utf16(kProject, true, true),
                    "is UTF-16 text: a project file must be UTF-8 JSON (save it as UTF-8)"},
        RefusedCase{"Utf16BigEndian", "p.grl", Utf16(kProject, false, true),
                    "is UTF-16 text: a project file must be UTF-8 JSON (save it as UTF-8)"},
        RefusedCase{"Utf16WithoutMark", "p.grl", Utf16(kProject, true, false),
                    "is UTF-16 text: a project file must be UTF-8 JSON (save it as UTF-8)"}),
    [](const auto& instance) { return std::string(instance.param.title); });

// UTF-16 XML is still a diagrams.net drawing, and a project file anything else.
TEST(FormatsTest, Utf16XmlIsADrawingAndTextThatNoRowClaimsIsAProject) {
  EXPECT_EQ(FormatOf(Utf16("  <mxfile>", true, true), "a.xml").name, "diagrams.net drawing");
  EXPECT_EQ(FormatOf(Utf16("<mxfile>", false, true), "a.xml").name, "diagrams.net drawing");
  EXPECT_EQ(FormatOf("not json", "a.grl").name, "Gralto Project");
  EXPECT_EQ(FormatOf("\xEF\xBB\xBF {", "a.grl").name, "Gralto Project");
  // A file named as a Visio drawing goes to the zip reader, which says why not.
  EXPECT_EQ(FormatOf("not a zip", "a.vsdm").name, "Visio drawing");
}

// The loader reports its progress between the pages of a drawing too, and a
// listener that throws (the run's stop) ends the reading there.
TEST(FormatsTest, ReadingADrawingReportsBetweenItsPagesAndAStopEndsIt) {
  std::string pages;
  for (int page = 1; page <= 50; ++page) {
    pages += "<diagram name=\"P" + std::to_string(page) + "\" id=\"p" + std::to_string(page) +
             "\"><mxGraphModel><root><mxCell id=\"0\"/></root></mxGraphModel></diagram>";
  }
  ScratchDir dir;
  const std::string path = (dir / "pages.drawio").string();
  WriteFileBytes(path, "<mxfile>" + pages + "</mxfile>");
  struct Stop {};
  int reports = 0;
  {
    const ScopedReadProgress counting([&](std::uint64_t, std::uint64_t) { ++reports; });
    LoadProject(path);
  }
  EXPECT_GE(reports, 50);
  int seen = 0;
  const ScopedReadProgress stopping([&](std::uint64_t, std::uint64_t) {
    if (++seen == 10) throw Stop{};
  });
  EXPECT_THROW(LoadProject(path), Stop);
  EXPECT_EQ(seen, 10);
}

}  // namespace
}  // namespace crg::import
