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
      {"VsdxRackUnitsGluedToTheRails", "rack_units"},
      {"VsdxCalloutLocationAddressAndLineBreak", "callouts"},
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

// The drawing fixtures of tests/e2e/fixtures/drawings/, each showing one rule
// of how a drawing becomes a project, in both separators. Their reports are
// plain ASCII too.
inline std::vector<GoldenCase> DrawioGoldenReports() {
  struct Drawing {
    std::string title;
    std::string file;  // in the folder below
    std::string stem;  // its reports there: <stem>.csv, <stem>.tab.txt
  };
  const std::vector<Drawing> drawings = {
      {"PlainPage", "plain_page.drawio", "plain_page"},
      {"CompressedAndPlainPages", "compressed_pages.drawio", "compressed_pages"},
      {"BareModelExport", "bare_model.xml", "bare_model"},
      {"DataWrappers", "wrappers.drawio", "wrappers"},
      {"Placeholders", "placeholders.drawio", "placeholders"},
      {"HtmlLabels", "html_labels.drawio", "html_labels"},
      {"ContainersInContainers", "containers.drawio", "containers"},
      {"Groups", "groups.drawio", "groups"},
      {"PageLinks", "page_links.drawio", "page_links"},
      {"CycleOfLinks", "link_cycle.drawio", "link_cycle"},
      {"HiddenLayer", "hidden_layer.drawio", "hidden_layer"},
      {"EdgesAndEdgeLabels", "edges.drawio", "edges"},
      {"RackStencils", "racks.drawio", "racks"},
      {"NameFallbacks", "names.drawio", "names"},
      {"PicturesOfEachLibrary", "pictures.drawio", "pictures"},
      {"FamiliesThatAreNoEquipment", "noise_families.drawio", "noise_families"},
      {"IconFrameKeys", "icon_frames.drawio", "icon_frames"},
      {"RackCategoryViewAndCabinets", "rack_stencils.drawio", "rack_stencils"},
      {"PlainShapesJoinedByLines", "plain_shapes_joined.drawio", "plain_shapes_joined"},
      {"ModelNumbersAndCopies", "model_numbers.drawio", "model_numbers"},
      {"FrontAndRearViewsAreOneRack", "front_rear.drawio", "front_rear"},
      {"PageVersionsSummedByDefault", "page_versions.drawio", "page_versions"},
      {"DevicesDrawnOfPlainShapes", "drawn_devices.drawio", "drawn_devices"},
      {"RackDrawnAsABoxWithUnits", "rack_boxes.drawio", "rack_boxes"},
      {"ProviderNetworksAndHostNames", "provider_networks.drawio", "provider_networks"},
      {"SvgImage", "plain_page.drawio.svg", "plain_page"},
      {"PngImage", "plain_page.drawio.png", "plain_page"},
      {"OldPngImage", "old_export.png", "plain_page"},
  };
  const std::string folder = "tests/e2e/fixtures/drawings/";
  std::vector<GoldenCase> cases;
  for (const Drawing& drawing : drawings) {
    cases.push_back({"Drawio" + drawing.title + "Comma", folder + drawing.file, "comma",
                     folder + drawing.stem + ".csv"});
    cases.push_back({"Drawio" + drawing.title + "Tab", folder + drawing.file, "tab",
                     folder + drawing.stem + ".tab.txt"});
  }
  cases.push_back({"DrawioBranchOfficeExample", "examples/branch-office.drawio", "comma",
                   "examples/branch-office-report.csv"});
  return cases;
}

}  // namespace crg::testing
