// Configuration merging: identical sibling configurations are folded into the
// first of them and counted.
#pragma once

#include "table/run_state.h"

namespace crg {

// Two records are identical configurations when their Name, Manufacturer,
// Vendor and ModelFeature are all equal (exactly, case-sensitive) and their
// children pair up one to one into identical configurations: two devices of
// one name but of different makes or models stay two lines of the report.
//
// Among the records with the same Parent, every record is folded into the first
// (lowest index) identical one: the absorbed record and its whole subtree get
// Merged set, the kept record's ConfigurationQuantity counts the identical
// siblings it stands for (itself included), and every record of the kept
// subtree adds the TotalQuantity of its partner in each absorbed copy, so that
// TotalQuantity counts the item across the whole network at that place.
// Siblings are merged top-down: a record's siblings are looked at after its
// ancestors have absorbed theirs. Only the records that stay are counted: what
// an absorbed record's TotalQuantity holds afterwards is not promised (it may
// be the one it came with, or a sum that was under way when it was absorbed),
// since nothing reads it again (the report leaves it out).
//
// Expects the records as appended (nothing merged, ConfigurationQuantity 1) with
// parents before their children; the totals start from the TotalQuantity each
// record holds (1 after the harvest). Throws an OverflowError naming the
// record and the value when a quantity passes 32767; the error is the first
// that folding the records one by one, by rising index, would meet, and the
// table is then left as far as those folds got. Runs in O(n log n) time and
// needs no stack depth beyond a constant, however deep the trees are nested.
// `checkStop` is called after every few thousand records of each pass, and of
// the records absorbed; when it throws, the table is left partly merged.
void MergeIdenticalConfigurations(ComponentTable& table, const StopCheck& checkStop = {});

}  // namespace crg
