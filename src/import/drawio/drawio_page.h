// One page of a diagrams.net drawing read into the drawing model: its cells
// and how they nest, which vertices are nodes, and the names the nodes take
// from their labels, their data, the texts beside them and their layers.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "import/drawing/drawing.h"
#include "import/drawing/drawing_part.h"
#include "import/drawio/drawio_ids.h"
#include "import/drawio/drawio_style.h"

namespace crg::import::drawio {

// One cell of a page: an mxCell, alone or inside the element (object,
// UserObject ...) that carries its id, label and data. The attributes that
// the reader asks for are taken in one pass over each element (of a name
// given twice, the first), as views of the parsed document's text.
struct Cell {
  pugi::xml_node cell;     // the mxCell (empty for a wrapper without one)
  pugi::xml_node wrapper;  // the element around it, or empty
  std::string_view id;
  std::string_view parentId;
  std::string_view label;   // the wrapper's "label", else the mxCell's "value"
  std::string_view style;   // the mxCell's
  const char* source = "";  // an edge's ends (the mxCell's), ids of cells
  const char* target = "";
  const char* link = "";     // the wrapper's
  const char* tooltip = "";  // the wrapper's
  std::uint32_t parent = kNoCell;
  // The wrapper's attributes that name report fields, in the order given:
  // `fields` of them from `firstField` on in the page's list of them.
  std::uint32_t fields = 0;
  std::uint32_t firstField = 0;
  bool vertex = false;
  bool edge = false;
  bool hidden = false;
  bool placeholders = false;  // the wrapper fills placeholders in its label
  bool lineEnd = false;       // a line (edge) starts or ends at it

  static constexpr std::uint32_t kNoCell = std::numeric_limits<std::uint32_t>::max();
};

// An attribute of a wrapper that names a report field, and its value.
struct CellField {
  ReportField field;
  const char* value;
};

// The label that the cell shows, as the file gives it.
inline std::string_view NameHint(const Cell& cell) { return cell.label; }

// Whether the cell shows a label other than blanks.
inline bool Labelled(const Cell& cell) { return !Trimmed(NameHint(cell)).empty(); }

// Reads pages of one drawing, one after the other, each into a part of the
// drawing of its own (drawing_part.h). One reader serves one thread: what it
// keeps from page to page is room, never what a page read.
class PageReader {
 public:
  PageReader(const std::string& path, const ReadOptions& options)
      : path_(path), options_(options) {}

  // The page of `model` (empty for a page without cells) as a part, to be
  // appended as the drawing's next page.
  DrawingPart Read(pugi::xml_node model, const std::string& id, const std::string& name);

 private:
  struct Box {
    double x = 0, y = 0, w = 0, h = 0;
  };

  [[noreturn]] void CellError(const std::string& page, std::string_view cell,
                              const std::string& problem) const;
  // A text of the cell checked as the file gives it, before anything copies
  // it: a problem is a CellError that names the text as `what` ("label").
  // CheckLongText checks a text that is not short ASCII.
  void CheckText(const std::string& page, std::string_view cell, std::string_view text,
                 std::string_view what) const {
    if (!ShortAscii(text)) CheckLongText(page, cell, text, what);  // most texts are short ASCII
  }
  void CheckLongText(const std::string& page, std::string_view cell, std::string_view text,
                     std::string_view what) const;
  static std::string Place(const std::string& page, std::string_view cell);
  void LinkParents(const std::string& page);
  void WalkPage(const std::string& pageName, bool plainPage);
  std::optional<ShapeIndex> NodeOf(std::uint32_t index, const std::string& page, bool plainPage);
  void Note(const Cell& cell, const Classified& classified, bool counted, const std::string& rule,
            bool html);
  static void AddMissing(DrawingShape& shape, ReportField wanted, const std::string& value);

  // Devices drawn of plain shapes (drawio_drawn.cpp): what a plain shape is
  // by the port symbols on it, the lines from them, the small shapes it is
  // drawn of, or the rack box it stands in.
  enum class Drawn : std::uint8_t {
    None,
    Port,             // a port symbol: part of its device
    BoxWithPorts,     // a labelled box or group that port symbols lie on
    LinkedFromPort,   // the labelled shape that a line from a port ends at
    DrawnDevice,      // a labelled group of small plain shapes (a device's sketch)
    PictureOfDevice,  // a picture laid over a device found above
    Badge,            // a small icon on a labelled picture, grouped with it
    Rack,             // a plain box titled as a rack, with labelled boxes in it
    RackUnit,         // a labelled box inside such a rack
  };
  void FindDrawnDevices(bool plainPage);
  void ApplyDrawn(std::uint32_t index, Classified& classified) const;
  std::optional<Box> AbsoluteBox(std::uint32_t index) const;
  bool IsPlainBox(std::uint32_t index) const;
  bool IsPortSymbol(std::uint32_t index) const;
  bool IsDrawnByTheLibrary(std::uint32_t index) const;
  std::uint32_t DeviceOfPort(std::uint32_t port);
  std::uint32_t LabelledAround(std::uint32_t index) const;
  void MarkRacks();
  std::string BoxUnderName(std::uint32_t index, const std::string& page) const;
  void NestRackUnits();

  // Naming (drawio_naming.cpp).
  std::string LayerName(std::uint32_t index, const std::string& page) const;
  std::string CheckedLabelText(std::uint32_t index, bool html, const std::string& page) const;
  bool OnALine(std::uint32_t, const Box& box, std::uint32_t first, std::uint32_t last) const;
  static bool SegmentMeetsBox(std::pair<double, double> a, std::pair<double, double> b,
                              const Box& box);
  static std::optional<Box> BoxOf(const Cell& cell);
  std::string NearbyText(std::uint32_t index, const std::string& page) const;
  static void AddRackFields(DrawingShape& shape, std::string_view makerAndModel);
  std::string NameOf(std::uint32_t index, bool html, const std::string& page) const;
  Cell CellOf(pugi::xml_node element);
  std::optional<std::string_view> PlaceholderValue(std::uint32_t index,
                                                   std::string_view name) const;
  void EnterData(std::uint32_t cell);
  void LeaveData(std::uint32_t cell);

  const std::string& path_;
  const ReadOptions& options_;
  // The page being read, and what it makes.
  DrawingPart part_;
  std::vector<Cell> cells_;
  std::vector<CellField> cellFields_;  // the cells' report fields, cell by cell
  IdTable byId_;
  std::vector<std::uint32_t> childStart_;
  std::vector<std::uint32_t> children_;
  bool fillsPlaceholders_ = false;
  std::unordered_map<std::string_view, std::vector<std::string_view>> pathData_;
  // Per cell, what it is as a drawn device (empty where the page has none),
  // and the cell that decided it (the device of a port, the rack of a unit).
  std::vector<Drawn> drawn_;
  std::vector<std::uint32_t> drawnBy_;
  std::unordered_map<std::uint32_t, std::uint32_t> portDevice_;
  std::unordered_map<std::uint32_t, ShapeIndex> rackShapes_;  // rack and unit cells' nodes
};

}  // namespace crg::import::drawio
