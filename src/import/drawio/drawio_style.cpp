#include "import/drawio/drawio_style.h"

#include <algorithm>

#include "import/drawing/label_text.h"
#include "import/drawio/drawio_page.h"

namespace crg::import::drawio {
namespace {

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The style keys in which an icon frame names the icon it shows.
constexpr std::array<std::string_view, 3> kIconKeys{"network2Icon", "prIcon", "resIcon"};

// "mxgraph.foo.bar" for "mxgraph.foo.bar.baz": the family above the shape.
std::string FamilyOf(std::string_view stencil) {
  const std::size_t dot = stencil.rfind('.');
  return std::string(dot == std::string_view::npos ? stencil : stencil.substr(0, dot));
}

}  // namespace

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The value of `key` in a style ("rounded=0;shape=mxgraph.x;html=1"), or
// nothing; a token without '=' (a named style such as "group") has no value.
std::optional<std::string_view> StyleValue(std::string_view style, std::string_view key) {
  // Most styles do not name most keys: those are ruled out by one search.
  if (!Contains(style, key)) return std::nullopt;
  while (!style.empty()) {
    const std::size_t end = std::min(style.find(';'), style.size());
    const std::string_view token = style.substr(0, end);
    style.remove_prefix(std::min(end + 1, style.size()));
    const std::size_t equals = token.find('=');
    if (equals != std::string_view::npos && Trimmed(token.substr(0, equals)) == key) {
      return Trimmed(token.substr(equals + 1));
    }
  }
  return std::nullopt;
}

// Whether a style holds `token` as a bare token ("text;html=1" holds "text").
bool StyleHasToken(std::string_view style, std::string_view token) {
  if (!Contains(style, token)) return false;
  while (!style.empty()) {
    const std::size_t end = std::min(style.find(';'), style.size());
    if (Trimmed(style.substr(0, end)) == token) return true;
    style.remove_prefix(std::min(end + 1, style.size()));
  }
  return false;
}

// A stencil's last part without the view that it shows ("_front", "_rear").
std::string_view ViewLess(std::string_view part) {
  for (const std::string_view view : {"_front", "_rear", "_back"}) {
    if (part.size() > view.size() && part.ends_with(view)) {
      return part.substr(0, part.size() - view.size());
    }
  }
  return part;
}

Classified Classify(std::string_view style, const Cell& cell, bool plainPage, bool labelled) {
  Classified out;
  const std::string_view stencil = StyleValue(style, "shape").value_or("");
  const std::string_view image = StyleValue(style, "image").value_or("");
  if (stencil.starts_with(kStencilPrefix) && stencil.size() > kStencilPrefix.size()) {
    std::string key(stencil);
    // An icon frame (a rectangle or circle that shows an icon) names its
    // real type in a style key.
    for (const std::string_view iconKey : kIconKeys) {
      const std::string_view icon = StyleValue(style, iconKey).value_or("");
      if (icon.empty()) continue;
      key = icon.starts_with(kStencilPrefix)
                ? std::string(icon)
                : std::string(stencil.substr(0, stencil.rfind('.') + 1)) + std::string(icon);
      out.iconFrame = true;
      out.rule = "icon frame " + std::string(stencil) + ", " + std::string(iconKey) + "=" +
                 std::string(icon) + ": ";
      break;
    }
    out.decision = StencilFamily(key);
    const std::string_view last = ViewLess(std::string_view(key).substr(key.rfind('.') + 1));
    out.fallbackName = std::string(last);
    if (key.starts_with(kRackPrefix)) out.rackStencil = stencil;
    const bool rackFamily = key.starts_with(kRackPrefix) || key.starts_with("mxgraph.rackGeneral.");
    out.cabinet = rackFamily && (Contains(last, "container") || Contains(last, "abinet"));
    out.rule += out.decision.kind == ShapeKind::Unknown
                    ? "stencil family " + FamilyOf(key) + " is not in the catalogue"
                    : "stencil family " + out.decision.family;
    return out;
  }
  if (!image.empty()) {
    out.picture = true;
    out.decision = PictureFamily(image);
    out.vendor = VendorPictureOf(image);
    out.fallbackName = out.vendor.model.empty() ? PictureName(image) : out.vendor.model;
    out.rule = out.decision.kind == ShapeKind::Unknown
                   ? "a picture whose library and file name name no device"
                   : "picture: " + out.decision.family;
    return out;
  }
  if (plainPage && labelled && cell.lineEnd && !StyleHasToken(style, "text") &&
      stencil != "cloud") {
    out.decision = PlainLabelFamily(LabelText(NameHint(cell), StyleValue(style, "html") == "1"));
    out.rule = out.decision.family;
    return out;
  }
  out.decision.kind = ShapeKind::Unknown;
  out.rule = "a plain shape (no stencil, picture or data field)";
  return out;
}

}  // namespace crg::import::drawio
