/*
 * Makes arbitrary text fit for one-line messages. AppendEscaped does the work in a single pass,
 * without a limit for Escaped and with one for QuotedWith, which adds the quotes and the cut mark.
 * Quoted and QuotedValue differ in whether the quote and the backslash are escaped inside.
 */
#include "base/errors.h"

#include <algorithm>

#include "base/utf8.h"

namespace crg {

namespace {

void AppendHex(std::string& out, const char* prefix, unsigned value, int digits) {
  constexpr char kHex[] = "0123456789ABCDEF";
  out += prefix;
  // Goes from the highest hex digit down: 0x1B with two digits is shifted by 4, then by 0, giving
  // "1B".
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

// Appends the escaped form of `text`'s characters until `limit` of them are
// written; returns how many characters `text` holds (a byte that is not
// UTF-8 counts as one). With `quote`, that character and the backslash are
// escaped too.
std::size_t AppendEscaped(std::string& out, std::string_view text, std::size_t limit,
                          char quote = '\0') {
  std::size_t characters = 0;
  while (!text.empty()) {
    const std::size_t length = Utf8SequenceLength(text);
    const auto lead = static_cast<unsigned char>(text[0]);
    // An invalid byte is taken alone, so the loop always advances and resumes at the next byte.
    const std::size_t taken = length == 0 ? 1 : length;
    // Characters past the limit are still counted, since the caller needs the whole length to tell
    // whether it cut.
    if (characters++ < limit) {
      if (length == 0) {
        AppendHex(out, "\\x", lead, 2);
      } else if (quote != '\0' && (lead == static_cast<unsigned char>(quote) || lead == '\\')) {
        out += '\\';
        out += static_cast<char>(lead);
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

namespace {

std::string QuotedWith(std::string_view text, char quote, bool escapeQuote) {
  constexpr std::size_t kShownCharacters = 200;
  std::string quoted;
  // Only a size hint: an unescaped character takes at most four bytes, and longer escapes make the
  // string grow.
  quoted.reserve(std::min(text.size(), 4 * kShownCharacters) + 2);
  quoted += quote;
  const std::size_t characters =
      AppendEscaped(quoted, text, kShownCharacters, escapeQuote ? quote : '\0');
  if (characters > kShownCharacters) quoted += "\xE2\x80\xA6";  // …
  quoted += quote;
  if (characters > kShownCharacters) {
    quoted += " (" + GroupedNumber(characters) + " characters)";
  }
  return quoted;
}

}  // namespace

std::string Quoted(std::string_view text, char quote) { return QuotedWith(text, quote, false); }

std::string QuotedValue(std::string_view text) { return QuotedWith(text, '"', true); }

std::string GroupedNumber(std::uint64_t number) {
  std::string digits = std::to_string(number);
  // Working from the right keeps the positions still to come unshifted: 3276700 gets a comma at 4,
  // then at 1. Stopping at three digits keeps 100 from becoming ",100".
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

}  // namespace crg
