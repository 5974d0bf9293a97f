// The consolidation passes written once more, step by step as their definition
// reads: quadratic, recursive and with their own scratch marks. They serve as
// the reference that the fast passes must agree with, on small tables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "table/component_table.h"

namespace crg::reference {

// Scans the text by characters (UTF-8 decoded into code points).
std::string StripInstanceSuffix(std::string_view text);
void NormalizeNames(ComponentTable& table);

// Compares every unmerged record with every later one.
void MergeIdenticalConfigurations(ComponentTable& table);

// One call per level, starting from the list {kNoRecord}.
void IndentByLevel(ComponentTable& table);

// The three passes in the order of a run.
void Consolidate(ComponentTable& table);

}  // namespace crg::reference
