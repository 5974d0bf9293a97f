#include "import/drawio/drawio_reader.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <pugixml.hpp>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "import/drawing/label_text.h"
#include "import/drawing/shape_catalogue.h"
#include "import/drawing/xml_memory.h"
#include "import/drawio/drawio_codec.h"
#include "import/file_input.h"

namespace crg::import {
namespace {

constexpr std::string_view kPageLinkPrefix = "data:page/id,";
constexpr std::string_view kStencilPrefix = "mxgraph.";
constexpr std::string_view kRackPrefix = "mxgraph.rack.";

// Entities decoded, line ends normalized; attribute values keep their line
// ends, so that a label's lines stay apart.
constexpr unsigned kParseOptions = pugi::parse_default & ~pugi::parse_wconv_attribute;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The value of `key` in a style ("rounded=0;shape=mxgraph.x;html=1"), or
// nothing; a token without '=' (a named style such as "group") has no value.
std::optional<std::string_view> StyleValue(std::string_view style, std::string_view key) {
  while (!style.empty()) {
    const std::size_t end = std::min(style.find(';'), style.size());
    const std::string_view token = style.substr(0, end);
    style.remove_prefix(std::min(end + 1, style.size()));
    const std::size_t equals = token.find('=');
    if (equals != std::string_view::npos && Trimmed(token.substr(0, equals)) == key) {
      return Trimmed(token.substr(equals + 1));
    }
  }
  return std::nullopt;
}

// Whether a style holds `token` as a bare token ("text;html=1" holds "text").
bool StyleHasToken(std::string_view style, std::string_view token) {
  while (!style.empty()) {
    const std::size_t end = std::min(style.find(';'), style.size());
    if (Trimmed(style.substr(0, end)) == token) return true;
    style.remove_prefix(std::min(end + 1, style.size()));
  }
  return false;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The style keys in which an icon frame names the icon it shows.
constexpr std::array<std::string_view, 3> kIconKeys{"network2Icon", "prIcon", "resIcon"};

// A stencil's last part without the view that it shows ("_front", "_rear").
std::string_view ViewLess(std::string_view part) {
  for (const std::string_view view : {"_front", "_rear", "_back"}) {
    if (part.size() > view.size() && part.ends_with(view)) {
      return part.substr(0, part.size() - view.size());
    }
  }
  return part;
}

// "mxgraph.foo.bar" for "mxgraph.foo.bar.baz": the family above the shape.
std::string FamilyOf(std::string_view stencil) {
  const std::size_t dot = stencil.rfind('.');
  return std::string(dot == std::string_view::npos ? stencil : stencil.substr(0, dot));
}

// One cell of a page: an mxCell, alone or inside the element (object,
// UserObject ...) that carries its id, label and data.
struct Cell {
  pugi::xml_node cell;     // the mxCell (empty for a wrapper without one)
  pugi::xml_node wrapper;  // the element around it, or empty
  std::string_view id;
  std::string_view parentId;
  std::uint32_t parent = kNoCell;
  bool vertex = false;
  bool edge = false;
  bool hidden = false;
  bool lineEnd = false;  // a line (edge) starts or ends at it

  static constexpr std::uint32_t kNoCell = std::numeric_limits<std::uint32_t>::max();
};

class DrawingReader {
 public:
  DrawingReader(ProjectFile& file, std::size_t maxBytes, const ReadOptions& options)
      : file_(file), path_(file.path()), maxBytes_(maxBytes), options_(options) {}

  Drawing Read() {
    std::string bytes = file_.ReadAll(kMaxDrawingBytes);
    if (bytes.starts_with(kPngSignature)) {
      const auto drawing = [&] {
        return Decoded([&] { return DrawingOfPng(bytes, maxBytes_); }, "the PNG image");
      };
      std::string xml = drawing();
      pugi::xml_document document;
      Parse(document, xml, drawing, "the drawing in the PNG image");
      ReadRoot(document.document_element(), false);
    } else {
      // UTF-16 is read into UTF-8 here, where a lone surrogate is an error
      // and a place in the text is a place in the file's characters.
      const auto text = [&] {
        std::string again = file_.ReadAgain(kMaxDrawingBytes);
        return StartsLikeUtf16(again) ? Utf8FromUtf16(again, path_) : again;
      };
      if (StartsLikeUtf16(bytes)) bytes = Utf8FromUtf16(bytes, path_);
      pugi::xml_document document;
      Parse(document, bytes, text, "");
      ReadRoot(document.document_element(), true);
    }
    if (drawing_.pages.empty()) {
      throw Error("Project " + Quoted(path_) +
                  ": the drawing has no pages (no \"diagram\" in its " + "\"mxfile\")");
    }
    drawing_.topLevelPages = options_.topLevelPages.empty()
                                 ? PagesNoLinkReaches(drawing_)
                                 : NamedPages(drawing_, options_.topLevelPages, path_);
    return std::move(drawing_);
  }

  // `text` parsed in place into `document`. `original` gives the text again
  // for the place of a syntax error, since parsing in place rewrites it.
  void Parse(pugi::xml_document& document, std::string& text,
             const std::function<std::string()>& original, const std::string& what) {
    const pugi::xml_parse_result result =
        document.load_buffer_inplace(text.data(), text.size(), kParseOptions);
    if (result) return;
    if (IsOverXmlMemoryCap(result)) {
      throw Error("Project " + Quoted(path_) + ": " + (what.empty() ? "the drawing" : what) + " " +
                  XmlMemoryCapProblem());
    }
    std::string where;
    if (result.offset >= 0) {
      const TextPlace place = PlaceInText(original(), static_cast<std::size_t>(result.offset));
      where = " at line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
    }
    throw Error("Project " + Quoted(path_) + (what.empty() ? " is" : ": " + what + " is") +
                " not well-formed XML" + where + ": " + result.description());
  }

  // The result of a decoding step, its DecodeError told as an Error about
  // `subject` ("page \"P\": the compressed page").
  template <typename Step>
  std::string Decoded(const Step& step, const std::string& subject) {
    try {
      return step();
    } catch (const DecodeError& error) {
      throw Error("Project " + Quoted(path_) + ": " + subject + " " + error.what());
    }
  }

  void ReadRoot(pugi::xml_node root, bool svgAllowed) {
    const std::string_view name = root.name();
    if (name == "mxfile") {
      std::size_t number = 0;
      for (pugi::xml_node diagram : root.children("diagram")) {
        ReadDiagram(diagram, ++number);
        file_.ReportProgress();  // a stop is seen between pages
      }
      return;
    }
    if (name == "mxGraphModel") {
      ReadPage(root, "", "Page-1");
      return;
    }
    if (name == "svg" && svgAllowed) {
      // The drawing as XML, or packed as a compressed page is.
      const std::string what = "the drawing in the SVG image";
      const std::string_view content = Trimmed(root.attribute("content").value());
      if (content.empty()) {
        throw Error("Project " + Quoted(path_) +
                    ": the SVG image holds no drawing (its root has no \"content\" attribute)");
      }
      if (content.starts_with('<') && content.size() > maxBytes_) {
        throw Error("Project " + Quoted(path_) + ": " + what + " is larger than " +
                    std::to_string(maxBytes_) + " bytes");
      }
      const auto drawing = [&] {
        return content.starts_with('<') ? std::string(content) : Unpacked(content, what);
      };
      std::string xml = drawing();
      pugi::xml_document document;
      Parse(document, xml, drawing, what);
      ReadRoot(document.document_element(), false);
      return;
    }
    throw Error("Project " + Quoted(path_) +
                " is not a diagrams.net drawing: its root element is <" + std::string(name) + ">");
  }

  // A compressed page's text unpacked: base64, raw deflate, %-escapes. All
  // pages together unpack to kMaxDrawingBytes at the most, as one file could
  // hold them.
  std::string Unpacked(std::string_view text, const std::string& subject) {
    std::string unpacked = Decoded(
        [&] {
          const std::string packed = DecodeBase64(text);
          return DecodePercentEscapes(Inflate(packed, DeflateWrapping::Raw, maxBytes_));
        },
        subject);
    if (unpacked.size() > kMaxDrawingBytes - unpacked_) {
      throw Error("Project " + Quoted(path_) + ": " + subject +
                  " brings the unpacked pages over the limit of " +
                  std::to_string(kMaxDrawingBytes >> 20) + " MiB for one drawing");
    }
    unpacked_ += unpacked.size();
    return unpacked;
  }

  void ReadDiagram(pugi::xml_node diagram, std::size_t number) {
    const std::string id = diagram.attribute("id").value();
    std::string name = diagram.attribute("name").value();
    if (name.empty()) name = "Page-" + std::to_string(number);
    if (const pugi::xml_node model = diagram.child("mxGraphModel")) {
      ReadPage(model, id, name);
      return;
    }
    // Decided for each page by what it holds: the file's "compressed"
    // attribute can be wrong.
    const std::string_view text = Trimmed(diagram.child_value());
    if (text.empty()) {
      ReadPage(pugi::xml_node(), id, name);
      return;
    }
    const std::string what = "page " + Quoted(name);
    const auto unpacked = [&] { return Unpacked(text, what + ": the compressed page"); };
    std::string xml = unpacked();
    pugi::xml_document document;
    Parse(document, xml, unpacked, what + ": the unpacked page");
    const pugi::xml_node model = document.document_element();
    if (std::string_view(model.name()) != "mxGraphModel") {
      throw Error("Project " + Quoted(path_) + ": " + what +
                  ": the unpacked page is not an \"mxGraphModel\" (its root element is <" +
                  model.name() + ">)");
    }
    ReadPage(model, id, name);
  }

  [[noreturn]] void CellError(const std::string& page, std::string_view cell,
                              const std::string& problem) const {
    throw Error("Project " + Quoted(path_) + ": " + Place(page, cell) + ": " + problem);
  }

  static std::string Place(const std::string& page, std::string_view cell) {
    return "page " + Quoted(page) + ", cell " + Quoted(cell);
  }

  void ReadPage(pugi::xml_node model, const std::string& id, const std::string& name) {
    const auto page = static_cast<PageIndex>(drawing_.pages.size());
    drawing_.pages.push_back({id, name, {}});
    // Emptied afresh: clearing keeps the buckets of the largest page, and
    // would sweep them again for every small page after it.
    // (Assigning "{}" would clear them.)
    std::vector<Cell>().swap(cells_);
    decltype(byId_)().swap(byId_);
    decltype(pathData_)().swap(pathData_);
    fillsPlaceholders_ = false;
    for (pugi::xml_node element : model.child("root").children()) {
      if (element.type() != pugi::node_element) continue;
      Cell cell;
      if (std::string_view(element.name()) == "mxCell") {
        cell.cell = element;
      } else {
        cell.wrapper = element;
        cell.cell = element.child("mxCell");
      }
      cell.id = (cell.wrapper ? cell.wrapper : cell.cell).attribute("id").value();
      cell.parentId = cell.cell.attribute("parent").value();
      cell.vertex = std::string_view(cell.cell.attribute("vertex").value()) == "1";
      cell.edge = std::string_view(cell.cell.attribute("edge").value()) == "1";
      cell.hidden = std::string_view(cell.cell.attribute("visible").value()) == "0";
      fillsPlaceholders_ =
          fillsPlaceholders_ ||
          (cell.wrapper && std::string_view(cell.wrapper.attribute("placeholders").value()) == "1");
      if (!cell.id.empty() && !byId_.emplace(cell.id, cells_.size()).second) {
        CellError(name, cell.id, "the id is given to more than one cell");
      }
      cells_.push_back(cell);
    }
    LinkParents(name);
    for (const Cell& cell : cells_) {
      if (!cell.edge) continue;
      for (const char* end : {"source", "target"}) {
        const auto found = byId_.find(cell.cell.attribute(end).value());
        if (found != byId_.end()) cells_[found->second].lineEnd = true;
      }
    }
    const std::size_t notes = drawing_.notes.size();
    WalkPage(page, name, false);
    DrawingPage& read = drawing_.pages[page];
    if (read.nodeCount == 0 && read.labelledShapes != 0) {
      // A page of plain shapes only: the labelled shapes that lines join are
      // its devices.
      drawing_.notes.resize(notes);
      read.labelledShapes = 0;
      read.pictures = 0;
      WalkPage(page, name, true);
    }
  }

  // Finds every cell's parent, and checks that following parents ends at a
  // cell without one (the page's root).
  void LinkParents(const std::string& page) {
    for (Cell& cell : cells_) {
      if (cell.parentId.empty()) continue;
      const auto found = byId_.find(cell.parentId);
      if (found == byId_.end()) {
        CellError(page, cell.id,
                  "its parent " + Quoted(cell.parentId) + " is not a cell of the page");
      }
      cell.parent = found->second;
    }
    enum : std::uint8_t { kUnknown, kOnTheWay, kRooted };
    std::vector<std::uint8_t> state(cells_.size(), kUnknown);
    std::vector<std::uint32_t> way;
    for (std::uint32_t start = 0; start < cells_.size(); ++start) {
      std::uint32_t at = start;
      while (at != Cell::kNoCell && state[at] == kUnknown) {
        state[at] = kOnTheWay;
        way.push_back(at);
        at = cells_[at].parent;
      }
      if (at != Cell::kNoCell && state[at] == kOnTheWay) {
        CellError(page, cells_[at].id, "its parents lead round in a circle");
      }
      for (const std::uint32_t cell : way) state[cell] = kRooted;
      way.clear();
    }
    // Children in document order, stored flat: those of cell c are
    // children_[childStart_[c], childStart_[c + 1]).
    childStart_.assign(cells_.size() + 1, 0);
    for (const Cell& cell : cells_) {
      if (cell.parent != Cell::kNoCell) ++childStart_[cell.parent + 1];
    }
    for (std::size_t i = 1; i < childStart_.size(); ++i) childStart_[i] += childStart_[i - 1];
    children_.assign(childStart_.back(), 0);
    std::vector<std::uint32_t> filled(childStart_.begin(), childStart_.end() - 1);
    for (std::uint32_t c = 0; c < cells_.size(); ++c) {
      if (cells_[c].parent != Cell::kNoCell) children_[filled[cells_[c].parent]++] = c;
    }
  }

  // Walks the page's cells from its roots, in document order, without
  // recursion: nodes join the node or page around them; transparent cells
  // pass their nodes on.
  void WalkPage(PageIndex page, const std::string& pageName, bool plainPage) {
    constexpr ShapeIndex kPageOwner = std::numeric_limits<ShapeIndex>::max();
    struct Frame {
      std::uint32_t cell;
      std::uint32_t next;  // the next child to visit, as an index into children_
      ShapeIndex owner;    // where the nodes inside join
    };
    std::vector<Frame> frames;
    const auto enter = [&](std::uint32_t cell, ShapeIndex owner) {
      frames.push_back({cell, childStart_[cell], owner});
      EnterData(cell);
    };
    for (std::uint32_t c = 0; c < cells_.size(); ++c) {
      if (cells_[c].parent != Cell::kNoCell) continue;
      enter(c, kPageOwner);
      while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.next == childStart_[frame.cell + 1]) {
          LeaveData(frame.cell);
          frames.pop_back();
          continue;
        }
        const std::uint32_t child = children_[frame.next++];
        const ShapeIndex owner = frame.owner;
        const Cell& cell = cells_[child];
        // A layer is a child of a root; edges hold only their labels.
        if (cell.edge) continue;
        if (cell.hidden && cells_[cell.parent].parent == Cell::kNoCell) continue;
        if (!cell.vertex) {
          enter(child, owner);
          continue;
        }
        const std::optional<ShapeIndex> shape = NodeOf(child, page, pageName, plainPage);
        if (!shape) {
          enter(child, owner);
          continue;
        }
        ++drawing_.pages[page].nodeCount;
        if (owner == kPageOwner) {
          drawing_.pages[page].shapes.push_back(*shape);
        } else {
          drawing_.shapes[owner].children.push_back(*shape);
        }
        enter(child, *shape);
      }
    }
  }

