#include "import/drawing/label_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "base/utf8.h"

namespace crg::import {
namespace {

constexpr std::array<std::string_view, 26> kBreakingTags{
    "br", "hr",    "div", "p",     "li",         "ul",    "ol",      "tr",     "td",
    "th", "table", "h1",  "h2",    "h3",         "h4",    "h5",      "h6",     "pre",
    "dd", "dt",    "dl",  "thead", "blockquote", "tbody", "section", "article"};

constexpr std::array<std::pair<std::string_view, char32_t>, 26> kNamedReferences{{
    {"amp", U'&'},        {"lt", U'<'},          {"gt", U'>'},          {"quot", U'"'},
    {"apos", U'\''},      {"nbsp", U'\u00A0'},   {"copy", U'\u00A9'},   {"reg", U'\u00AE'},
    {"trade", U'\u2122'}, {"deg", U'\u00B0'},    {"plusmn", U'\u00B1'}, {"times", U'\u00D7'},
    {"micro", U'\u00B5'}, {"middot", U'\u00B7'}, {"ndash", U'\u2013'},  {"mdash", U'\u2014'},
    {"lsquo", U'\u2018'}, {"rsquo", U'\u2019'},  {"ldquo", U'\u201C'},  {"rdquo", U'\u201D'},
    {"laquo", U'\u00AB'}, {"raquo", U'\u00BB'},  {"hellip", U'\u2026'}, {"euro", U'\u20AC'},
    {"bull", U'\u2022'},  {"shy", U'\u00AD'},
}};

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// A character that the text may hold: a reference to nothing, to a surrogate
// or beyond U+10FFFF stands for the replacement character, as in HTML.
void AppendCharacter(std::string& out, char32_t code) {
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  AppendUtf8(out, code);
}

// The character that the reference at the start of `text` ("&...;") stands
// for, and the reference's length; nothing for an unknown or unended one.
std::optional<std::pair<char32_t, std::size_t>> Reference(std::string_view text) {
  // The longest reference known ends within 12 characters: looking no further
  // keeps a label of a million '&' linear.
  const std::size_t end = text.substr(0, 13).find(';');
  if (end == std::string_view::npos || end < 2) return std::nullopt;
  const std::string_view name = text.substr(1, end - 1);
  if (name[0] == '#') {
    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return std::nullopt;
    std::uint32_t code = 0;
    for (const char c : digits) {
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return std::nullopt;
      code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit),
                                     0x110000);
    }
    return std::pair{static_cast<char32_t>(code), end + 1};
  }
  for (const auto& [known, code] : kNamedReferences) {
    if (known == name) return std::pair{code, end + 1};
  }
  return std::nullopt;
}

// The length of the tag or comment at the start of `text`, and whether it
// breaks the line; nothing where the '<' starts no tag.
std::optional<std::pair<std::size_t, bool>> Tag(std::string_view text) {
  if (text.starts_with("<!--")) {
    const std::size_t end = text.find("-->", 4);
    return std::pair{end == std::string_view::npos ? text.size() : end + 3, false};
  }
  std::size_t at = 1;
  if (at < text.size() && (text[at] == '/' || text[at] == '!' || text[at] == '?')) ++at;
  if (at >= text.size() || !IsAsciiLetter(text[at])) return std::nullopt;
  std::string name;
  while (at < text.size() && (IsAsciiLetter(text[at]) || (text[at] >= '0' && text[at] <= '9'))) {
    name += LowerAscii(text[at++]);
  }
  char quote = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      break;
    }
  }
  const bool breaks = std::ranges::find(kBreakingTags, name) != kBreakingTags.end();
  return std::pair{std::min(at + 1, text.size()), breaks};
}

// Collapses the blanks of `text` into single spaces and trims it.
std::string Collapsed(std::string_view text) {
  constexpr std::string_view kNoBreakSpace = "\u00A0";
  const auto blankAt = [&](std::size_t i) -> std::size_t {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') return 1;
    return text.substr(i).starts_with(kNoBreakSpace) ? kNoBreakSpace.size() : 0;
  };
  std::string out;
  out.reserve(text.size());
  bool pendingBlank = false;
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t blank = blankAt(i)) {
      pendingBlank = !out.empty();
      i += blank;
      continue;
    }
    if (pendingBlank) out += ' ';
    pendingBlank = false;
    // The run of characters up to the next blank, at once.
    std::size_t end = i + 1;
    while (end < text.size() && blankAt(end) == 0) ++end;
    out.append(text, i, end - i);
    i = end;
  }
  return out;
}

}  // namespace

std::string LabelText(std::string_view label, bool html) {
  if (!html) return Collapsed(label);
  std::string text;
  text.reserve(label.size());
  for (std::size_t i = 0; i < label.size();) {
    const char c = label[i];
    if (c == '<') {
      if (const auto tag = Tag(label.substr(i))) {
        if (tag->second) text += ' ';
        i += tag->first;
        continue;
      }
    } else if (c == '&') {
      if (const auto reference = Reference(label.substr(i))) {
        AppendCharacter(text, reference->first);
        i += reference->second;
        continue;
      }
    }
    text += c;
    ++i;
  }
  return Collapsed(text);
}

}  // namespace crg::import
