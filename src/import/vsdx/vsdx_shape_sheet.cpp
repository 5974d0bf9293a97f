#include "import/vsdx/vsdx_shape_sheet.h"

#include <array>
#include <cstddef>

#include "import/vsdx/zip_package.h"

namespace crg::import::vsdx {

namespace {

// The first element of a local name from `node` on, itself included. Each
// step is a call into the library, so as few as the walk needs.
pugi::xml_node ElementFrom(pugi::xml_node node, std::string_view name) {
  for (; !node.empty(); node = node.next_sibling()) {
    if (node.type() == pugi::node_element && LocalNameIs(node.name(), name)) return node;
  }
  return {};
}

// The values of the first attribute of each of `names` (local names), in one
// pass over the node's attributes that ends once each is found; nullptr for
// a name the node has not. Only the first attribute of a name counts, as with
// Attribute.
template <std::size_t N>
std::array<const char*, N> FirstAttributes(const pugi::xml_node& node,
                                           const std::array<std::string_view, N>& names) {
  std::array<const char*, N> values{};
  std::size_t left = N;
  for (pugi::xml_attribute attribute = node.first_attribute(); left != 0 && !attribute.empty();
       attribute = attribute.next_attribute()) {
    // The local name found once, in one pass over the attribute's name, and
    // then compared with each name by its length first.
    const char* const qualified = attribute.name();
    const char* local = qualified;
    const char* end = qualified;
    for (; *end != '\0'; ++end) {
      if (*end == ':' && local == qualified) local = end + 1;
    }
    const std::string_view localName(local, static_cast<std::size_t>(end - local));
    for (std::size_t i = 0; i < N; ++i) {
      if (values[i] == nullptr && localName == names[i]) {
        values[i] = attribute.value();
        --left;
        break;
      }
    }
  }
  return values;
}

// A cell's value, given its first V and first F: nothing where it is unset.
std::optional<std::string_view> UnlessUnset(std::string_view value, std::string_view formula) {
  if (value.empty()) return std::nullopt;
  if (value == "0" && formula == "No Formula") return std::nullopt;
  return value;
}

// The names of the DataRows, in their order.
constexpr std::array<std::string_view, kDataRowCount> kDataRowNames = {
    "Manufacturer", "Vendor",   "Model",      "ProductNumber",
    "PartNumber",   "Quantity", "ShapeClass", "ShapeType"};

// Whether `text` is `letters` (ASCII letters only) without regard to case, as
// SameLetters finds it: for a letter, setting the case bit of a character
// gives the lower-case letter only for that letter in either case.
bool IsWordOfLetters(std::string_view text, std::string_view letters) {
  if (text.size() != letters.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((text[i] | 0x20) != (letters[i] | 0x20)) return false;
  }
  return true;
}

// The DataRow that a row's name names, without regard to case; nothing for
// any other name.
std::optional<DataRow> DataRowNamed(std::string_view name) {
  for (std::size_t i = 0; i < kDataRowCount; ++i) {
    if (IsWordOfLetters(name, kDataRowNames[i])) return static_cast<DataRow>(i);
  }
  return std::nullopt;
}

std::string_view OrEmpty(const char* value) {
  return value == nullptr ? std::string_view() : value;
}

}  // namespace

pugi::xml_node FirstChildNamed(const pugi::xml_node& node, std::string_view name) {
  return ElementFrom(node.first_child(), name);
}

pugi::xml_node NextSiblingNamed(const pugi::xml_node& node, std::string_view name) {
  return ElementFrom(node.next_sibling(), name);
}

std::string_view Attribute(const pugi::xml_node& node, std::string_view name) {
  return AttributeNamed(node, name).value();
}

void NameAndDeleted(const pugi::xml_node& node, std::string_view& name, bool& deleted) {
  const auto [n, del] = FirstAttributes<2>(node, {"N", "Del"});
  name = OrEmpty(n);
  deleted = OrEmpty(del) == "1";
}

ShapeAttributes ShapeAttributes::Of(const pugi::xml_node& shape) {
  const auto [id, master, masterShape, del] =
      FirstAttributes<4>(shape, {"ID", "Master", "MasterShape", "Del"});
  ShapeAttributes out;
  out.id = OrEmpty(id);
  out.master = OrEmpty(master);
  out.masterShape = OrEmpty(masterShape);
  out.deleted = OrEmpty(del) == "1";
  return out;
}

// A cell's value; nothing where it is unset. One pass over the cell's
// attributes, the first V and the first F counting, as Attribute finds them;
// F is looked for only where V is "0".
std::optional<std::string_view> CellValue(const pugi::xml_node& cell) {
  std::string_view value;
  std::string_view formula;
  bool valueSeen = false;
  bool formulaSeen = false;
  for (pugi::xml_attribute attribute = cell.first_attribute(); !attribute.empty();
       attribute = attribute.next_attribute()) {
    const char* local = attribute.name();
    if (!valueSeen && LocalNameIs(local, "V")) {
      valueSeen = true;
      value = attribute.value();
      if (value != "0" || formulaSeen) break;
    } else if (!formulaSeen && LocalNameIs(local, "F")) {
      formulaSeen = true;
      formula = attribute.value();
      if (valueSeen) break;
    }
  }
  return UnlessUnset(value, formula);
}

pugi::xml_node SectionOf(const pugi::xml_node& shape, std::string_view name) {
  for (pugi::xml_node section = FirstChildNamed(shape, "Section"); section;
       section = NextSiblingNamed(section, "Section")) {
    if (Attribute(section, "N") == name) return section;
  }
  return {};
}

pugi::xml_node CellNamed(const pugi::xml_node& parent, std::string_view name) {
  for (pugi::xml_node cell = FirstChildNamed(parent, "Cell"); cell;
       cell = NextSiblingNamed(cell, "Cell")) {
    if (Attribute(cell, "N") == name) return cell;
  }
  return {};
}

DataRows DataRows::Of(const pugi::xml_node& section) {
  DataRows found;
  std::size_t left = kDataRowCount;
  for (pugi::xml_node each = FirstChildNamed(section, "Row"); each && left != 0;
       each = NextSiblingNamed(each, "Row")) {
    std::string_view name;
    bool deleted = false;
    NameAndDeleted(each, name, deleted);
    const std::optional<DataRow> which = DataRowNamed(name);
    if (!which) continue;
    Row& row = found.rows[static_cast<std::size_t>(*which)];
    if (row.present) continue;  // the first row of a name counts
    --left;
    row.present = true;
    row.deleted = deleted;
    // The first Cell named Value, its name and value read in one pass over
    // each cell's attributes.
    for (pugi::xml_node cell = FirstChildNamed(each, "Cell"); cell;
         cell = NextSiblingNamed(cell, "Cell")) {
      const auto [n, v, f] = FirstAttributes<3>(cell, {"N", "V", "F"});
      if (OrEmpty(n) != "Value") continue;
      row.valueCell = true;
      if (UnlessUnset(OrEmpty(v), OrEmpty(f))) row.value = v;
      break;
    }
  }
  return found;
}

SheetIndex SheetIndex::Of(const pugi::xml_node& shape) {
  SheetIndex index;
  for (pugi::xml_node child = shape.first_child(); !child.empty(); child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const char* name = child.name();
    if (LocalNameIs(name, "Cell")) {
      if (index.beginX && index.objType) continue;
      const std::string_view n = Attribute(child, "N");
      if (n == "BeginX" && !index.beginX) index.beginX = child;
      if (n == "ObjType" && !index.objType) index.objType = child;
    } else if (LocalNameIs(name, "Section")) {
      if (index.property && index.hyperlink) continue;
      const std::string_view n = Attribute(child, "N");
      if (n == "Property" && !index.property) index.property = child;
      if (n == "Hyperlink" && !index.hyperlink) index.hyperlink = child;
    } else if (LocalNameIs(name, "Text")) {
      if (!index.text) index.text = child;
    } else if (LocalNameIs(name, "Shapes")) {
      if (!index.shapes) index.shapes = child;
    }
  }
  return index;
}

pugi::xml_node SheetIndex::SectionNamed(std::string_view name, bool& found) const {
  found = name == "Property" || name == "Hyperlink";
  return name == "Property" ? property : name == "Hyperlink" ? hyperlink : pugi::xml_node();
}

pugi::xml_node SheetIndex::CellNamed(std::string_view name, bool& found) const {
  found = name == "BeginX" || name == "ObjType";
  return name == "BeginX" ? beginX : name == "ObjType" ? objType : pugi::xml_node();
}

}  // namespace crg::import::vsdx
