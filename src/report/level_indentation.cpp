#include "report/level_indentation.h"

#include <cstdint>
#include <string>

#include "base/checked_int.h"
#include "base/errors.h"

namespace crg {

void IndentByLevel(ComponentTable& table) {
  // Parents come before their children, so one pass by rising index has
  // placed every parent first; and the parent of a record that is not merged
  // is not merged either (Merged comes with the whole subtree), so its Level
  // is its nesting depth already.
  table.ForEachRecord([&](RecordIndex index, ComponentRecord& record) {
    const RecordIndex parent = record.Parent;
    if (parent != kNoRecord && (parent < 1 || parent >= index)) {
      throw Error("The component table is inconsistent: record " + std::to_string(index) +
                  " has parent " + std::to_string(parent) + ", which does not come before it");
    }
    if (record.Merged) return;
    if (parent == kNoRecord) {
      record.Level = 1;
      return;
    }
    const std::int16_t above = table[parent].Level;
    if (above == INT16_MAX) {
      CheckedInt16(std::int32_t{above} + 1, "the level of record " + std::to_string(index));
    }
    record.Level = static_cast<std::int16_t>(above + 1);
  });
}

}  // namespace crg
