// The shape sheet of a Visio shape: its sections, rows and cells, and what a
// shape inherits of them from its master's shape.
#pragma once

#include <array>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "import/drawing/drawing.h"

namespace crg::import::vsdx {

// The first child element, and the next sibling element, of a local name.
pugi::xml_node FirstChildNamed(const pugi::xml_node& node, std::string_view name);
pugi::xml_node NextSiblingNamed(const pugi::xml_node& node, std::string_view name);
// The value of an attribute of a local name; empty where there is none.
std::string_view Attribute(const pugi::xml_node& node, std::string_view name);

// Attribute(node, "N"), and whether Attribute(node, "Del") is "1", read in one
// pass over the node's attributes.
void NameAndDeleted(const pugi::xml_node& node, std::string_view& name, bool& deleted);

// The attributes of a Shape element that the reader asks of every shape, read
// in one pass over them: each the value Attribute(node, name) gives.
struct ShapeAttributes {
  std::string_view id;
  std::string_view master;
  std::string_view masterShape;
  bool deleted = false;  // Del is "1"

  static ShapeAttributes Of(const pugi::xml_node& shape);
};

// A cell's value; nothing where it is unset.
std::optional<std::string_view> CellValue(const pugi::xml_node& cell);
// The section of a shape, the row of a section (names match without regard to
// case) and the cell of a row or a shape of a name; empty where there is none.
pugi::xml_node SectionOf(const pugi::xml_node& shape, std::string_view name);
pugi::xml_node RowNamed(const pugi::xml_node& section, std::string_view name);
pugi::xml_node CellNamed(const pugi::xml_node& parent, std::string_view name);

// What the reader asks of one shape element, found in one walk over its
// children instead of one search of them per question: the first Cell named
// BeginX and ObjType, the first Section named Property and Hyperlink, the first
// Text and Shapes. Each is the very node that FirstChildNamed, CellNamed or
// SectionOf finds for that name (element local names; a cell's or section's
// N as written); empty where there is none. Holds no copy of any text.
struct SheetIndex {
  pugi::xml_node beginX;
  pugi::xml_node objType;
  pugi::xml_node property;
  pugi::xml_node hyperlink;
  pugi::xml_node text;
  pugi::xml_node shapes;

  static SheetIndex Of(const pugi::xml_node& shape);
  // The indexed section of a name; `found` is false for a name not indexed.
  pugi::xml_node SectionNamed(std::string_view name, bool& found) const;
  // The indexed cell of a name; `found` is false for a name not indexed.
  pugi::xml_node CellNamed(std::string_view name, bool& found) const;
};

// A row as listed: its name, whether it deletes the row it inherits, and its
// first Value cell (the cell asked of most rows), read once. Nothing in it is
// made before it is listed (the nodes are held as the library's handles), so
// that a shape's room for rows costs nothing until used.
struct ListedRow {
  std::string_view name;
  pugi::xml_node_struct* row;
  bool deleted;
  pugi::xml_node_struct* value;

  pugi::xml_node Row() const { return pugi::xml_node(row); }
  pugi::xml_node Value() const { return pugi::xml_node(value); }
};

// The rows of a section, in order, into `rows` (room for `most`): how many,
// or most + 1 where the section holds more (then the list is not to be used).
inline std::size_t ListRows(const pugi::xml_node& section, ListedRow* rows, std::size_t most) {
  std::size_t count = 0;
  for (pugi::xml_node each = FirstChildNamed(section, "Row"); each;
       each = NextSiblingNamed(each, "Row")) {
    if (count == most) return most + 1;
    ListedRow& listed = rows[count++];
    listed.row = each.internal_object();
    NameAndDeleted(each, listed.name, listed.deleted);
    listed.value = CellNamed(each, "Value").internal_object();
  }
  return count;
}

// The first of `count` listed rows named `name` (without regard to case), or
// nullptr.
inline const ListedRow* FindListed(const ListedRow* rows, std::size_t count,
                                   std::string_view name) {
  for (std::size_t i = 0; i < count; ++i) {
    // Lengths first: most names asked differ from most rows' in length.
    const std::string_view listed = rows[i].name;
    if (listed.size() == name.size() && SameLetters(listed, name)) return &rows[i];
  }
  return nullptr;
}

// A master's shape as every instance of it reads it: its index, and the rows
// of its Property section listed, made once and then only read, so that
// instances on several threads share it. Only a shape with a Property
// section is worth it; it holds no more rows than the section does.
struct ListedMasterShape {
  static constexpr std::size_t kMostRows = 16;

