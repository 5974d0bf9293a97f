// The text that a shape's label shows, as one line: what a drawing's names are
// made of.
#pragma once

#include <string>
#include <string_view>

namespace crg::import {

// The label's text: for an HTML label, tags dropped, a line break (<br>, <hr>)
// and the start and end of a block (<div>, <p>, <li>, <tr>, <td> ...) as a
// blank, comments dropped, character references (&amp;, &nbsp;, &#233;,
// &#xE9; and the common named ones) decoded; an unknown reference and a '<'
// that starts no tag stay as written. Then, for every label, each run of
// blanks (spaces, tabs, line ends, no-break spaces) becomes one space, and
// blanks at either end are dropped.
std::string LabelText(std::string_view label, bool html);

}  // namespace crg::import
