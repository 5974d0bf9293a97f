// Level indentation: the report shows the configuration tree by indenting names.
#pragma once

#include "table/component_table.h"

namespace crg {

// Puts three spaces per nesting level in front of the Name of every record that
// is not merged: "   " for a top-level record, "      " for its children, and so
// on. Merged records keep their names. The whole tree is placed from the top
// level down, so the caller passes no list of levels to start from. Expects the
// table's invariants (parents before children, Merged set on whole subtrees).
// Linear time, no recursion.
void IndentByLevel(ComponentTable& table);

}  // namespace crg
