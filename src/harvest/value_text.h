// How the harvest reads the values that nodes return: as text, as a quantity,
// and as a component count. Each returns nothing where the value cannot be
// read so; the harvest then ends the run with a message that names the node.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "harvest/automation.h"

namespace crg {

// The text of a value: empty -> "", text -> itself, integers in plain decimal,
// a double in its shortest round-trip form ("2.5", "3", "1e+21"), a boolean as
// "True"/"False". Nothing for a null value or an object.
std::optional<std::string> ValueText(const automation::Variant& value);

// The value of a numeric text, or nothing when the text is not numeric.
// Numeric: after surrounding blanks (spaces, tabs) are dropped, an optional sign,
// digits with an optional decimal point ("2.", ".5", "2.5"), and an optional
// exponent with e or E. "1,000", "0x10" and words are not numeric.
std::optional<double> NumericValue(std::string_view text);

// The quantity of a node from its "Quantity" text: a numeric text rounded to the
// nearest integer (halves to the even one); any other text counts as 1, and so
// does a value below 1. Nothing when the rounded value does not fit 16 bits.
std::optional<std::int16_t> QuantityFromText(std::string_view text);

// Whether a node's NumComponents value says it has a component diagram, i.e. is
// not 0. Empty, null or a blank text count as 0; a number or a numeric text
// counts as itself. Nothing for any other text (or an object).
std::optional<bool> HasComponents(const automation::Variant& value);

// A count or index that a server returned as a number (16-bit, 32-bit or a
// whole double). Nothing for any other value.
std::optional<std::int64_t> IntegerValue(const automation::Variant& value);

}  // namespace crg
