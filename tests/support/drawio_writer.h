// Writes a loaded .grl project as an equivalent diagrams.net drawing, for the
// differential test and the benchmarks: every node becomes a vertex whose
// label is the node's name and whose data are its fields (Manufacturer,
// Vendor, Model for Model/Feature, Quantity); a component diagram becomes the
// nodes inside the node's container, or a page of its own that the node links
// to. With noise, the drawing also holds what must not change the report:
// plain frames around nodes, text shapes, edges and edge labels with data, and
// a hidden layer of nodes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "import/project_model.h"

namespace crg::testing {

struct DrawioLayout {
  enum class Form { Drawio, Svg, Png };

  // The component diagrams of nodes this deep or less (the top-level diagram's
  // nodes are 1 deep) become linked pages; deeper ones become containers.
  int linkedPageDepth = 0;
  // Every page compressed (base64 of raw deflate of the %-escaped XML).
  bool compressed = false;
  Form form = Form::Drawio;
  // 0: no noise; else the seed of where the noise goes.
  unsigned noiseSeed = 0;
};

// Writes `model` to `path`. The project must give its fields as texts, and
// its names as a label keeps them (no blanks at either end, none doubled, no
// tabs or line breaks); throws std::runtime_error otherwise.
void WriteProjectAsDrawio(const import::ProjectModel& model, const std::filesystem::path& path,
                          DrawioLayout layout = {});

// The layers in which diagrams.net wraps a drawing, for tests that build
// files by hand.
std::string PercentEscaped(std::string_view text);  // as encodeURIComponent
std::string RawDeflate(std::string_view bytes);
std::string Base64(std::string_view bytes);
// A compressed page's text: base64 of the raw deflate of the %-escaped XML.
std::string PackedPage(std::string_view xml);
// A PNG chunk (length, type, data, checksum), and a one-pixel PNG image with
// `chunks` between its header and its pixels.
std::string PngChunk(std::string_view type, std::string_view data);
std::string Png(std::string_view chunks);
// A PNG image that carries `xml` as diagrams.net embeds a drawing.
std::string PngCarrying(std::string_view xml);

}  // namespace crg::testing