  // What a vertex without report fields stands for, by its style: the
  // family of its stencil (or of the icon that an icon frame names), or of
  // its picture; and the name that the family gives where the shape has no
  // label.
  struct Classified {
    FamilyDecision decision;
    std::string rule;
    std::string fallbackName;      // from the stencil, icon or picture
    std::string_view rackStencil;  // a rack stencil, for its maker and model
    VendorPicture vendor;
    bool cabinet = false;
    bool picture = false;
    bool iconFrame = false;
  };

  static Classified Classify(std::string_view style, const Cell& cell, bool plainPage,
                             bool labelled) {
    Classified out;
    const std::string_view stencil = StyleValue(style, "shape").value_or("");
    const std::string_view image = StyleValue(style, "image").value_or("");
    if (stencil.starts_with(kStencilPrefix) && stencil.size() > kStencilPrefix.size()) {
      std::string key(stencil);
      // An icon frame (a rectangle or circle that shows an icon) names its
      // real type in a style key.
      for (const std::string_view iconKey : kIconKeys) {
        const std::string_view icon = StyleValue(style, iconKey).value_or("");
        if (icon.empty()) continue;
        key = icon.starts_with(kStencilPrefix)
                  ? std::string(icon)
                  : std::string(stencil.substr(0, stencil.rfind('.') + 1)) + std::string(icon);
        out.iconFrame = true;
        out.rule = "icon frame " + std::string(stencil) + ", " + std::string(iconKey) + "=" +
                   std::string(icon) + ": ";
        break;
      }
      out.decision = StencilFamily(key);
      const std::string_view last = ViewLess(std::string_view(key).substr(key.rfind('.') + 1));
      out.fallbackName = std::string(last);
      if (key.starts_with(kRackPrefix)) out.rackStencil = stencil;
      const bool rackFamily =
          key.starts_with(kRackPrefix) || key.starts_with("mxgraph.rackGeneral.");
      out.cabinet = rackFamily && (Contains(last, "container") || Contains(last, "abinet"));
      out.rule += out.decision.kind == ShapeKind::Unknown
                      ? "stencil family " + FamilyOf(key) + " is not in the catalogue"
                      : "stencil family " + out.decision.family;
      return out;
    }
    if (!image.empty()) {
      out.picture = true;
      out.decision = PictureFamily(image);
      out.vendor = VendorPictureOf(image);
      out.fallbackName = out.vendor.model.empty() ? PictureName(image) : out.vendor.model;
      out.rule = out.decision.kind == ShapeKind::Unknown
                     ? "a picture whose library and file name name no device"
                     : "picture: " + out.decision.family;
      return out;
    }
    if (plainPage && labelled && cell.lineEnd && !StyleHasToken(style, "text") &&
        stencil != "cloud") {
      out.decision = PlainLabelFamily(NameHint(cell));
      out.rule = out.decision.family;
      return out;
    }
    out.decision.kind = ShapeKind::Unknown;
    out.rule = "a plain shape (no stencil, picture or data field)";
    return out;
  }

