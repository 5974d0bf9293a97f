// Writes a loaded .grl project as an equivalent Visio drawing, for the
// differential test and the benchmarks: every node becomes a shape dropped from
// a master, its name the shape's text, its fields shape data (Manufacturer,
// Vendor, Model for Model/Feature, Quantity) of its own or of its master; a component
// diagram becomes the node's group of sub-shapes, or a page of its own that
// the node links to.
#pragma once

#include <filesystem>

#include "import/project_model.h"

namespace crg::testing {

struct VsdxLayout {
  // The component diagrams of nodes this deep or less (the top-level diagram's
  // nodes are 1 deep) become linked pages; deeper ones become groups.
  int linkedPageDepth = 0;
  // The manufacturer, vendor and model live in masters, one for each
  // combination, as a maker's stencil carries them; the page's shapes write
  // only their text and quantity.
  bool valuesInMasters = false;
  // Each page also holds a connector with data and a plain text, which must
  // not count.
  bool shapesThatDoNotCount = false;
};

// Writes `model` to `path`. The project must give its fields as texts, and
// its names without line breaks or blanks at either end, which a drawing's
// shown text cannot keep; throws std::runtime_error otherwise.
void WriteProjectAsVsdx(const import::ProjectModel& model, const std::filesystem::path& path,
                        VsdxLayout layout = {});

}  // namespace crg::testing
