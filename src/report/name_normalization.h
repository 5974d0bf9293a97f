// Name normalization: numbered copies of one device ("Card-1", "Card-2") are
// cut back to one name ("Card") before identical configurations are looked for.
#pragma once

#include <string>
#include <string_view>

#include "table/run_state.h"

namespace crg {

// The longest name, in characters (UTF-8 code points), that can be scanned: the
// scan position is a 16-bit value.
inline constexpr std::size_t kLongestScannableName = 32767;

// Replaces every record's Name by StripInstanceSuffix(Name), once for each of
// the table's texts, which all the records that have them share. Throws an
// OverflowError naming the first record whose name holds more than
// kLongestScannableName characters, and the length, before any name is cut.
// Records that shared one name share its normal form. `checkStop` is called
// after every few thousand records or texts.
void NormalizeNames(ComponentTable& table, const StopCheck& checkStop = {});

// Cuts one trailing dash-number suffix: "Card-2", "Card- 2 " and "Card-2x" give
// "Card", "Card -2" gives "Card " (the space before the dash stays), "A-1-2"
// gives "A-1". Nothing is cut when nothing stands before the dash ("-2"), when a
// parenthesis, or a space or dash right after a non-digit, ends the scan first
// ("Card(2)", "Card-2)", "Card-2 x", "Card 2"), or when no digit follows the dash
// ("Card-", "Card-x2"). Only ASCII digits, spaces, dashes and parentheses steer
// the cut, so a UTF-8 name is cut exactly where a scan by characters would cut
// it. Throws an OverflowError naming the length for a name longer than
// kLongestScannableName characters.
std::string StripInstanceSuffix(std::string_view name);

}  // namespace crg