  static std::string_view NameHint(const Cell& cell) {
    return cell.wrapper ? cell.wrapper.attribute("label").value()
                        : cell.cell.attribute("value").value();
  }

  // The shape that the vertex makes, if it is a node.
  std::optional<ShapeIndex> NodeOf(std::uint32_t index, PageIndex pageIndex,
                                   const std::string& page, bool plainPage) {
    const Cell& cell = cells_[index];
    const std::string_view style = cell.cell.attribute("style").value();
    DrawingPage& counts = drawing_.pages[pageIndex];
    const bool labelled = !Trimmed(NameHint(cell)).empty();

    // Texts are checked as the file gives them, before anything copies them.
    const auto check = [&](std::string_view text, std::string_view what) {
      if (const auto problem = TextProblem(text)) {
        CellError(page, cell.id, "its " + std::string(what) + " " + *problem);
      }
    };
    DrawingShape shape;
    if (cell.wrapper) {
      for (const pugi::xml_attribute attribute : cell.wrapper.attributes()) {
        if (const auto field = ReportFieldNamed(attribute.name())) {
          check(attribute.value(), FieldNameOf(*field));
          shape.fields.push_back({*field, attribute.value()});
        }
      }
    }
    const bool data = !shape.fields.empty();
    // A shape with data is a node whatever its style: no need to classify it.
    Classified classified;
    if (!data || options_.explain || !StyleValue(style, "shape").value_or("").empty()) {
      classified = Classify(style, cell, plainPage, labelled);
    }
    const bool counted = data || classified.decision.kind == ShapeKind::Equipment;
    if (options_.explain && !StyleHasToken(style, "edgeLabel")) {
      Note(pageIndex, cell, classified, counted,
           data ? "data field (Manufacturer, Vendor, Model or Quantity)" : classified.rule,
           StyleValue(style, "html") == "1");
    }
    if (!counted) {
      if (labelled && !StyleHasToken(style, "edgeLabel")) ++counts.labelledShapes;
      if (classified.picture) ++counts.pictures;
      return std::nullopt;
    }

    if (!classified.rackStencil.empty()) {
      AddRackFields(shape, classified.rackStencil.substr(kRackPrefix.size()));
    }
    if (!classified.vendor.maker.empty()) {
      AddMissing(shape, ReportField::Manufacturer, classified.vendor.maker);
      AddMissing(shape, ReportField::ModelFeature, classified.vendor.model);
    }
    shape.name = NameOf(index, StyleValue(style, "html") == "1", page);
    if (shape.name.empty() && cell.wrapper) {
      const std::string_view tooltip = cell.wrapper.attribute("tooltip").value();
      check(tooltip, "tooltip");
      shape.name = LabelText(tooltip, false);
    }
    // A photo, an icon that shows a type only, or a cabinet often has its
    // name (title) written beside it; a picture from a library names itself.
    if (shape.name.empty() && !data &&
        ((classified.picture && classified.fallbackName.empty()) || classified.iconFrame ||
         classified.cabinet)) {
      shape.name = NearbyText(index);
    }
    if (shape.name.empty() && !data) {
      shape.name = LayerName(index);
      shape.nameFromText = false;
    }
    // A label that is only an address says nothing of the device: its type
    // names it.
    if (!data && !classified.fallbackName.empty() && OnlyAddresses(shape.name)) shape.name.clear();
    if (shape.name.empty()) {
      shape.nameFromText = false;
      if (classified.cabinet) {
        shape.name = "Rack";
      } else if (!classified.fallbackName.empty()) {
        shape.name = classified.fallbackName;
      } else if (classified.picture) {
        shape.name = "Picture";
      }
    }

    check(shape.name, "label");
    for (const ShapeField& field : shape.fields) check(field.value, FieldNameOf(field.field));
    if (cell.wrapper) {
      const std::string_view link = cell.wrapper.attribute("link").value();
      if (link.starts_with(kPageLinkPrefix)) {
        shape.link =
            PageLink{std::string(link.substr(kPageLinkPrefix.size())), Place(page, cell.id)};
      }
    }
    if (drawing_.shapes.size() >= std::numeric_limits<ShapeIndex>::max() - 1) {
      CellError(page, cell.id, "the drawing has too many shapes for one project");
    }
    drawing_.shapes.push_back(std::move(shape));
    return static_cast<ShapeIndex>(drawing_.shapes.size() - 1);
  }

