// Small tables for the consolidation tests, written as (name, parent) rows.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "table/component_table.h"

namespace crg::testing {

struct Row {
  std::string name;
  RecordIndex parent = kNoRecord;
  std::string manufacturer = "M";
  std::string vendor = "V";
  std::string modelFeature = "MF";
};

// Appends the rows in order (row k becomes record k) and lists every record in
// its parent's Children. Manufacturer, Vendor and ModelFeature read M, V, MF
// unless the row says otherwise.
inline ComponentTable BuildTable(const std::vector<Row>& rows) {
  ComponentTable table;
  for (const Row& row : rows) {
    const RecordIndex index = table.AppendRecord();
    table.SetTexts(index, {row.name, row.manufacturer, row.vendor, row.modelFeature});
    ComponentRecord& record = table[index];
    record.Parent = row.parent;
    if (row.parent != kNoRecord) table.AddChild(row.parent, index);
  }
  return table;
}

}  // namespace crg::testing
