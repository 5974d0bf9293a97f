// Level indentation: the report shows the configuration tree by indenting names.
#pragma once

#include "table/component_table.h"

namespace crg {

// Sets the Level of every record that is not merged to its nesting depth: 1
// for a top-level record, 2 for its children, and so on; the report puts three
// spaces per level in front of the Name, so that the indentation is never held
// in memory. Merged records keep Level 0 and are not written. The whole tree is placed from the top
// level down, so the caller passes no list of levels to start from. Expects the
// table's invariants (parents before children, Merged set on whole subtrees).
// Throws an OverflowError naming the record when a depth passes 32767 (the
// harvest nests no deeper). Linear time, no recursion.
void IndentByLevel(ComponentTable& table);

}  // namespace crg
