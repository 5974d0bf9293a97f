// What the style of a diagrams.net cell says: its keys and bare tokens, and
// what a vertex stands for by its stencil, icon or picture.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "import/drawing/shape_catalogue.h"

namespace crg::import::drawio {

struct Cell;

inline constexpr std::string_view kStencilPrefix = "mxgraph.";
inline constexpr std::string_view kRackPrefix = "mxgraph.rack.";

bool IsBlank(char c);
std::string_view Trimmed(std::string_view text);
// The value of `key` in a style ("rounded=0;shape=mxgraph.x;html=1"), or
// nothing; a token without '=' (a named style such as "group") has no value.
std::optional<std::string_view> StyleValue(std::string_view style, std::string_view key);
// Whether a style holds `token` as a bare token ("text;html=1" holds "text").
bool StyleHasToken(std::string_view style, std::string_view token);
// A stencil's last part without the view that it shows ("_front", "_rear").
std::string_view ViewLess(std::string_view part);

// What a vertex without report fields stands for, by its style: the
// family of its stencil (or of the icon that an icon frame names), or of
// its picture; and the name that the family gives where the shape has no
// label.
struct Classified {
  FamilyDecision decision;
  std::string rule;
  std::string fallbackName;      // from the stencil, icon or picture
  std::string_view rackStencil;  // a rack stencil, for its maker and model
  VendorPicture vendor;
  bool cabinet = false;
  bool picture = false;
  bool iconFrame = false;
};

Classified Classify(std::string_view style, const Cell& cell, bool plainPage, bool labelled);

}  // namespace crg::import::drawio
