// What the calling thread does with a drawing's pages once the readers have
// made them: appending them in page order, choosing the top-level pages,
// the rules across pages, the warnings, and building the project, then
// freeing the drawing. The drawing is the benchmark inputs' shape, made in
// memory: an overview page whose site shapes link each to a page of its own,
// with 4 racks of 5 switches of 24 cards (505 nodes a site, each with the
// four report fields).
//
//   build/default/bench/run/drawing_project_bench
//   build/default/bench/run/drawing_project_bench --benchmark_filter=/497
//   build/default/bench/run/drawing_project_bench --benchmark_filter=DistinctTexts
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/drawing/drawing.h"
#include "import/drawing/drawing_part.h"
#include "import/project_model.h"

namespace {

using crg::import::DrawingPart;
using crg::import::DrawingShape;
using crg::import::ReportField;
using crg::import::ShapeIndex;

DrawingShape Node(std::string name, const std::string& model, const std::string& quantity) {
  DrawingShape shape;
  shape.name = std::move(name);
  shape.fields = {{ReportField::Manufacturer, "Acme Networks"},
                  {ReportField::Vendor, "Acme Distribution"},
                  {ReportField::ModelFeature, model},
                  {ReportField::Quantity, quantity}};
  return shape;
}

ShapeIndex Add(DrawingPart& part, DrawingShape shape, ShapeIndex parent) {
  const auto index = static_cast<ShapeIndex>(part.shapes.size());
  part.shapes.push_back(std::move(shape));
  (parent == crg::import::kNoShape ? part.page.shapes : part.shapes[parent].children)
      .push_back(index);
  return index;
}

// The pages of a drawing of `sites` sites, each made apart as a reader makes it.
std::vector<DrawingPart> SitePages(int sites) {
  std::vector<DrawingPart> pages;
  pages.reserve(static_cast<std::size_t>(sites) + 1);  // `overview` stays where it is
  DrawingPart& overview = pages.emplace_back();
  overview.page.id = overview.page.name = "Overview";
  for (int site = 0; site < sites; ++site) {
    DrawingShape shape = Node("Site " + std::to_string(site), "Site", "1");
    shape.link = crg::import::PageLink{"site" + std::to_string(site), std::to_string(site)};
    Add(overview, std::move(shape), crg::import::kNoShape);

    DrawingPart& part = pages.emplace_back();
    part.page.id = "site" + std::to_string(site);
    part.page.name = "Site " + std::to_string(site);
    for (int rack = 0; rack < 4; ++rack) {
      const ShapeIndex rackShape =
          Add(part, Node("Rack-" + std::to_string(rack), "R42", "1"), crg::import::kNoShape);
      for (int sw = 0; sw < 5; ++sw) {
        const ShapeIndex switchShape =
            Add(part, Node("SW-" + std::to_string(site) + "-" + std::to_string(sw), "C9300", "1"),
                rackShape);
        for (int card = 0; card < 24; ++card) {
          Add(part,
              Node("Card-" + std::to_string(card), "SFP-10G-" + std::to_string(card % 4),
                   std::to_string(1 + card % 3)),
              switchShape);
        }
      }
    }
    part.page.nodeCount = static_cast<std::uint32_t>(part.shapes.size());
  }
  return pages;
}

void BM_DrawingToProject(benchmark::State& state) {
  const int sites = static_cast<int>(state.range(0));
  const std::vector<DrawingPart> made = SitePages(sites);
  const std::string path = "bench.drawio";
  std::size_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<DrawingPart> parts = made;
    state.ResumeTiming();
    crg::import::Drawing drawing;
    // As a reader appends them: saying how far it has come.
    for (std::size_t page = 0; page < parts.size(); ++page) {
      crg::import::AppendPart(drawing, std::move(parts[page]), path, {page + 1, parts.size()});
    }
    drawing.topLevelPages = crg::import::PagesNoLinkReaches(drawing);
    crg::import::FoldViews(drawing, {});
    benchmark::DoNotOptimize(crg::import::DrawingWarnings(drawing, path));
    crg::import::ProjectModel model = crg::import::BuildProject(std::move(drawing), path);
    nodes = model.nodes.size();
    benchmark::DoNotOptimize(model);
  }
  state.counters["nodes"] = static_cast<double>(nodes);
  // Seconds per node (printed with its prefix: "330n" is 330 ns).
  state.counters["per_node"] =
      benchmark::Counter(static_cast<double>(nodes) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The project's store of texts on 200,000 distinct names as drawings and
// projects give them (serials, ports, rooms), each added once and found once
// again: names whose three last characters tell them apart, in an eight-byte
// name (1) and a sixteen-byte one (2), and the same names with those
// characters in front (0). Every kind should cost about the same per text.
void BM_DistinctTexts(benchmark::State& state) {
  static constexpr std::string_view kCharacters =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const std::string common = state.range(0) == 2 ? "rack-07-port-" : "sw-01";
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 200000; ++i) {
    std::string own;
    for (std::size_t n = i, k = 0; k < 3; ++k, n /= kCharacters.size()) {
      own += kCharacters[n % kCharacters.size()];
    }
    names.push_back(state.range(0) == 0 ? own + common : common + own);
  }
  for (auto _ : state) {
    crg::import::TextStore texts;
    for (const std::string& name : names) benchmark::DoNotOptimize(texts.Add(name));
    for (const std::string& name : names) benchmark::DoNotOptimize(texts.Add(name));
  }
  state.counters["per_text"] = benchmark::Counter(
      static_cast<double>(names.size()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_DrawingToProject)->Arg(50)->Arg(497)->Arg(1491)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DistinctTexts)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