  void Note(PageIndex page, const Cell& cell, const Classified& classified, bool counted,
            const std::string& rule, bool html) {
    ShapeNote note;
    note.page = page;
    note.id = std::string(cell.id);
    note.label = LabelText(NameHint(cell), html);
    note.family = classified.decision.family;
    note.kind = std::string(KindName(classified.decision.kind));
    note.counted = counted;
    note.rule = rule;
    drawing_.notes.push_back(std::move(note));
  }

  static void AddMissing(DrawingShape& shape, ReportField wanted, const std::string& value) {
    const bool has = std::ranges::any_of(
        shape.fields, [&](const ShapeField& field) { return field.field == wanted; });
    if (!has && !value.empty()) shape.fields.push_back({wanted, value});
  }

  // The name of the layer that the cell lies on, where the drawing names it.
  std::string LayerName(std::uint32_t index) const {
    std::uint32_t at = index;
    while (cells_[at].parent != Cell::kNoCell &&
           cells_[cells_[at].parent].parent != Cell::kNoCell) {
      at = cells_[at].parent;
    }
    if (at == index || cells_[at].parent == Cell::kNoCell) return "";
    return LabelText(NameHint(cells_[at]), false);
  }

  struct Box {
    double x = 0, y = 0, w = 0, h = 0;
  };

