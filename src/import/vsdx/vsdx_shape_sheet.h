// The shape sheet of a Visio shape: its sections, rows and cells, and what a
// shape inherits of them from its master's shape.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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
// The section of a shape and the cell of a row or a shape of a name; empty
// where there is none.
pugi::xml_node SectionOf(const pugi::xml_node& shape, std::string_view name);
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

// The shape data rows the reader asks of a shape, the report's and those that
// tell what a shape without report values stands for.
enum class DataRow : std::uint8_t {
  Manufacturer,
  Vendor,
  Model,
  ProductNumber,
  PartNumber,
  Quantity,
  ShapeClass,
  ShapeType,
};
inline constexpr std::size_t kDataRowCount = 8;

// The first row of each DataRow's name (without regard to case) in one
// Property section, found in one pass over its rows: whether it deletes the
// row it inherits, and its first Value cell. Rows of other names cost their
// name only. Holds no copy of any text.
struct DataRows {
  struct Row {
    bool present = false;         // false where the section has no such row
    bool deleted = false;         // Del is "1"
    bool valueCell = false;       // the row has a Value cell
    const char* value = nullptr;  // CellValue of that cell; nullptr where it is unset
  };
  std::array<Row, kDataRowCount> rows{};

  static DataRows Of(const pugi::xml_node& section);
  const Row& operator[](DataRow name) const { return rows[static_cast<std::size_t>(name)]; }
};

// A master's shape as every instance of it reads it: its index, and its data
// rows found once, made once and then only read, so that instances on several
// threads share it. Made for a shape with a Property section, and for a
// master's only shape at the top, which most instances inherit from.
struct ListedMasterShape {
  pugi::xml_node own;
  SheetIndex index;
  DataRows rows;

  explicit ListedMasterShape(const pugi::xml_node& shape, const SheetIndex& shapeIndex)
      : own(shape), index(shapeIndex), rows(DataRows::Of(index.property)) {}
};

// A shape on a page together with the master's shape it inherits from, if any.
struct InheritingShape {
  explicit InheritingShape(pugi::xml_node ownShape, pugi::xml_node masterShape = {})
      : own(ownShape), master(masterShape) {}

  pugi::xml_node own;
  pugi::xml_node master;  // empty where the shape inherits from no master
  // The master's shape indexed and its data rows found once for every
  // instance, or nothing: then the instance indexes it and finds them itself.
  const ListedMasterShape* masterListed = nullptr;

  // The value of a data row's Value cell, the shape's own where it writes the
  // cell (or deletes the row), else the master's.
  std::optional<std::string_view> DataValue(DataRow name) const {
    for (const int which : {0, 1}) {
      if (!(which == 0 ? own : master)) continue;
      const DataRows::Row& row = Rows(which)[name];
      if (!row.present) continue;
      if (row.deleted) return std::nullopt;
      if (row.valueCell) {
        if (row.value == nullptr) return std::nullopt;
        return std::string_view(row.value);
      }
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

  // Whether the shape, or the master's shape, has a data row of this name
  // that it does not delete, whatever its value.
  bool HasData(DataRow name, bool masterOnly = false) const {
    for (const int which : {0, 1}) {
      if (!(which == 0 ? own : master) || (masterOnly && which == 0)) continue;
      const DataRows::Row& row = Rows(which)[name];
      if (!row.present) continue;
      return !row.deleted;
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

  // The indexed section of a name of the shape's own (0) or the master's (1).
  pugi::xml_node Section(int which, std::string_view name) const {
    bool found = false;
    const pugi::xml_node section = Index(which).SectionNamed(name, found);
    return found ? section : SectionOf(which == 0 ? own : master, name);
  }

  // The data rows of the shape's own (0) or the master's (1), found when
  // first asked for.
  const DataRows& Rows(int which) const {
    if (which == 1 && masterListed != nullptr) return masterListed->rows;
    if (!rowsFound_[which]) {
      rowsFound_[which] = true;
      rows_[which] = DataRows::Of(Index(which).property);
    }
    return rows_[which];
  }

  mutable std::array<bool, 2> indexed_{};
  mutable std::array<bool, 2> rowsFound_{};
  mutable std::array<SheetIndex, 2> index_{};
  mutable std::array<DataRows, 2> rows_;
};

}  // namespace crg::import::vsdx
