#include "import/drawio/drawio_page.h"

#include <algorithm>
#include <array>

#include "base/errors.h"
#include "base/memory_limits.h"
#include "import/drawing/label_text.h"
#include "import/drawing/shape_catalogue.h"

namespace crg::import::drawio {
namespace {

constexpr std::string_view kPageLinkPrefix = "data:page/id,";

}  // namespace

void PageReader::CellError(const std::string& page, std::string_view cell,
                           const std::string& problem) const {
  throw Error("Project " + Quoted(path_) + ": " + Place(page, cell) + ": " + problem);
}

void PageReader::CheckLongText(const std::string& page, std::string_view cell,
                               std::string_view text, std::string_view what) const {
  if (const auto problem = TextProblem(text)) {
    CellError(page, cell, "its " + std::string(what) + " " + *problem);
  }
}

std::string PageReader::Place(const std::string& page, std::string_view cell) {
  return "page " + Quoted(page) + ", cell " + Quoted(cell);
}

DrawingPart PageReader::Read(pugi::xml_node model, const std::string& id, const std::string& name) {
  part_ = DrawingPart();
  part_.page.id = id;
  part_.page.name = name;
  // The map of placeholders emptied afresh: clearing keeps the buckets of the
  // largest page, and would sweep them again for every small page after it.
  // (Assigning "{}" would clear them.) The cells and the id table keep their
  // room, which the next page fills without asking the system for memory
  // again.
  cells_.clear();
  cellFields_.clear();
  decltype(pathData_)().swap(pathData_);
  fillsPlaceholders_ = false;
  // Walked by first and next: each step is one call into the XML library.
  for (pugi::xml_node element = model.child("root").first_child(); element;
       element = element.next_sibling()) {
    if (element.type() != pugi::node_element) continue;
    const Cell& cell = cells_.emplace_back(CellOf(element));
    fillsPlaceholders_ = fillsPlaceholders_ || cell.placeholders;
  }
  byId_.Clear(cells_.size());
  for (std::uint32_t c = 0; c < cells_.size(); ++c) {
    const Cell& cell = cells_[c];
    if (!cell.id.empty() && !byId_.Add(cell.id, c)) {
      CellError(name, cell.id, "the id is given to more than one cell");
    }
  }
  LinkParents(name);
  for (const Cell& cell : cells_) {
    if (!cell.edge) continue;
    for (const char* end : {cell.source, cell.target}) {
      const std::uint32_t found = byId_.Find(end);
      if (found != IdTable::kNone) cells_[found].lineEnd = true;
    }
  }
  FindDrawnDevices(false);
  // Room at once for a shape of every vertex: shapes are large, and moving
  // them as the list grows would cost more than the room left unused. Where
  // memory is limited, room counts even untouched: there only for the
  // vertices that show a label or carry data, as nearly every shape made
  // does (a page of many bare cells and one device sets aside room for one).
  const bool limited = MemoryIsLimited();
  part_.shapes.reserve(
      static_cast<std::size_t>(std::count_if(cells_.begin(), cells_.end(), [&](const Cell& cell) {
        return cell.vertex && (!limited || cell.fields != 0 || Labelled(cell));
      })));
  WalkPage(name, false);
  DrawingPage& read = part_.page;
  if (read.nodeCount == 0 && read.labelledShapes != 0) {
    // A page of plain shapes only: the labelled shapes that lines join are
    // its devices.
    part_.notes.clear();
    read.labelledShapes = 0;
    read.pictures = 0;
    MarkRacks();
    WalkPage(name, true);
    NestRackUnits();
  }
  return std::move(part_);
}

namespace {

// Whether the name `given` (of an attribute) is `name`, compared as far as
// they agree.
bool Named(const char* given, std::string_view name) {
  for (const char c : name) {
    if (*given++ != c) return false;
  }
  return *given == '\0';
}

}  // namespace

Cell PageReader::CellOf(pugi::xml_node element) {
  Cell cell;
  if (Named(element.name(), "mxCell")) {
    cell.cell = element;
  } else {
    cell.wrapper = element;
    // The first mxCell inside: almost always the first child, else found by
    // name.
    cell.cell = element.first_child();
    if (!Named(cell.cell.name(), "mxCell")) cell.cell = element.child("mxCell");
  }
  // Each attribute's name is asked once, and told by its first letter before
  // it is compared. Of an attribute given twice, the first counts (as a
  // look-up by name finds it): the value of each name that the reader asks
  // for is kept where none is yet.
  enum Wrapped : std::uint8_t { kOther, kId, kLabel, kLink, kPlaceholders, kTooltip, kWrapped };
  std::array<const char*, kWrapped> wrapped{};
  cell.firstField = static_cast<std::uint32_t>(cellFields_.size());
  for (pugi::xml_attribute attribute = cell.wrapper.first_attribute(); attribute;
       attribute = attribute.next_attribute()) {
    const char* name = attribute.name();
    Wrapped which = kOther;
    if (name[0] == 'i' && Named(name, "id")) {
      which = kId;
    } else if (name[0] == 'l') {
      which = Named(name, "label") ? kLabel : Named(name, "link") ? kLink : kOther;
    } else if (name[0] == 'p' && Named(name, "placeholders")) {
      which = kPlaceholders;
    } else if (name[0] == 't' && Named(name, "tooltip")) {
      which = kTooltip;
    }
    if (which != kOther) {
      if (wrapped[which] == nullptr) wrapped[which] = attribute.value();
    } else if (const auto field = ReportFieldNamed(name)) {
      cellFields_.push_back({*field, attribute.value()});
      ++cell.fields;
    }
  }
  // In the mxCell, the id and the label (value) count only where no wrapper
  // gives them.
  const bool own = !cell.wrapper;
  enum Own : std::uint8_t {
    kNone,
    kCellId,
    kValue,
    kParent,
    kVertex,
    kEdge,
    kVisible,
    kStyle,
    kSource,
    kTarget,
    kOwn
  };
  std::array<const char*, kOwn> given{};
  for (pugi::xml_attribute attribute = cell.cell.first_attribute(); attribute;
       attribute = attribute.next_attribute()) {
    const char* name = attribute.name();
    Own which = kNone;
    switch (name[0]) {
      case 'p':
        which = Named(name, "parent") ? kParent : kNone;
        break;
      case 'v':
        which = Named(name, "vertex")         ? kVertex
                : Named(name, "visible")      ? kVisible
                : own && Named(name, "value") ? kValue
                                              : kNone;
        break;
      case 's':
        which = Named(name, "style") ? kStyle : Named(name, "source") ? kSource : kNone;
        break;
      case 'e':
        which = Named(name, "edge") ? kEdge : kNone;
        break;
      case 't':
        which = Named(name, "target") ? kTarget : kNone;
        break;
      case 'i':
        which = own && Named(name, "id") ? kCellId : kNone;
        break;
      default:
        break;
    }
    if (which != kNone && given[which] == nullptr) given[which] = attribute.value();
  }
  const auto text = [](const char* value) { return value != nullptr ? value : ""; };
  cell.id = text(own ? given[kCellId] : wrapped[kId]);
  cell.label = text(own ? given[kValue] : wrapped[kLabel]);
  cell.link = text(wrapped[kLink]);
  cell.tooltip = text(wrapped[kTooltip]);
  cell.placeholders = Named(text(wrapped[kPlaceholders]), "1");
  cell.parentId = text(given[kParent]);
  cell.style = text(given[kStyle]);
  cell.source = text(given[kSource]);
  cell.target = text(given[kTarget]);
  cell.vertex = Named(text(given[kVertex]), "1");
  cell.edge = Named(text(given[kEdge]), "1");
  cell.hidden = Named(text(given[kVisible]), "0");
  return cell;
}

// Finds every cell's parent, and checks that following parents ends at a
// cell without one (the page's root).
void PageReader::LinkParents(const std::string& page) {
  for (Cell& cell : cells_) {
    if (cell.parentId.empty()) continue;
    const std::uint32_t found = byId_.Find(cell.parentId);
    if (found == IdTable::kNone) {
      CellError(page, cell.id,
                "its parent " + Quoted(cell.parentId) + " is not a cell of the page");
    }
    cell.parent = found;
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
void PageReader::WalkPage(const std::string& pageName, bool plainPage) {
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
      const std::optional<ShapeIndex> shape = NodeOf(child, pageName, plainPage);
      if (!shape) {
        enter(child, owner);
        continue;
      }
      ++part_.page.nodeCount;
      if (!drawn_.empty() && (drawn_[child] == Drawn::Rack || drawn_[child] == Drawn::RackUnit)) {
        rackShapes_[child] = *shape;
      }
      std::vector<ShapeIndex>& into =
          owner == kPageOwner ? part_.page.shapes : part_.shapes[owner].children;
      // Room at once for the nodes that the cells left here may give (a few
      // dozen at the most: past that, the list grows as it always does).
      constexpr std::uint32_t kMostAtOnce = 64;
      if (into.empty())
        into.reserve(std::min(childStart_[frame.cell + 1] - frame.next + 1, kMostAtOnce));
      into.push_back(*shape);
      enter(child, *shape);
    }
  }
}

// The shape that the vertex makes, if it is a node.
std::optional<ShapeIndex> PageReader::NodeOf(std::uint32_t index, const std::string& page,
                                             bool plainPage) {
  const Cell& cell = cells_[index];
  const std::string_view style = cell.style;
  DrawingPage& counts = part_.page;
  const bool labelled = Labelled(cell);

  // Texts are checked as the file gives them, before anything copies them.
  const auto check = [&](std::string_view text, std::string_view what) {
    CheckText(page, cell.id, text, what);
  };
  // A field's value, named only where it is not short ASCII.
  const auto checkField = [&](std::string_view value, ReportField field) {
    if (!ShortAscii(value)) CheckLongText(page, cell.id, value, FieldNameOf(field));
  };
  DrawingShape shape;
  if (cell.fields != 0) {
    shape.fields.reserve(cell.fields);
    for (std::uint32_t f = cell.firstField; f < cell.firstField + cell.fields; ++f) {
      const CellField& field = cellFields_[f];
      const std::string_view value = field.value;
      checkField(value, field.field);
      // Made in place: the value copied once.
      ShapeField& made = shape.fields.emplace_back();
      made.field = field.field;
      made.value.assign(value);
    }
  }
  const bool data = !shape.fields.empty();
  const std::size_t fieldsOfTheFile = shape.fields.size();  // checked above
  // A shape with data is a node whatever its style: no need to classify it.
  Classified classified;
  if (!data || options_.explain || !StyleValue(style, "shape").value_or("").empty()) {
    classified = Classify(style, cell, plainPage, labelled);
  }
  if (!data && !drawn_.empty() && drawn_[index] != Drawn::None) ApplyDrawn(index, classified);
  const bool counted = data || classified.decision.kind == ShapeKind::Equipment;
  const bool noted = options_.explain && !StyleHasToken(style, "edgeLabel");
  if (noted) {
    Note(cell, classified, counted,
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
    const std::string_view tooltip = cell.tooltip;
    check(tooltip, "tooltip");
    shape.name = LabelText(tooltip, false);
  }
  // A photo, an icon that shows a type only, or a cabinet often has its
  // name (title) written beside it; a picture from a library names itself.
  if (shape.name.empty() && !data &&
      ((classified.picture && classified.fallbackName.empty()) || classified.iconFrame ||
       classified.cabinet)) {
    shape.name = NearbyText(index, page);
    // A photo laid on a labelled box (or put inside it) shows what the box
    // names.
    if (shape.name.empty() && classified.picture) shape.name = BoxUnderName(index, page);
  }
  if (shape.name.empty() && !data) {
    shape.name = LayerName(index, page);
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
  // The fields taken from a stencil or a picture's file name.
  for (std::size_t i = fieldsOfTheFile; i < shape.fields.size(); ++i) {
    checkField(shape.fields[i].value, shape.fields[i].field);
  }
  if (cell.wrapper) {
    const std::string_view link = cell.link;
    if (link.starts_with(kPageLinkPrefix)) {
      shape.link = PageLink{std::string(link.substr(kPageLinkPrefix.size())), std::string(cell.id)};
    }
  }
  if (part_.shapes.size() >= std::numeric_limits<ShapeIndex>::max() - 1) {
    CellError(page, cell.id, "the drawing has too many shapes for one project");
  }
  part_.shapes.push_back(std::move(shape));
  const auto made = static_cast<ShapeIndex>(part_.shapes.size() - 1);
  if (noted) part_.notes.back().shape = made;
  return made;
}

void PageReader::Note(const Cell& cell, const Classified& classified, bool counted,
                      const std::string& rule, bool html) {
  ShapeNote note;
  note.id = std::string(cell.id);
  // Any shape's label is noted, not only a node's, which is checked: one
  // past the limit is not copied.
  const std::string_view label = NameHint(cell);
  note.label =
      label.size() > kMaxTextBytes ? "(a label longer than 1 MiB)" : LabelText(label, html);
  note.family = classified.decision.family;
  note.kind = std::string(KindName(classified.decision.kind));
  note.counted = counted;
  note.rule = rule;
  part_.notes.push_back(std::move(note));
}

void PageReader::AddMissing(DrawingShape& shape, ReportField wanted, const std::string& value) {
  const bool has = std::ranges::any_of(
      shape.fields, [&](const ShapeField& field) { return field.field == wanted; });
  if (!has && !value.empty()) shape.fields.push_back({wanted, value});
}

}  // namespace crg::import::drawio