  // Whether a line among the parent's children passes through the box: the
  // box then labels the line. Lines are known by their points.
  bool OnALine(std::uint32_t, const Box& box, std::uint32_t first, std::uint32_t last) const {
    for (std::uint32_t i = first; i < last; ++i) {
      const Cell& line = cells_[children_[i]];
      if (!line.edge) continue;
      const pugi::xml_node geometry = line.cell.child("mxGeometry");
      std::vector<std::pair<double, double>> points;
      const auto add = [&](pugi::xml_node point) {
        points.emplace_back(point.attribute("x").as_double(), point.attribute("y").as_double());
      };
      pugi::xml_node target;
      for (pugi::xml_node point : geometry.children("mxPoint")) {
        const std::string_view as = point.attribute("as").value();
        if (as == "sourcePoint") add(point);
        if (as == "targetPoint") target = point;
      }
      for (pugi::xml_node point : geometry.child("Array").children("mxPoint")) add(point);
      if (target) add(target);
      for (std::size_t p = 1; p < points.size(); ++p) {
        if (SegmentMeetsBox(points[p - 1], points[p], box)) return true;
      }
    }
    return false;
  }

  // Whether the segment from a to b meets the box (sampled finely enough for
  // the boxes of texts).
  static bool SegmentMeetsBox(std::pair<double, double> a, std::pair<double, double> b,
                              const Box& box) {
    constexpr int kSteps = 64;
    for (int step = 0; step <= kSteps; ++step) {
      const double t = static_cast<double>(step) / kSteps;
      const double x = a.first + (b.first - a.first) * t;
      const double y = a.second + (b.second - a.second) * t;
      if (x >= box.x && x <= box.x + box.w && y >= box.y && y <= box.y + box.h) return true;
    }
    return false;
  }

