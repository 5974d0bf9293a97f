#include "import/vsdx/vsdx_shape_sheet.h"

#include <array>
#include <cstddef>

#include "import/vsdx/zip_package.h"

namespace crg::import::vsdx {

namespace {

// Every walk below asks the library as little as it can, since each question
// is a call into it and a page asks millions: a node's name tells an element
// from text and from the end of a list (see kXmlParseOptions), and an
// attribute's name, never empty, tells an attribute from the end of its list.

// Whether the C string `text` is `letters` (ASCII letters only) without
// regard to case, as SameLetters finds it: for a letter, setting the case
// bit of a character gives the lower-case letter only for that letter in
// either case.
inline bool IsWordOfLetters(const char* text, std::string_view letters) {
  for (const char c : letters) {
    if ((*text | 0x20) != (c | 0x20)) return false;  // '\0' matches no letter
    ++text;
  }
  return *text == '\0';
}

// The first element of a local name from `node` on, itself included.
pugi::xml_node ElementFrom(pugi::xml_node node, std::string_view name) {
  for (;; node = node.next_sibling()) {
    const char* const qualified = node.name();
    if (*qualified == '\0') {
      if (node.empty()) return {};
      continue;  // text
    }
    if (LocalNameIs(qualified, name)) return node;
  }
}

// Whether a cell whose first V and first F are these (nullptr for none) is
// set: it is unset where its value is empty, or "0" with no formula.
bool IsSet(const char* value, const char* formula) {
  if (value == nullptr || *value == '\0') return false;
  return !(CStringIs(value, "0") && formula != nullptr && CStringIs(formula, "No Formula"));
}

// What a cell holds: whether its first N is `name` (true where no name is
// asked), and its first V and its first F (nullptr for none). One pass over
// its attributes, which ends once that is decided: at an N of another name,
// or once the value is known set or unset (F matters only where V is "0").
struct CellRead {
  bool named = false;
  const char* value = nullptr;
  const char* formula = nullptr;
};

CellRead ReadCell(const pugi::xml_node& cell, std::string_view name = {}) {
  CellRead read;
  read.named = name.empty();
  bool nameSeen = name.empty();
  for (pugi::xml_attribute attribute = cell.first_attribute();;
       attribute = attribute.next_attribute()) {
    const char* const qualified = attribute.name();
    if (*qualified == '\0') break;
    const std::string_view local = LocalNameOf(qualified);
    if (local.size() != 1) continue;
    if (local[0] == 'N' && !nameSeen) {
      nameSeen = true;
      read.named = CStringIs(attribute.value(), name);
      if (!read.named) break;
    } else if (local[0] == 'V' && read.value == nullptr) {
      read.value = attribute.value();
    } else if (local[0] == 'F' && read.formula == nullptr) {
      read.formula = attribute.value();
    }
    if (read.named && read.value != nullptr &&
        (read.formula != nullptr || !CStringIs(read.value, "0"))) {
      break;
    }
  }
  return read;
}

// The DataRow that a row's name names, without regard to case; nothing for
// any other name. Told apart by the first letters, then compared whole.
std::optional<DataRow> DataRowNamed(const char* name) {
  const auto named = [&](std::string_view letters, DataRow row) -> std::optional<DataRow> {
    if (IsWordOfLetters(name, letters)) return row;
    return std::nullopt;
  };
  // Each test ends at the name's end, as '\0' is no letter.
  const auto letter = [&](std::size_t at) { return name[at] | 0x20; };
  switch (letter(0)) {
    case 'm':
      if (letter(1) == 'a') return named("Manufacturer", DataRow::Manufacturer);
      return named("Model", DataRow::Model);
    case 'v':
      return named("Vendor", DataRow::Vendor);
    case 'p':
      if (letter(1) == 'r') return named("ProductNumber", DataRow::ProductNumber);
      return named("PartNumber", DataRow::PartNumber);
    case 'q':
      return named("Quantity", DataRow::Quantity);
    case 's':
      if (letter(1) != 'h' || letter(2) != 'a' || letter(3) != 'p' || letter(4) != 'e') {
        return std::nullopt;
      }
      if (letter(5) == 'c') return named("ShapeClass", DataRow::ShapeClass);
      return named("ShapeType", DataRow::ShapeType);
    default:
      return std::nullopt;
  }
}

std::string_view OrEmpty(const char* value) {
  return value == nullptr ? std::string_view() : value;
}

// The value of a node's first N (as Attribute(node, "N") finds it), nullptr
// where it has none: read in place, with no length taken of it.
const char* FirstN(const pugi::xml_node& node) {
  for (pugi::xml_attribute attribute = node.first_attribute();;
       attribute = attribute.next_attribute()) {
    const char* const qualified = attribute.name();
    if (*qualified == '\0') return nullptr;
    if (LocalNameOf(qualified) == "N") return attribute.value();
  }
}

// The name of a row (its first N; nullptr for none), and whether it is
// deleted (its first Del is "1"), in one pass over its attributes.
void NameAndDeleted(const pugi::xml_node& node, const char*& name, bool& deleted) {
  name = nullptr;
  const char* del = nullptr;
  for (pugi::xml_attribute attribute = node.first_attribute();;
       attribute = attribute.next_attribute()) {
    const char* const qualified = attribute.name();
    if (*qualified == '\0') break;
    const std::string_view local = LocalNameOf(qualified);
    if (local == "N") {
      if (name == nullptr) name = attribute.value();
    } else if (local == "Del") {
      if (del == nullptr) del = attribute.value();
    } else {
      continue;
    }
    if (name != nullptr && del != nullptr) break;
  }
  deleted = del != nullptr && CStringIs(del, "1");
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

namespace {

// Which of a shape's ID, Master, MasterShape and Del (0 to 3) the local name
// `local` is; 4 for any other.
std::size_t ShapeAttributeOf(const char* local) {
  switch (local[0]) {
    case 'I':
      return CStringIs(local + 1, "D") ? 0 : 4;
    case 'M':
      if (!(local[1] == 'a' && local[2] == 's' && local[3] == 't' && local[4] == 'e' &&
            local[5] == 'r')) {
        return 4;
      }
      if (local[6] == '\0') return 1;
      return CStringIs(local + 6, "Shape") ? 2 : 4;
    case 'D':
      return CStringIs(local + 1, "el") ? 3 : 4;
    default:
      return 4;
  }
}

}  // namespace

ShapeAttributes ShapeAttributes::Of(const pugi::xml_node& shape) {
  // One pass over the attributes that ends once each is found; only the first
  // attribute of a name counts, as with Attribute. Most names have no prefix, so the whole name is
  // told apart first; only a name that is none of them is looked at for a prefix (none of them
  // holds ':').
  std::array<const char*, 4> values{};
  std::size_t left = values.size();
  for (pugi::xml_attribute attribute = shape.first_attribute(); left != 0;
       attribute = attribute.next_attribute()) {
    const char* const qualified = attribute.name();
    if (*qualified == '\0') break;
    std::size_t which = ShapeAttributeOf(qualified);
    if (which == values.size()) {
      const std::string_view local = LocalNameOf(qualified);
      if (local.data() == qualified) continue;  // no prefix to look past
      which = ShapeAttributeOf(local.data());   // what follows the prefix, to its end
      if (which == values.size()) continue;
    }
    if (values[which] != nullptr) continue;
    values[which] = attribute.value();
    --left;
  }
  const auto [id, master, masterShape, del] = values;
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
  const CellRead read = ReadCell(cell);
  if (!IsSet(read.value, read.formula)) return std::nullopt;
  return read.value;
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
  for (pugi::xml_node each = section.first_child(); left != 0; each = each.next_sibling()) {
    const char* const element = each.name();
    if (*element == '\0') {
      if (each.empty()) break;
      continue;  // text
    }
    if (!LocalNameIs(element, "Row")) continue;
    const char* name = nullptr;
    bool deleted = false;
    NameAndDeleted(each, name, deleted);
    if (name == nullptr) continue;
    const std::optional<DataRow> which = DataRowNamed(name);
    if (!which) continue;
    Row& row = found.rows[static_cast<std::size_t>(*which)];
    if (row.present) continue;  // the first row of a name counts
    --left;
    row.present = true;
    row.deleted = deleted;
    // The first Cell named Value; of its attributes only as many are read as
    // decide its name and value.
    for (pugi::xml_node cell = each.first_child();; cell = cell.next_sibling()) {
      const char* const cellElement = cell.name();
      if (*cellElement == '\0') {
        if (cell.empty()) break;
        continue;  // text
      }
      if (!LocalNameIs(cellElement, "Cell")) continue;
      const CellRead read = ReadCell(cell, "Value");
      if (!read.named) continue;
      row.valueCell = true;
      if (IsSet(read.value, read.formula)) row.value = read.value;
      break;
    }
  }
  return found;
}

SheetIndex SheetIndex::Of(const pugi::xml_node& shape) {
  SheetIndex index;
  // What is found so far, kept here rather than asked of the nodes.
  bool beginX = false, objType = false, property = false, hyperlink = false, text = false,
       shapes = false;
  const auto take = [](pugi::xml_node& slot, bool& found, const pugi::xml_node& node) {
    if (found) return;
    slot = node;
    found = true;
  };
  for (pugi::xml_node child = shape.first_child();; child = child.next_sibling()) {
    const char* const qualified = child.name();
    if (*qualified == '\0') {
      if (child.empty()) break;
      continue;  // text
    }
    const std::string_view name = LocalNameOf(qualified);
    if (name == "Cell") {
      if (beginX && objType) continue;
      const char* const n = FirstN(child);
      if (n == nullptr) continue;
      if (CStringIs(n, "BeginX")) take(index.beginX, beginX, child);
      if (CStringIs(n, "ObjType")) take(index.objType, objType, child);
    } else if (name == "Section") {
      if (property && hyperlink) continue;
      const char* const n = FirstN(child);
      if (n == nullptr) continue;
      if (CStringIs(n, "Property")) take(index.property, property, child);
      if (CStringIs(n, "Hyperlink")) take(index.hyperlink, hyperlink, child);
    } else if (name == "Text") {
      take(index.text, text, child);
    } else if (name == "Shapes") {
      take(index.shapes, shapes, child);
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
