#include "import/drawio/drawio_reader.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <pugixml.hpp>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/utf8.h"
#include "import/drawing/label_text.h"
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

  static constexpr std::uint32_t kNoCell = std::numeric_limits<std::uint32_t>::max();
};

class DrawingReader {
 public:
  DrawingReader(const std::string& path, std::size_t maxBytes) : path_(path), maxBytes_(maxBytes) {}

  Drawing Read() {
    std::string bytes = ReadWholeFile(path_, kMaxDrawingBytes);
    if (bytes.starts_with(kPngSignature)) {
      const auto drawing = [&] {
        return Decoded([&] { return DrawingOfPng(bytes, maxBytes_); }, "the PNG image");
      };
      std::string xml = drawing();
      pugi::xml_document document;
      Parse(document, xml, drawing, "the drawing in the PNG image");
      ReadRoot(document.document_element(), false);
    } else {
      pugi::xml_document document;
      Parse(
          document, bytes, [&] { return ReadWholeFile(path_, kMaxDrawingBytes); }, "");
      ReadRoot(document.document_element(), true);
    }
    if (drawing_.pages.empty()) {
      throw Error("Project " + Quoted(path_) +
                  ": the drawing has no pages (no \"diagram\" in its " + "\"mxfile\")");
    }
    drawing_.topLevelPages = PagesNoLinkReaches(drawing_);
    return std::move(drawing_);
  }

  // `text` parsed in place into `document`. `original` gives the text again
  // for the place of a syntax error, since parsing in place rewrites it.
  void Parse(pugi::xml_document& document, std::string& text,
             const std::function<std::string()>& original, const std::string& what) {
    const pugi::xml_parse_result result =
        document.load_buffer_inplace(text.data(), text.size(), kParseOptions);
    if (result) return;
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
      for (pugi::xml_node diagram : root.children("diagram")) ReadDiagram(diagram, ++number);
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

  // A compressed page's text unpacked: base64, raw deflate, %-escapes.
  std::string Unpacked(std::string_view text, const std::string& subject) {
    return Decoded(
        [&] {
          const std::string packed = DecodeBase64(text);
          return DecodePercentEscapes(Inflate(packed, DeflateWrapping::Raw, maxBytes_));
        },
        subject);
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
    cells_.clear();
    byId_.clear();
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
      if (!cell.id.empty() && !byId_.emplace(cell.id, cells_.size()).second) {
        CellError(name, cell.id, "the id is given to more than one cell");
      }
      cells_.push_back(cell);
    }
    LinkParents(name);
    WalkPage(page, name);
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
  void WalkPage(PageIndex page, const std::string& pageName) {
    constexpr ShapeIndex kPageOwner = std::numeric_limits<ShapeIndex>::max();
    struct Frame {
      std::uint32_t cell;
      std::uint32_t next;  // the next child to visit, as an index into children_
      ShapeIndex owner;    // where the nodes inside join
    };
    std::vector<Frame> frames;
    const auto enter = [&](std::uint32_t cell, ShapeIndex owner) {
      frames.push_back({cell, childStart_[cell], owner});
    };
    for (std::uint32_t c = 0; c < cells_.size(); ++c) {
      if (cells_[c].parent != Cell::kNoCell) continue;
      enter(c, kPageOwner);
      while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.next == childStart_[frame.cell + 1]) {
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
        const std::optional<ShapeIndex> shape = NodeOf(child, pageName);
        if (!shape) {
          enter(child, owner);
          continue;
        }
        if (owner == kPageOwner) {
          drawing_.pages[page].shapes.push_back(*shape);
        } else {
          drawing_.shapes[owner].children.push_back(*shape);
        }
        enter(child, *shape);
      }
    }
  }

  // The shape that the vertex makes, if it is a node.
  std::optional<ShapeIndex> NodeOf(std::uint32_t index, const std::string& page) {
    const Cell& cell = cells_[index];
    const std::string_view style = cell.cell.attribute("style").value();
    const std::string_view stencil = StyleValue(style, "shape").value_or("");
    const bool isStencil =
        stencil.starts_with(kStencilPrefix) && stencil.size() > kStencilPrefix.size();

    DrawingShape shape;
    if (cell.wrapper) {
      for (const pugi::xml_attribute attribute : cell.wrapper.attributes()) {
        if (const auto field = ReportFieldNamed(attribute.name())) {
          shape.fields.push_back({*field, attribute.value()});
        }
      }
    }
    if (shape.fields.empty() && !isStencil) return std::nullopt;

    if (stencil.starts_with(kRackPrefix)) AddRackFields(shape, stencil.substr(kRackPrefix.size()));
    shape.name = NameOf(index, StyleValue(style, "html") == "1");
    if (shape.name.empty() && cell.wrapper) {
      shape.name = LabelText(cell.wrapper.attribute("tooltip").value(), false);
    }
    if (shape.name.empty() && isStencil) shape.name = stencil.substr(stencil.rfind('.') + 1);

    const auto invalid = [&](std::string_view text) {
      return FirstInvalidUtf8(text) != std::string_view::npos;
    };
    if (invalid(shape.name)) CellError(page, cell.id, "its label is not valid UTF-8 text");
    for (const ShapeField& field : shape.fields) {
      if (invalid(field.value)) {
        CellError(page, cell.id,
                  "its " + std::string(FieldNameOf(field.field)) + " is not valid UTF-8 text");
      }
    }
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
      shape.fields.push_back(
          {ReportField::ModelFeature, std::string(makerAndModel.substr(dot + 1))});
    }
  }

  // The label as text, its placeholders filled from the cell's data and then
  // its ancestors'. The label is reduced to text first, so that the values
  // filled in are taken as plain text.
  std::string NameOf(std::uint32_t index, bool html) const {
    const Cell& cell = cells_[index];
    const std::string_view label = cell.wrapper ? cell.wrapper.attribute("label").value()
                                                : cell.cell.attribute("value").value();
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
    for (std::uint32_t at = index; at != Cell::kNoCell; at = cells_[at].parent) {
      if (!cells_[at].wrapper) continue;
      for (const pugi::xml_attribute attribute : cells_[at].wrapper.attributes()) {
        if (name == attribute.name()) return std::string_view(attribute.value());
      }
    }
    return std::nullopt;
  }

  const std::string& path_;
  std::size_t maxBytes_;
  Drawing drawing_;
  // The page being read.
  std::vector<Cell> cells_;
  std::unordered_map<std::string_view, std::uint32_t> byId_;
  std::vector<std::uint32_t> childStart_;
  std::vector<std::uint32_t> children_;
};

}  // namespace

bool StartsLikeDrawio(std::string_view head) {
  if (head.starts_with(kPngSignature)) return true;
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  // UTF-16 text, with its byte order mark, is XML too where JSON is not.
  if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) return true;
  while (!head.empty() && IsBlank(head.front())) head.remove_prefix(1);
  return head.starts_with('<');
}

Drawing ReadDrawioDrawing(const std::string& path, std::size_t maxBytes) {
  return DrawingReader(path, maxBytes).Read();
}

ProjectModel LoadDrawioProject(const std::string& path) {
  return BuildProject(ReadDrawioDrawing(path, kMaxUnpackedBytes), path);
}

}  // namespace crg::import
