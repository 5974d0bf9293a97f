// How the nodes of a diagrams.net page are named (the PageReader of
// drawio_page.h): from the label, its placeholders filled from the data of the
// cell and its ancestors, from a text beside the shape, from its layer, and the
// maker and model that a rack stencil gives.
#include <algorithm>

#include "import/drawing/label_text.h"
#include "import/drawio/drawio_page.h"

namespace crg::import::drawio {

// The name of the layer that the cell lies on, where the drawing names it.
std::string PageReader::LayerName(std::uint32_t index, const std::string& page) const {
  std::uint32_t at = index;
  while (cells_[at].parent != Cell::kNoCell && cells_[cells_[at].parent].parent != Cell::kNoCell) {
    at = cells_[at].parent;
  }
  if (at == index || cells_[at].parent == Cell::kNoCell) return "";
  return CheckedLabelText(at, false, page);
}

// The label of another cell, taken as a node's name: checked as the file
// gives it, before it is copied, as the node's own label is.
std::string PageReader::CheckedLabelText(std::uint32_t index, bool html,
                                         const std::string& page) const {
  const std::string_view label = NameHint(cells_[index]);
  CheckText(page, cells_[index].id, label, "label");
  return LabelText(label, html);
}

// Whether a line among the parent's children passes through the box: the
// box then labels the line. Lines are known by their points.
bool PageReader::OnALine(std::uint32_t, const Box& box, std::uint32_t first,
                         std::uint32_t last) const {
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
bool PageReader::SegmentMeetsBox(std::pair<double, double> a, std::pair<double, double> b,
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

std::optional<PageReader::Box> PageReader::BoxOf(const Cell& cell) {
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
std::string PageReader::NearbyText(std::uint32_t index, const std::string& page) const {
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
    if (!StyleHasToken(other.style, "text") || !Labelled(other)) continue;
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
  return CheckedLabelText(found, StyleValue(cells_[found].style, "html") == "1", page);
}

// A rack stencil's maker and model, where the data gives none.
void PageReader::AddRackFields(DrawingShape& shape, std::string_view makerAndModel) {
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
std::string PageReader::NameOf(std::uint32_t index, bool html, const std::string& page) const {
  const Cell& cell = cells_[index];
  std::string text = CheckedLabelText(index, html, page);
  if (!cell.placeholders) {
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
                    std::to_string(kMaxTextBytes >> 20) + " MiB (at %" + std::string(name) + "%)");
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

std::optional<std::string_view> PageReader::PlaceholderValue(std::uint32_t index,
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
void PageReader::EnterData(std::uint32_t cell) {
  if (!fillsPlaceholders_ || !cells_[cell].wrapper) return;
  // Last first, so that of one name given twice the first counts.
  const pugi::xml_node wrapper = cells_[cell].wrapper;
  for (pugi::xml_attribute attribute = wrapper.last_attribute(); attribute;
       attribute = attribute.previous_attribute()) {
    pathData_[attribute.name()].push_back(attribute.value());
  }
}

void PageReader::LeaveData(std::uint32_t cell) {
  if (!fillsPlaceholders_ || !cells_[cell].wrapper) return;
  for (const pugi::xml_attribute attribute : cells_[cell].wrapper.attributes()) {
    pathData_[attribute.name()].pop_back();
  }
}

}  // namespace crg::import::drawio
