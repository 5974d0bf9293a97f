// diagrams.net drawings as projects: .drawio files and exported .xml (pages
// plain or compressed), .drawio.svg (the drawing in the root's "content"
// attribute) and .drawio.png (the drawing in a text chunk). docs/drawings.md
// says for users which shapes become nodes and how.
//
// The mapping, in short: a vertex is a node when its data names a report
// field (Manufacturer, Vendor, Model, Quantity, in any case), or when the
// catalogue of shape families (shape_catalogue.h) takes its stencil, the
// icon an icon frame names (network2Icon, prIcon, resIcon) or its picture
// for equipment; a device drawn of plain shapes (a labelled box with port
// symbols on it, the labelled shape a line from a port ends at, a labelled
// group of small plain shapes; drawio_drawn.cpp); on a page where no shape
// is, the labelled plain shapes that lines join (but places: "Internet",
// "WAN", clouds) and a box titled as a rack with the labelled boxes standing
// in it. Any other vertex is
// transparent (the nodes inside it take its place). Edges and their labels
// are never nodes; hidden layers are skipped. Name: the label as text
// (placeholders filled, HTML reduced), else the tooltip, else (a picture, an
// icon frame, a cabinet) the text written beside it, else the layer's name,
// else the family's (stencil's last part without its view, the picture's
// file name); a label of addresses only gives way to the family's name. A
// rack stencil mxgraph.rack.<maker>[.<category>].<model>[_front|_rear] gives
// Manufacturer and Model/Feature where the data does not, and so does a
// vendor library's picture (.../libs/<maker>/<model>.svg). A node's
// components are the nodes inside it, then those of the page that its link
// "data:page/id,..." names. The top-level diagram: the pages that no node's
// link reaches (see PagesNoLinkReaches), or the pages that the options name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "import/drawing/drawing.h"
#include "import/project_model.h"

namespace crg::import {

class ProjectFile;

// Whether a file that starts with `head` is one for this loader: a PNG image,
// or text whose first non-blank character is '<' (XML). Every such file is
// claimed, so that an XML file that is not a drawing is told so.
bool StartsLikeDrawio(std::string_view head);

// Most bytes of a drawing file, and of one page or embedded drawing unpacked
// (a page of a million cells takes some 200 MiB).
inline constexpr std::size_t kMaxDrawingBytes = std::size_t{1} << 30;
inline constexpr std::size_t kMaxUnpackedBytes = std::size_t{256} << 20;

// The drawing in the file at `path` (or in `file`, opened once, from where its
// reading stands). Throws crg::Error as ProjectFile::ReadAll does,
// and naming the file and the page and cell or the XML line and column, e.g.
//   Project "<path>" is not well-formed XML at line L, column C: <problem>
//   Project "<path>": page "P": the compressed page is not valid base64 (...)
//   Project "<path>": page "P": the compressed page unpacks to more than N bytes
//   Project "<path>": page "P": the unpacked page is not well-formed XML at line L, column C: ...
//   Project "<path>": page "P", cell "C": its parent "X" is not a cell of the page
//   Project "<path>": the PNG image holds no drawing (...)
//   Project "<path>": the drawing has no pages (...)
//   Project "<path>" is not a diagrams.net drawing: its root element is <html>
// `maxBytes` caps every unpacked page and embedded drawing.
Drawing ReadDrawioDrawing(ProjectFile& file, std::size_t maxBytes = kMaxUnpackedBytes,
                          const ReadOptions& options = {});
Drawing ReadDrawioDrawing(const std::string& path, std::size_t maxBytes = kMaxUnpackedBytes,
                          const ReadOptions& options = {});

}  // namespace crg::import
