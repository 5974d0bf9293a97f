// Well-formed UTF-8 (no overlong forms, no surrogates, nothing beyond U+10FFFF).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace crg {

// The length of the well-formed UTF-8 sequence at the start of `text` (1 to 4),
// or 0 where `text` is empty or does not start with one.
std::size_t Utf8SequenceLength(std::string_view text);

// Where `text` is not well-formed UTF-8: the offset of its first bad byte, or npos.
std::size_t FirstInvalidUtf8(std::string_view text);

// Appends the character `code` in UTF-8. It must be a Unicode scalar value
// (up to U+10FFFF, no surrogate).
void AppendUtf8(std::string& out, char32_t code);

}  // namespace crg
