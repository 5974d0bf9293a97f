// Devices drawn of plain shapes (the PageReader of drawio_page.h). People
// who have no stencil for a device draw it: a labelled box with small port
// symbols on it ("eth0", "enp3s0", "wan"), a group of small rectangles with a
// caption, a rack as a box titled "Rack" with a labelled box per unit. Such a
// shape is a device; its port symbols, and a photo laid over it, are part of
// it. Nothing here runs on a page without port symbols, groups or (on a page
// of plain shapes only) rack boxes.
#include <algorithm>
#include <utility>
#include <vector>

#include "import/drawing/label_text.h"
#include "import/drawio/drawio_page.h"

namespace crg::import::drawio {
namespace {

// Siblings looked through for one shape at the most, as for texts beside a
// shape: beyond that a page is a generated one, not a drawing.
constexpr std::uint32_t kMostSiblings = 4096;
// A port symbol is small beside its device.
constexpr double kLargestPort = 80;
// A device's sketch: small shapes (at most this share of its area) on a body.
constexpr double kDetailShare = 0.1;
// A picture over a device: at least this share of it lies on the device.
constexpr double kPictureOnDevice = 0.25;
// Devices that a picture is laid over are looked for among so many at the
// most (a drawing, not a generated page, has fewer).
constexpr std::size_t kMostDevicesUnderPictures = 1024;
// Rack boxes looked at on one page at the most.
constexpr std::size_t kMostRacks = 256;
// A badge is at most this share of the picture it lies on.
constexpr double kBadgeShare = 0.5;

double Overlap(double a, double aw, double b, double bw) {
  return std::max(0.0, std::min(a + aw, b + bw) - std::max(a, b));
}

}  // namespace

std::optional<PageReader::Box> PageReader::AbsoluteBox(std::uint32_t index) const {
  std::optional<Box> box = BoxOf(cells_[index]);
  if (!box) return box;
  for (std::uint32_t at = cells_[index].parent; at != Cell::kNoCell; at = cells_[at].parent) {
    if (!cells_[at].vertex) break;
    const pugi::xml_node geometry = cells_[at].cell.child("mxGeometry");
    box->x += geometry.attribute("x").as_double();
    box->y += geometry.attribute("y").as_double();
  }
  return box;
}

// A labelled plain shape or group (or a stencil of the drawing's own): not a
// text, a picture, a stencil of the editor's libraries or a port symbol.
bool PageReader::IsPlainBox(std::uint32_t index) const {
  const Cell& cell = cells_[index];
  if (!cell.vertex || cell.hidden || !Labelled(cell)) return false;
  const std::string_view style = cell.style;
  if (StyleHasToken(style, "text") || StyleHasToken(style, "edgeLabel")) return false;
  if (StyleValue(style, "image") || StyleHasToken(style, "image")) return false;
  const std::string_view stencil = StyleValue(style, "shape").value_or("");
  if (stencil.starts_with(kStencilPrefix) || stencil == "cloud" || stencil == "image") return false;
  return drawn_.empty() || drawn_[index] != Drawn::Port;
}

// A shape that a stencil of the editor's libraries or a picture draws.
bool PageReader::IsDrawnByTheLibrary(std::uint32_t index) const {
  const std::string_view style = cells_[index].style;
  return StyleValue(style, "shape").value_or("").starts_with(kStencilPrefix) ||
         StyleValue(style, "image").has_value();
}

// A port symbol: the editor's port stencil, or a small shape labelled with a
// port's name; texts are labels, not symbols.
bool PageReader::IsPortSymbol(std::uint32_t index) const {
  const Cell& cell = cells_[index];
  // A shape with data fields is decided by them.
  if (!cell.vertex || cell.hidden || cell.fields != 0) return false;
  const std::string_view style = cell.style;
  if (cell.parent != Cell::kNoCell && cells_[cell.parent].edge) return false;  // a line's label
  if (style.find("_port") != std::string_view::npos) {
    const std::string_view stencil = StyleValue(style, "shape").value_or("");
    if (stencil.starts_with(kStencilPrefix)) {
      return stencil.ends_with("_port") && StencilFamily(stencil).kind == ShapeKind::Connection;
    }
  }
  // Most shapes are known by their label alone, before their style is read.
  const std::string_view label = NameHint(cell);
  constexpr std::size_t kLongestLabel = 64;
  if (label.empty() || label.size() > kLongestLabel) return false;
  const bool markup = label.find_first_of("<&") != std::string_view::npos;
  if (!(markup ? NamesAPort(LabelText(label, StyleValue(style, "html") == "1"))
               : NamesAPort(label))) {
    return false;
  }
  if (StyleHasToken(style, "text") || IsDrawnByTheLibrary(index)) return false;
  const std::optional<Box> box = BoxOf(cell);
  return box && box->w <= kLargestPort && box->h <= kLargestPort;
}

// The nearest labelled plain shape at or around the cell (a line's end on a
// part of a device drawn as a group), or none where a stencil or picture
// decides first.
std::uint32_t PageReader::LabelledAround(std::uint32_t index) const {
  for (std::uint32_t at = index; at != Cell::kNoCell && cells_[at].vertex; at = cells_[at].parent) {
    if (IsDrawnByTheLibrary(at)) return Cell::kNoCell;
    if (IsPlainBox(at)) return at;
  }
  return Cell::kNoCell;
}

// The device that a port symbol belongs to: past the unlabelled panels that
// hold ports only, the first shape around it that is labelled; else the
// smallest labelled box that the panel lies on; else, in a group drawn as
// one device, its largest labelled box (its title).
std::uint32_t PageReader::DeviceOfPort(std::uint32_t port) {
  std::uint32_t panel = port;
  std::uint32_t at = cells_[port].parent;
  const auto onlyPorts = [&](std::uint32_t cell) {
    for (std::uint32_t i = childStart_[cell]; i < childStart_[cell + 1]; ++i) {
      const Cell& child = cells_[children_[i]];
      if (child.vertex && drawn_[children_[i]] != Drawn::Port) return false;
    }
    return true;
  };
  while (at != Cell::kNoCell && cells_[at].vertex && !Labelled(cells_[at]) && onlyPorts(at)) {
    panel = at;
    at = cells_[at].parent;
  }
  if (at == Cell::kNoCell) return Cell::kNoCell;
  // The ports of one panel share its device.
  if (const auto known = portDevice_.find(panel); known != portDevice_.end()) {
    return known->second;
  }
  std::uint32_t device = Cell::kNoCell;
  const std::optional<Box> panelBox = AbsoluteBox(panel);
  for (std::uint32_t around = at; around != Cell::kNoCell && device == Cell::kNoCell;
       around = cells_[around].parent) {
    if (cells_[around].vertex && IsPlainBox(around)) {
      device = around;
      break;
    }
    // Ports on a stencil or a picture belong to that device.
    if (cells_[around].vertex && IsDrawnByTheLibrary(around)) break;
    const std::uint32_t first = childStart_[around];
    const std::uint32_t last = childStart_[around + 1];
    if (!panelBox || last - first > kMostSiblings) break;
    double smallest = 0;
    std::uint32_t under = Cell::kNoCell;  // the smallest shape the panel lies on
    for (std::uint32_t i = first; i < last; ++i) {
      const std::uint32_t other = children_[i];
      if (other == panel || !cells_[other].vertex || cells_[other].hidden ||
          drawn_[other] == Drawn::Port) {
        continue;
      }
      const bool plain = IsPlainBox(other);
      if (!plain && !IsDrawnByTheLibrary(other)) continue;
      const std::optional<Box> box = AbsoluteBox(other);
      if (!box || Overlap(box->x, box->w, panelBox->x, panelBox->w) <= 0 ||
          Overlap(box->y, box->h, panelBox->y, panelBox->h) <= 0) {
        continue;
      }
      if (under == Cell::kNoCell || box->w * box->h < smallest) {
        under = other;
        smallest = box->w * box->h;
      }
    }
    if (under != Cell::kNoCell) {
      if (IsPlainBox(under)) device = under;
      break;
    }
    // A layer holds every device of its page: only what the panel lies on.
    if (!cells_[around].vertex) break;
    std::vector<std::uint32_t> inside(children_.begin() + first, children_.begin() + last);
    double largest = 0;
    for (std::size_t seen = 0; seen < inside.size() && seen < kMostSiblings; ++seen) {
      const std::uint32_t cell = inside[seen];
      if (cell == panel) continue;
      if (IsPlainBox(cell)) {
        const std::optional<Box> box = BoxOf(cells_[cell]);
        if (box && box->w * box->h > largest) {
          largest = box->w * box->h;
          device = cell;
        }
      }
      inside.insert(inside.end(), children_.begin() + childStart_[cell],
                    children_.begin() + childStart_[cell + 1]);
    }
  }
  portDevice_.emplace(panel, device);
  return device;
}

void PageReader::FindDrawnDevices(bool plainPage) {
  std::vector<Drawn>().swap(drawn_);
  std::vector<std::uint32_t>().swap(drawnBy_);
  decltype(portDevice_)().swap(portDevice_);
  decltype(rackShapes_)().swap(rackShapes_);
  // Cheap first: does the page hold a port symbol or a group of shapes?
  std::vector<std::uint32_t> ports;
  bool groups = false;
  for (std::uint32_t c = 0; c < cells_.size(); ++c) {
    if (!cells_[c].vertex) continue;
    groups = groups || childStart_[c + 1] - childStart_[c] >= 2;
    if (IsPortSymbol(c)) ports.push_back(c);
  }
  if (ports.empty() && !groups && !plainPage) return;
  drawn_.assign(cells_.size(), Drawn::None);
  drawnBy_.assign(cells_.size(), Cell::kNoCell);
  const auto mark = [&](std::uint32_t cell, Drawn what, std::uint32_t by) {
    if (cell == Cell::kNoCell || drawn_[cell] != Drawn::None) return;
    drawn_[cell] = what;
    drawnBy_[cell] = by;
  };
  for (const std::uint32_t c : ports) drawn_[c] = Drawn::Port;
  std::vector<std::uint32_t> devices;
  for (const std::uint32_t c : ports) {
    const std::uint32_t device = DeviceOfPort(c);
    drawnBy_[c] = device;
    if (device != Cell::kNoCell && drawn_[device] == Drawn::None) {
      mark(device, Drawn::BoxWithPorts, c);
      devices.push_back(device);
    }
  }
  // The labelled shape at the far end of a line from a port is a device too.
  for (const Cell& line : cells_) {
    if (!line.edge || ports.empty()) continue;
    const auto end = [&](const char* id) {
      const std::uint32_t found = byId_.Find(id);
      return found == IdTable::kNone ? Cell::kNoCell : found;
    };
    const std::uint32_t source = end(line.source);
    const std::uint32_t target = end(line.target);
    for (const auto& [from, to] : {std::pair{source, target}, std::pair{target, source}}) {
      if (from == Cell::kNoCell || to == Cell::kNoCell || drawn_[from] != Drawn::Port ||
          drawn_[to] == Drawn::Port) {
        continue;
      }
      const std::uint32_t device = LabelledAround(to);
      if (device != Cell::kNoCell && drawn_[device] == Drawn::None) {
        mark(device, Drawn::LinkedFromPort, from);
        devices.push_back(device);
      }
    }
  }
  // Groups: a device's sketch, and a badge on a picture.
  std::vector<std::uint32_t> parts;
  for (std::uint32_t g = 0; g < cells_.size() && groups; ++g) {
    const std::uint32_t first = childStart_[g];
    const std::uint32_t last = childStart_[g + 1];
    if (!cells_[g].vertex || last - first < 2) continue;
    parts.clear();
    for (std::uint32_t i = first; i < last; ++i) {
      if (cells_[children_[i]].vertex && !cells_[children_[i]].hidden) {
        parts.push_back(children_[i]);
      }
    }
    if (parts.size() == 2) {
      for (const auto& [icon, picture] :
           {std::pair{parts[0], parts[1]}, std::pair{parts[1], parts[0]}}) {
        const std::string_view iconStyle = cells_[icon].style;
        const std::string_view pictureStyle = cells_[picture].style;
        if (Labelled(cells_[icon]) || !Labelled(cells_[picture]) ||
            !StyleValue(iconStyle, "shape").value_or("").starts_with(kStencilPrefix) ||
            !StyleValue(pictureStyle, "image")) {
          continue;
        }
        const std::optional<Box> a = BoxOf(cells_[icon]);
        const std::optional<Box> b = BoxOf(cells_[picture]);
        if (a && b && Overlap(a->x, a->w, b->x, b->w) > 0 && Overlap(a->y, a->h, b->y, b->h) > 0 &&
            a->w * a->h <= kBadgeShare * b->w * b->h) {
          mark(icon, Drawn::Badge, picture);
        }
      }
    }
    if (parts.size() < 3) continue;
    // A sketch is drawn of single shapes: a group that holds a group (a
    // rack of switches) is none, known before any style is read.
    if (std::ranges::any_of(parts, [&](std::uint32_t part) {
          return drawn_[part] != Drawn::Port && childStart_[part + 1] != childStart_[part];
        })) {
      continue;
    }
    const std::optional<Box> body = BoxOf(cells_[g]);
    if (!body || IsDrawnByTheLibrary(g) || StyleHasToken(cells_[g].style, "text")) continue;
    std::uint32_t caption = Labelled(cells_[g]) ? g : Cell::kNoCell;
    std::size_t captions = caption == Cell::kNoCell ? 0 : 1;
    std::size_t details = 0;
    bool sketch = true;
    for (const std::uint32_t part : parts) {
      if (drawn_[part] == Drawn::Port) continue;
      const std::string_view partStyle = cells_[part].style;
      const std::optional<Box> box = BoxOf(cells_[part]);
      if (childStart_[part + 1] != childStart_[part] || StyleHasToken(partStyle, "text") ||
          IsDrawnByTheLibrary(part) || !box) {
        sketch = false;
        break;
      }
      if (Labelled(cells_[part])) {
        caption = part;
        ++captions;
      }
      if (box->w * box->h <= kDetailShare * body->w * body->h) ++details;
    }
    if (sketch && captions == 1 && details >= 2 && IsPlainBox(caption)) {
      mark(caption, Drawn::DrawnDevice, g);
      devices.push_back(caption);
    }
  }
  if (devices.empty()) return;
  // A picture over a device (a photo of it) or inside one shows that device.
  std::vector<std::uint8_t> isDevice(cells_.size(), 0);
  std::vector<std::pair<std::uint32_t, Box>> boxes;
  for (const std::uint32_t device : devices) {
    isDevice[device] = 1;
    const std::optional<Box> box = AbsoluteBox(device);
    if (box && boxes.size() < kMostDevicesUnderPictures) boxes.emplace_back(device, *box);
  }
  for (std::uint32_t c = 0; c < cells_.size(); ++c) {
    const std::string_view style = cells_[c].style;
    if (!cells_[c].vertex || Labelled(cells_[c]) || !StyleValue(style, "image")) continue;
    std::uint32_t on = Cell::kNoCell;
    for (std::uint32_t at = cells_[c].parent; at != Cell::kNoCell; at = cells_[at].parent) {
      if (isDevice[at]) {
        on = at;
        break;
      }
    }
    const std::optional<Box> own = AbsoluteBox(c);
    for (std::size_t d = 0; on == Cell::kNoCell && own && d < boxes.size(); ++d) {
      const Box& box = boxes[d].second;
      if (Overlap(box.x, box.w, own->x, own->w) * Overlap(box.y, box.h, own->y, own->h) >=
          kPictureOnDevice * own->w * own->h) {
        on = boxes[d].first;
      }
    }
    mark(on == Cell::kNoCell ? Cell::kNoCell : c, Drawn::PictureOfDevice, on);
  }
}

// The label of the labelled plain box that the picture stands in (its
// parent) or lies on (the smallest sibling that it covers for a quarter of
// its area at least), or none.
std::string PageReader::BoxUnderName(std::uint32_t index, const std::string& page) const {
  const std::uint32_t parent = cells_[index].parent;
  if (parent == Cell::kNoCell) return "";
  std::uint32_t found = IsPlainBox(parent) ? parent : Cell::kNoCell;
  const std::optional<Box> own = BoxOf(cells_[index]);
  const std::uint32_t first = childStart_[parent];
  const std::uint32_t last = childStart_[parent + 1];
  if (found == Cell::kNoCell && own && last - first <= kMostSiblings) {
    double smallest = 0;
    for (std::uint32_t i = first; i < last; ++i) {
      const std::uint32_t other = children_[i];
      if (other == index || !IsPlainBox(other)) continue;
      const std::optional<Box> box = BoxOf(cells_[other]);
      if (!box ||
          Overlap(box->x, box->w, own->x, own->w) * Overlap(box->y, box->h, own->y, own->h) <
              kPictureOnDevice * own->w * own->h) {
        continue;
      }
      if (found == Cell::kNoCell || box->w * box->h < smallest) {
        found = other;
        smallest = box->w * box->h;
      }
    }
  }
  if (found == Cell::kNoCell) return "";
  return CheckedLabelText(found, StyleValue(cells_[found].style, "html") == "1", page);
}

// On a page of plain shapes only: a box titled as a rack, with labelled
// boxes standing in it (drawn over it, or inside it), is a rack elevation.
void PageReader::MarkRacks() {
  if (drawn_.empty()) {
    drawn_.assign(cells_.size(), Drawn::None);
    drawnBy_.assign(cells_.size(), Cell::kNoCell);
  }
  std::size_t racks = 0;
  for (std::uint32_t r = 0; r < cells_.size() && racks < kMostRacks; ++r) {
    if (drawn_[r] != Drawn::None || !IsPlainBox(r) || cells_[r].parent == Cell::kNoCell ||
        !NamesARack(LabelText(NameHint(cells_[r]), false))) {
      continue;
    }
    ++racks;
    const std::optional<Box> rack = AbsoluteBox(r);
    const std::uint32_t parent = cells_[r].parent;
    if (!rack || childStart_[parent + 1] - childStart_[parent] > kMostSiblings) continue;
    std::vector<std::uint32_t> units;
    const auto consider = [&](std::uint32_t unit, bool inside) {
      if (unit == r || drawn_[unit] != Drawn::None || !IsPlainBox(unit)) return;
      const std::optional<Box> box = AbsoluteBox(unit);
      if (inside ||
          (box && box->x >= rack->x && box->y >= rack->y && box->x + box->w <= rack->x + rack->w &&
           box->y + box->h <= rack->y + rack->h)) {
        units.push_back(unit);
      }
    };
    for (std::uint32_t i = childStart_[parent]; i < childStart_[parent + 1]; ++i) {
      consider(children_[i], false);
    }
    for (std::uint32_t i = childStart_[r]; i < childStart_[r + 1]; ++i) {
      consider(children_[i], true);
    }
    if (units.size() < 2) continue;
    drawn_[r] = Drawn::Rack;
    for (const std::uint32_t unit : units) {
      drawn_[unit] = Drawn::RackUnit;
      drawnBy_[unit] = r;
    }
  }
}

// A rack's units drawn over it (not inside it) become its components.
void PageReader::NestRackUnits() {
  if (rackShapes_.empty()) return;
  std::vector<ShapeIndex>& top = part_.page.shapes;
  for (std::uint32_t c = 0; c < cells_.size(); ++c) {
    if (drawn_[c] != Drawn::RackUnit) continue;
    const auto unit = rackShapes_.find(c);
    const auto rack = rackShapes_.find(drawnBy_[c]);
    if (unit == rackShapes_.end() || rack == rackShapes_.end()) continue;
    const auto at = std::ranges::find(top, unit->second);
    if (at == top.end()) continue;  // already inside the rack or another node
    top.erase(at);
    part_.shapes[rack->second].children.push_back(unit->second);
  }
}

// What the drawn devices make of a shape that no data field counts.
void PageReader::ApplyDrawn(std::uint32_t index, Classified& classified) const {
  const Drawn what = drawn_[index];
  const std::uint32_t by = drawnBy_[index];
  const auto labelOf = [&](std::uint32_t cell) {
    // In single quotes: the explanation quotes the whole rule in double ones.
    std::string quoted;
    if (cell == Cell::kNoCell) return quoted;
    quoted += '\'';
    quoted += LabelText(NameHint(cells_[cell]), true);
    quoted += '\'';
    return quoted;
  };
  const bool plain = classified.decision.kind == ShapeKind::Unknown && !classified.picture;
  const auto device = [&](const std::string& family, const std::string& rule) {
    if (!plain) return;
    // A box labelled only "LAN" or "mgmt" at a port's line is a network.
    if (NamesAPort(LabelText(NameHint(cells_[index]), true))) {
      classified.decision = {ShapeKind::Connection, "a port's name"};
      classified.rule = "labelled with a port's name only: a network, not a device";
      return;
    }
    const Cell& cell = cells_[index];
    FamilyDecision words =
        PlainLabelFamily(LabelText(NameHint(cell), StyleValue(cell.style, "html") == "1"));
    if (words.kind != ShapeKind::Equipment) {
      classified.decision = std::move(words);
      classified.rule = classified.decision.family;
      return;
    }
    classified.decision = {ShapeKind::Equipment, family};
    classified.rule = rule;
  };
  switch (what) {
    case Drawn::None:
      return;
    case Drawn::Port:
      if (classified.decision.kind == ShapeKind::Equipment) return;
      classified.decision = {ShapeKind::Connection, "port symbol"};
      classified.rule = by == Cell::kNoCell
                            ? "a port symbol on a stencil, a picture or no labelled shape"
                            : "a port symbol of " + labelOf(by);
      return;
    case Drawn::BoxWithPorts:
      device("box with ports", "a box with port symbols (" + labelOf(by) + ")");
      return;
    case Drawn::LinkedFromPort:
      device("joined to a port", "a line from the port " + labelOf(by) + " ends at it");
      return;
    case Drawn::DrawnDevice:
      device("device drawn of plain shapes", "a labelled group of small plain shapes");
      return;
    case Drawn::Rack:
      device("rack drawn as a box", "a box titled as a rack with labelled boxes in it");
      return;
    case Drawn::RackUnit:
      device("rack unit drawn as a box", "a labelled box in the rack " + labelOf(by));
      return;
    case Drawn::PictureOfDevice:
      classified.decision = {ShapeKind::Decoration, "picture of a device"};
      classified.rule = "a picture on the device " + labelOf(by) + ": it shows that device";
      return;
    case Drawn::Badge:
      classified.decision = {ShapeKind::Decoration, "badge"};
      classified.rule = "a small icon on the picture " + labelOf(by) + ", grouped with it";
      return;
  }
}

}  // namespace crg::import::drawio
