// The warnings of a drawing read: pages that give no equipment, a report
// that would list nothing although the drawing has shapes, and devices drawn
// on several pages that are counted once.
#include <algorithm>

#include "base/errors.h"
#include "import/drawing/drawing.h"
#include "import/drawing/page_graph.h"

namespace crg::import {

namespace {

// The devices drawn on several top-level pages and counted once.
std::string RepeatedDevicesWarning(const Drawing& drawing, const std::string& path) {
  const std::size_t count = drawing.repeated.size();
  std::string names;
  // At most three names are quoted: five repeats give the first three and then an ellipsis, while
  // the count in the message still says 5.
  for (std::size_t i = 0; i < std::min<std::size_t>(count, 3); ++i) {
    names += (i == 0 ? "" : ", ") + Quoted(drawing.repeated[i].name);
  }
  if (count > 3) names += ", …";
  // front() needs at least one repeat, which DrawingWarnings checks before it calls. Only this
  // first device has its pages named, however many are counted.
  const RepeatedDevice& first = drawing.repeated.front();
  return "Project " + Quoted(path) + ": " + std::to_string(count) +
         (count == 1 ? " device is" : " devices are") +
         " drawn again on a later page under the same host name and counted once (" + names +
         ": first on page " + Quoted(drawing.pages[first.first].name) + ", again on page " +
         Quoted(drawing.pages[first.again].name) +
         "); to count every page in full, name the pages with --page";
}

// Gives one warning for each walked page whose nodeCount is 0 although it has labelled shapes or
// pictures, in page order, then perhaps one for the whole drawing. A page with neither is passed
// over in silence.
std::vector<std::string> EmptyPageWarnings(const Drawing& drawing, const std::string& path) {
  std::vector<std::string> warnings;
  const bool anyEmpty = std::ranges::any_of(drawing.pages, [](const DrawingPage& page) {
    return page.nodeCount == 0 && (page.labelledShapes != 0 || page.pictures != 0);
  });
  if (!anyEmpty) return warnings;  // every page with shapes gives equipment
  // Only the pages that the run walks: the top-level ones and those their
  // links reach.
  const links::PageGraph graph(drawing, nullptr);
  // Shared by the calls of MarkReached, so a page that two top-level pages lead to is followed
  // once. With the null path given above, links to pages the drawing lacks are left out rather
  // than thrown.
  std::vector<bool> walked(drawing.pages.size(), false);
  for (const PageIndex page : drawing.topLevelPages) links::MarkReached(graph, page, walked);
  std::uint64_t shapes = 0;
  for (PageIndex index = 0; index < drawing.pages.size(); ++index) {
    const DrawingPage& page = drawing.pages[index];
    if (!walked[index]) continue;
    // Added before the test for equipment, so the total covers every walked page, not just those
    // warned about.
    shapes += page.labelledShapes + page.pictures;
    if (page.nodeCount != 0 || (page.labelledShapes == 0 && page.pictures == 0)) continue;
    std::string held;
    if (page.labelledShapes != 0) {
      held = std::to_string(page.labelledShapes) + " labelled shape" +
             (page.labelledShapes == 1 ? "" : "s");
    }
    if (page.pictures != 0) {
      held += (held.empty() ? "" : " and ") + std::to_string(page.pictures) + " picture" +
              (page.pictures == 1 ? "" : "s");
    }
    // The verb follows the sum of both counts: one labelled shape and one picture make 2 and take
    // "are".
    warnings.push_back("Project " + Quoted(path) + ": page " + Quoted(page.name) +
                       " gives no equipment: its " + held +
                       (page.labelledShapes + page.pictures == 1 ? " is" : " are") +
                       " none of the stencils, masters or pictures of equipment, and none has a "
                       "Manufacturer, Vendor, Model or Quantity field; give a device a Model "
                       "field (Edit Data) or draw it with a device stencil, and see "
                       "--explain for each shape");
  }
  // Looks only at the shapes lists of the top-level pages; one entry in any of them holds back the
  // warning for the whole drawing.
  bool anyNode = false;
  for (const PageIndex page : drawing.topLevelPages) anyNode |= !drawing.pages[page].shapes.empty();
  if (!anyNode && shapes != 0) {
    warnings.push_back("Project " + Quoted(path) +
                       ": the report lists no item, although the drawing has " +
                       std::to_string(shapes) + " labelled shapes and pictures");
  }
  return warnings;
}

}  // namespace

// Page warnings come first, the one on repeated devices last.
std::vector<std::string> DrawingWarnings(const Drawing& drawing, const std::string& path) {
  std::vector<std::string> warnings = EmptyPageWarnings(drawing, path);
  if (!drawing.repeated.empty()) warnings.push_back(RepeatedDevicesWarning(drawing, path));
  return warnings;
}

}  // namespace crg::import