  static std::optional<Box> BoxOf(const Cell& cell) {
    const pugi::xml_node geometry = cell.cell.child("mxGeometry");
    if (!geometry) return std::nullopt;
    Box box{geometry.attribute("x").as_double(), geometry.attribute("y").as_double(),
            geometry.attribute("width").as_double(), geometry.attribute("height").as_double()};
    if (!(box.w > 0) || !(box.h > 0)) return std::nullopt;
    return box;
  }

  // The text of a free text shape (style "text") that stands right beside the
  // unlabelled shape, on the same parent: below, right of, above or left of
  // it (the first two preferred, as people write names there), at most
  // kNearbyGap away and overlapping it across, and not on a line (a line's
  // label). A picture or icon with its name written next to it.
  std::string NearbyText(std::uint32_t index) const {
    constexpr double kNearbyGap = 30;
    constexpr double kBeforePenalty = 20;  // added for a text above or left
    constexpr std::uint32_t kMostSiblings = 4096;
    const std::uint32_t parent = cells_[index].parent;
    if (parent == Cell::kNoCell) return "";
    const std::uint32_t first = childStart_[parent];
    const std::uint32_t last = childStart_[parent + 1];
    if (last - first > kMostSiblings) return "";
    const std::optional<Box> own = BoxOf(cells_[index]);
    if (!own) return "";
    double best = kNearbyGap;
    std::uint32_t found = Cell::kNoCell;
    for (std::uint32_t i = first; i < last; ++i) {
      const Cell& other = cells_[children_[i]];
      if (children_[i] == index || !other.vertex || other.hidden) continue;
      const std::string_view style = other.cell.attribute("style").value();
      if (!StyleHasToken(style, "text") || Trimmed(NameHint(other)).empty()) continue;
      const std::optional<Box> box = BoxOf(other);
      if (!box) continue;
      const double after = std::max(box->x - (own->x + own->w), box->y - (own->y + own->h));
      const double gapX = std::max(box->x - (own->x + own->w), own->x - (box->x + box->w));
      const double gapY = std::max(box->y - (own->y + own->h), own->y - (box->y + box->h));
      double gap = 0;
      if (gapX <= 0 && gapY <= 0) {
        // Overlapping: a name written on the shape, if its middle is.
        const double middleX = box->x + box->w / 2;
        const double middleY = box->y + box->h / 2;
        if (middleX < own->x || middleX > own->x + own->w || middleY < own->y ||
            middleY > own->y + own->h) {
          continue;
        }
        gap = 0;
      } else if (gapX <= 0 || gapY <= 0) {
        gap = std::max(gapX, gapY);
        if (after < 0) gap += kBeforePenalty;
      } else {
        continue;  // diagonal: not beside
      }
      if (gap < best && !OnALine(parent, *box, first, last)) {
        best = gap;
        found = children_[i];
      }
    }
    if (found == Cell::kNoCell) return "";
    return LabelText(NameHint(cells_[found]),
                     StyleValue(cells_[found].cell.attribute("style").value(), "html") == "1");
  }

