#include "report/level_indentation.h"

#include <cstdint>
#include <string>

#include "base/errors.h"

namespace crg {

void IndentByLevel(ComponentTable& table) {
  const RecordIndex count = table.RecordCount();
  // Parents come before their children, so one pass by rising index has
  // placed every parent first; and the parent of a record that is not merged
  // is not merged either (Merged comes with the whole subtree), so its Level
  // is its nesting depth already.
  for (RecordIndex index = 1; index <= count; ++index) {
    ComponentRecord& record = table[index];
    const RecordIndex parent = record.Parent;
    if (parent != kNoRecord && (parent < 1 || parent >= index)) {
      throw Error("The component table is inconsistent: record " + std::to_string(index) +
                  " has parent " + std::to_string(parent) + ", which does not come before it");
    }
    if (record.Merged) continue;
    record.Level = parent == kNoRecord ? 1 : table[parent].Level + 1;
  }
}

}  // namespace crg
