#include "import/vsdx/vsdx_text.h"

#include <algorithm>
#include <vector>

#include "import/drawing/drawing.h"
#include "import/vsdx/vsdx_shape_sheet.h"

namespace crg::import::vsdx {
namespace {

// A name without Visio's instance suffix: "Router.12" is "Router".
std::string_view WithoutInstanceSuffix(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return name;
  const bool digits = std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dot) + 1, name.end(),
                                  [](char c) { return c >= '0' && c <= '9'; });
  return digits ? name.substr(0, dot) : name;
}

}  // namespace

// The shape's Name, else its NameU, without the instance suffix.
std::string_view ShapeName(const pugi::xml_node& element) {
  std::string_view name = WithoutInstanceSuffix(Attribute(element, "Name"));
  if (name.empty()) name = WithoutInstanceSuffix(Attribute(element, "NameU"));
  return name;
}

namespace {

bool IsLineBreak(std::string_view text, std::size_t i, std::size_t& length) {
  length = 1;
  if (text[i] == '\n' || text[i] == '\r' || text[i] == '\v' || text[i] == '\f') return true;
  // U+2028 and U+2029, the line and paragraph separators, as UTF-8.
  if (text.substr(i, 2) == "\xE2\x80" && i + 2 < text.size() &&
      (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
    length = 3;
    return true;
  }
  return false;
}

}  // namespace

// The shown text as a name: trimmed, each run of blanks that holds a line
// break as one space.
std::string NameFromText(std::string_view text) {
  // Most names need nothing done: no blank at either end and no line break.
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  if (text.empty() || (!blank(text.front()) && !blank(text.back()))) {
    bool plain = true;
    for (const char c : text) {
      // A line break, or the first byte of U+2028 or U+2029.
      if (c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\xE2') {
        plain = false;
        break;
      }
    }
    if (plain) return std::string(text);
  }
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t length = 1;
    bool sawBreak = false;
    std::size_t j = i;
    while (j < text.size()) {
      if (IsLineBreak(text, j, length)) {
        sawBreak = true;
      } else if (text[j] != ' ' && text[j] != '\t') {
        break;
      }
      j += length;
    }
    if (j > i) {
      if (!out.empty() && j < text.size()) out.append(sawBreak ? " " : text.substr(i, j - i));
      i = j;
    } else {
      // A run of what is neither blank nor a line break, appended at once.
      std::size_t k = i + 1;
      while (k < text.size() && text[k] != ' ' && text[k] != '\t' &&
             !IsLineBreak(text, k, length)) {
        ++k;
      }
      out.append(text.substr(i, k - i));
      i = k;
    }
  }
  return out;
}

// The character data of a shape's Text element, its field texts included;
// nothing when it holds more than kMaxTextBytes.
std::optional<std::string_view> TextOf(const pugi::xml_node& text, std::string& room) {
  const pugi::xml_node first = text.first_child();
  if (first.type() == pugi::node_pcdata && !first.next_sibling()) {
    // Most texts are one run of characters.
    const std::string_view value = first.value();
    if (value.size() > kMaxTextBytes) return std::nullopt;
    return value;
  }
  std::string& out = room;
  out.clear();
  std::vector<pugi::xml_node> pending{first};
  while (!pending.empty()) {
    pugi::xml_node node = pending.back();
    pending.pop_back();
    if (!node) continue;
    pending.push_back(node.next_sibling());
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
      const std::string_view value = node.value();
      if (value.size() > kMaxTextBytes - out.size()) return std::nullopt;
      out += value;
    } else if (node.type() == pugi::node_element) {
      pending.push_back(node.first_child());
    }
  }
  return std::string_view(out);
}

}  // namespace crg::import::vsdx