  // A rack stencil's maker and model, where the data gives none.
  static void AddRackFields(DrawingShape& shape, std::string_view makerAndModel) {
    const std::size_t dot = makerAndModel.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == makerAndModel.size()) return;
    const std::string_view maker = makerAndModel.substr(0, dot);
    if (maker == "general") return;  // the palette of makerless rack parts
    const auto has = [&](ReportField wanted) {
      return std::ranges::any_of(shape.fields,
                                 [&](const ShapeField& field) { return field.field == wanted; });
    };
    if (!has(ReportField::Manufacturer)) {
      shape.fields.push_back({ReportField::Manufacturer, std::string(maker)});
    }
    if (!has(ReportField::ModelFeature)) {
      // The model is the last part (a stencil may sort its models by
      // category: "switches.j9778a_..."), without the view it shows.
      const std::string_view model = makerAndModel.substr(makerAndModel.rfind('.') + 1);
      shape.fields.push_back({ReportField::ModelFeature, std::string(ViewLess(model))});
    }
  }

  // The label as text, its placeholders filled from the cell's data and then
  // its ancestors'. The label is reduced to text first, so that the values
  // filled in are taken as plain text.
  // Placeholders fill the label up to kMaxTextBytes at the most, so that
  // values that repeat each other cannot make a name without bound.
  std::string NameOf(std::uint32_t index, bool html, const std::string& page) const {
    const Cell& cell = cells_[index];
    const std::string_view label = cell.wrapper ? cell.wrapper.attribute("label").value()
                                                : cell.cell.attribute("value").value();
    if (const auto problem = TextProblem(label)) {
      CellError(page, cell.id, "its label " + *problem);
    }
    std::string text = LabelText(label, html);
    if (!cell.wrapper || std::string_view(cell.wrapper.attribute("placeholders").value()) != "1") {
      return text;
    }
    std::string filled;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t open = text.find('%', at);
      const std::size_t close = open == std::string::npos ? open : text.find('%', open + 1);
      if (close == std::string::npos) break;
      const std::string_view name = std::string_view(text).substr(open + 1, close - open - 1);
      const std::optional<std::string_view> value = PlaceholderValue(index, name);
      filled.append(text, at, open - at);
      if (value && filled.size() + value->size() > kMaxTextBytes) {
        CellError(page, cell.id,
                  "its placeholders fill its label to more than the limit of " +
                      std::to_string(kMaxTextBytes >> 20) + " MiB (at %" + std::string(name) +
                      "%)");
      }
      if (value) {
        filled.append(*value);
        at = close + 1;
      } else {
        filled += '%';  // the second '%' may open the next placeholder
        at = open + 1;
      }
    }
    filled.append(text, std::min(at, text.size()));
    return LabelText(filled, false);
  }

  std::optional<std::string_view> PlaceholderValue(std::uint32_t index,
                                                   std::string_view name) const {
    const bool word = !name.empty() && std::ranges::all_of(name, [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!word || name == "label" || name == "placeholders") return std::nullopt;
    if (cells_[index].wrapper) {
      for (const pugi::xml_attribute attribute : cells_[index].wrapper.attributes()) {
        if (name == attribute.name()) return std::string_view(attribute.value());
      }
    }
    const auto inherited = pathData_.find(name);
    if (inherited == pathData_.end() || inherited->second.empty()) return std::nullopt;
    return inherited->second.back();
  }

  // The walk keeps the data of the cells on its path by name, innermost last,
  // so that a placeholder finds its ancestors' value in one look-up however
  // deep the containers nest. Only pages that fill placeholders need it.
  void EnterData(std::uint32_t cell) {
    if (!fillsPlaceholders_ || !cells_[cell].wrapper) return;
    // Last first, so that of one name given twice the first counts.
    const pugi::xml_node wrapper = cells_[cell].wrapper;
    for (pugi::xml_attribute attribute = wrapper.last_attribute(); attribute;
         attribute = attribute.previous_attribute()) {
      pathData_[attribute.name()].push_back(attribute.value());
    }
  }

  void LeaveData(std::uint32_t cell) {
    if (!fillsPlaceholders_ || !cells_[cell].wrapper) return;
    for (const pugi::xml_attribute attribute : cells_[cell].wrapper.attributes()) {
      pathData_[attribute.name()].pop_back();
    }
  }

  ProjectFile& file_;
  const std::string& path_;
  std::size_t maxBytes_;
  const ReadOptions& options_;
  std::size_t unpacked_ = 0;  // the bytes of every page unpacked so far
  Drawing drawing_;
  // The page being read.
  std::vector<Cell> cells_;
  std::unordered_map<std::string_view, std::uint32_t> byId_;
  std::vector<std::uint32_t> childStart_;
  std::vector<std::uint32_t> children_;
  bool fillsPlaceholders_ = false;
  std::unordered_map<std::string_view, std::vector<std::string_view>> pathData_;
};

}  // namespace

bool StartsLikeDrawio(std::string_view head) {
  if (head.starts_with(kPngSignature)) return true;
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  // UTF-16 text is XML too where JSON is not.
  if (StartsLikeUtf16(head)) return true;
  while (!head.empty() && IsBlank(head.front())) head.remove_prefix(1);
  return head.starts_with('<');
}

Drawing ReadDrawioDrawing(ProjectFile& file, std::size_t maxBytes, const ReadOptions& options) {
  return DrawingReader(file, maxBytes, options).Read();
}

Drawing ReadDrawioDrawing(const std::string& path, std::size_t maxBytes,
                          const ReadOptions& options) {
  ProjectFile file(path);
  return ReadDrawioDrawing(file, maxBytes, options);
}

}  // namespace crg::import
