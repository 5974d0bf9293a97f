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
// nothing when it holds more than kMaxTextBytes.
std::optional<std::string> TextOf(const pugi::xml_node& text);

}  // namespace crg::import::vsdx