  pugi::xml_node own;
  SheetIndex index;
  bool listed = false;  // false where the section holds more than kMostRows rows
  std::vector<ListedRow> rows;

  explicit ListedMasterShape(const pugi::xml_node& shape, const SheetIndex& shapeIndex)
      : own(shape), index(shapeIndex) {
    std::array<ListedRow, kMostRows> first;
    const std::size_t count = ListRows(index.property, first.data(), kMostRows);
    listed = count <= kMostRows;
    if (listed) rows.assign(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(count));
  }
};

// A shape on a page together with the master's shape it inherits from, if any.
struct InheritingShape {
  using ListedRow = vsdx::ListedRow;

  // Made by a constructor rather than as an aggregate, so that the room for
  // rows is left as it is until rows are listed into it.
  explicit InheritingShape(pugi::xml_node ownShape, pugi::xml_node masterShape = {})
      : own(ownShape), master(masterShape) {}

  pugi::xml_node own;
  pugi::xml_node master;  // empty where the shape inherits from no master
  // The master's shape indexed and its Property rows listed once for every
  // instance, or nothing: then the instance indexes and lists it itself.
  const ListedMasterShape* masterListed = nullptr;

  // The value of cell `cell` in row `row` of section `section`, the shape's own
  // where it writes the cell (or deletes the row), else the master's.
  std::optional<std::string_view> RowCell(std::string_view section, std::string_view row,
                                          std::string_view cell) const {
    for (const int which : {0, 1}) {
      if (!(which == 0 ? own : master)) continue;
      bool listed = false;
      const ListedRow* found = Listed(which, section, row, listed);
      if (!listed) {
        const pugi::xml_node each = Row(which, section, row);
        if (!each) continue;
        if (Attribute(each, "Del") == "1") return std::nullopt;
        if (const pugi::xml_node value = CellNamed(each, cell)) return CellValue(value);
        continue;
      }
      if (found == nullptr) continue;
      if (found->deleted) return std::nullopt;
      if (const pugi::xml_node value =
              cell == "Value" ? found->Value() : CellNamed(found->Row(), cell))
        return CellValue(value);
    }
    return std::nullopt;
  }

  // A row of the shape's own and the master's row of the same name; either may
  // be missing.
  struct InheritingRow {
    pugi::xml_node own;
    pugi::xml_node master;
  };

  static std::optional<std::string_view> CellOfRow(const InheritingRow& row,
                                                   std::string_view cell) {
    for (const pugi::xml_node& shapeRow : {row.own, row.master}) {
      if (!shapeRow) continue;
      if (Attribute(shapeRow, "Del") == "1") return std::nullopt;
      if (const pugi::xml_node value = CellNamed(shapeRow, cell)) return CellValue(value);
    }
    return std::nullopt;
  }

  // Whether the shape, or the master's shape, has a shape data row of this
  // name that it does not delete, whatever its value.
  bool HasRow(std::string_view section, std::string_view row, bool masterOnly = false) const {
    for (const int which : {0, 1}) {
      if (!(which == 0 ? own : master) || (masterOnly && which == 0)) continue;
      const pugi::xml_node found = Row(which, section, row);
      if (!found) continue;
      return Attribute(found, "Del") != "1";
    }
    return false;
  }

  // A cell of the shape sheet itself, the shape's own or else the master's.
  std::optional<std::string_view> OwnCell(std::string_view name) const {
    for (const int which : {0, 1}) {
      if (!(which == 0 ? own : master)) continue;
      if (const pugi::xml_node cell = Cell(which, name)) return CellValue(cell);
    }
    return std::nullopt;
  }

  bool HasCell(std::string_view name) const {
    return (own && Cell(0, name)) || (master && Cell(1, name));
  }

  pugi::xml_node Text() const {
    const pugi::xml_node text = Index(0).text;
    return text || !master ? text : Index(1).text;
  }

  // The first Shapes element of the shape's own.
  pugi::xml_node OwnShapes() const { return Index(0).shapes; }

