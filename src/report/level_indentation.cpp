#include "report/level_indentation.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"

namespace crg {

void IndentByLevel(ComponentTable& table) {
  const RecordIndex count = table.RecordCount();
  // Nesting depth of every record, 1 for the top level. Parents come before
  // their children, so one pass by rising index knows every parent's depth.
  std::vector<std::int32_t> depth(static_cast<std::size_t>(count) + 1, 0);
  for (RecordIndex index = 1; index <= count; ++index) {
    ComponentRecord& record = table[index];
    const RecordIndex parent = record.Parent;
    if (parent == kNoRecord) {
      depth[index] = 1;
    } else if (parent >= 1 && parent < index) {
      depth[index] = depth[parent] + 1;
    } else {
      throw Error("The component table is inconsistent: record " + std::to_string(index) +
                  " has parent " + std::to_string(parent) + ", which does not come before it");
    }
    if (!record.Merged) record.Level = depth[index];
  }
}

}  // namespace crg
