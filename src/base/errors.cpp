#include "base/errors.h"

#include <algorithm>

namespace crg {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

void AppendHex(std::string& out, const char* prefix, unsigned value, int digits) {
  constexpr char kHex[] = "0123456789ABCDEF";
  out += prefix;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

// Appends the escaped form of `text`'s characters until `limit` of them are
// written; returns how many characters `text` holds (a byte that is not
// UTF-8 counts as one).
std::size_t AppendEscaped(std::string& out, std::string_view text, std::size_t limit) {
  std::size_t characters = 0;
  while (!text.empty()) {
    const std::size_t length = SequenceLength(text);
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t taken = length == 0 ? 1 : length;
    if (characters++ < limit) {
      if (length == 0) {
        AppendHex(out, "\\x", lead, 2);
      } else if (lead == '\n') {
        out += "\\n";
      } else if (lead == '\r') {
        out += "\\r";
      } else if (lead == '\t') {
        out += "\\t";
      } else if (lead < 0x20 || lead == 0x7F) {
        AppendHex(out, "\\x", lead, 2);
      } else if (lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) {
        AppendHex(out, "\\u", static_cast<unsigned char>(text[1]), 4);  // U+0080 to U+009F
      } else {
        out.append(text.substr(0, length));
      }
    }
    text.remove_prefix(taken);
  }
  return characters;
}

}  // namespace

std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscaped(out, text, std::string_view::npos);
  return out;
}

std::string Quoted(std::string_view text, char quote) {
  constexpr std::size_t kShownCharacters = 200;
  std::string quoted;
  quoted.reserve(std::min(text.size(), 4 * kShownCharacters) + 2);
  quoted += quote;
  const std::size_t characters = AppendEscaped(quoted, text, kShownCharacters);
  if (characters > kShownCharacters) quoted += "\xE2\x80\xA6";  // …
  quoted += quote;
  if (characters > kShownCharacters) {
    quoted += " (" + GroupedNumber(characters) + " characters)";
  }
  return quoted;
}

std::string GroupedNumber(std::uint64_t number) {
  std::string digits = std::to_string(number);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

}  // namespace crg