  // The index of the shape's own (0) or the master's (1), made when first
  // asked for.
  const SheetIndex& Index(int which) const {
    if (which == 1 && masterListed != nullptr) return masterListed->index;
    if (!indexed_[which]) {
      indexed_[which] = true;
      index_[which] = SheetIndex::Of(which == 0 ? own : master);
    }
    return index_[which];
  }

  // CellNamed(own) for 0, CellNamed(master) for 1.
  pugi::xml_node Cell(int which, std::string_view name) const {
    bool found = false;
    const pugi::xml_node cell = Index(which).CellNamed(name, found);
    return found ? cell : CellNamed(which == 0 ? own : master, name);
  }

  // The hyperlinks' rows, the shape's own first, then the master's that the
  // shape does not write; rows are told apart by name, without regard to
  // case, the first of one name counting. Found in one pass over each
  // section, however many rows it holds.
  std::vector<InheritingRow> HyperlinkRows() const {
    std::vector<InheritingRow> rows;
    if (!(own && Section(0, "Hyperlink")) && !(master && Section(1, "Hyperlink"))) return rows;
    std::unordered_map<std::string, std::size_t> byName;
    for (const int which : {0, 1}) {
      const bool ofMaster = which == 1;
      if (!(ofMaster ? master : own)) continue;
      const pugi::xml_node section = Section(which, "Hyperlink");
      for (pugi::xml_node row = FirstChildNamed(section, "Row"); row;
           row = NextSiblingNamed(row, "Row")) {
        const auto [entry, added] =
            byName.try_emplace(LowerLetters(Attribute(row, "N")), rows.size());
        if (added) rows.emplace_back();
        pugi::xml_node& slot = ofMaster ? rows[entry->second].master : rows[entry->second].own;
        if (!slot) slot = row;
      }
    }
    return rows;
  }

  // SectionOf(own) for 0, SectionOf(master) for 1; the section asked for last
  // is kept, since a shape's fields are asked of one section one after another.
  pugi::xml_node Section(int which, std::string_view name) const {
    if (which == 1 && masterListed != nullptr && name == "Property") {
      return masterListed->index.property;
    }
    LastSection& last = lastSection_[which];
    if (!last.asked || last.name != name) {
      last.asked = true;
      last.name = name;
      bool found = false;
      last.section = Index(which).SectionNamed(name, found);
      if (!found) last.section = SectionOf(which == 0 ? own : master, name);
      last.rowCount = 0;
      last.rowsListed = false;
    }
    return last.section;
  }

  // RowNamed(Section(which, section), row). The names of the kept section's
  // rows are read once, in order, so that asking for one field after another
  // compares names instead of walking the section's elements again; a section
  // of more rows than that list holds is walked as RowNamed walks it.
  pugi::xml_node Row(int which, std::string_view section, std::string_view row) const {
    bool listed = false;
    const ListedRow* found = Listed(which, section, row, listed);
    if (!listed) return RowNamed(Section(which, section), row);
    return found != nullptr ? found->Row() : pugi::xml_node();
  }

  // The listed row of that name in the kept section, nullptr where it has
  // none; `listed` is false where the section holds more rows than the list
  // does, and then nothing is found.
  const ListedRow* Listed(int which, std::string_view section, std::string_view row,
                          bool& listed) const {
    if (which == 1 && masterListed != nullptr && section == "Property") {
      listed = masterListed->listed;
      return listed ? FindListed(masterListed->rows.data(), masterListed->rows.size(), row)
                    : nullptr;
    }
    const pugi::xml_node found = Section(which, section);
    LastSection& last = lastSection_[which];
    if (!last.rowsListed) {
      last.rowsListed = true;
      last.rowCount = ListRows(found, last.rows.data(), kListedRows);
    }
    listed = last.rowCount != kTooManyRows;
    if (!listed) return nullptr;
    return FindListed(last.rows.data(), last.rowCount, row);
  }

  static constexpr std::size_t kListedRows = ListedMasterShape::kMostRows;
  static constexpr std::size_t kTooManyRows = kListedRows + 1;
  struct LastSection {
    bool asked = false;
    std::string_view name;
    pugi::xml_node section;
    bool rowsListed = false;
    std::size_t rowCount = 0;
    std::array<ListedRow, kListedRows> rows;  // the first rowCount of them listed
  };
  mutable std::array<LastSection, 2> lastSection_;
  mutable std::array<bool, 2> indexed_{};
  mutable std::array<SheetIndex, 2> index_{};
};

}  // namespace crg::import::vsdx
