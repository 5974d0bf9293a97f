// The names and texts of Visio shapes: a name without its instance suffix, a
// shape's shown text and that text as a name.
#pragma once

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace crg::import::vsdx {

// The shape's Name, else its NameU, without the instance suffix.
std::string_view ShapeName(const pugi::xml_node& element);
// The shown text as a name: trimmed, each run of blanks that holds a line
// break as one space.
std::string NameFromText(std::string_view text);
// The character data of a shape's Text element, its field texts included;
// nothing when it holds more than kMaxTextBytes. A text of one run is a view
// into the document; a text of several runs is put together in `room`.
std::optional<std::string_view> TextOf(const pugi::xml_node& text, std::string& room);

}  // namespace crg::import::vsdx
