// Reading the project files that the in-process application opens: by their UTF-8 path on
// every system, with the system's reason in every message.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace crg::import {

using FileHandle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The file opened for reading bytes, or an empty handle (errno tells why).
FileHandle OpenBinary(const std::string& path);

// The file opened for reading bytes. Throws crg::Error:
//   Cannot open project "<path>": <reason of the system>
FileHandle OpenForReading(const std::string& path);

// The file's first `count` bytes (fewer for a shorter file). Throws as
// OpenForReading does, and Cannot read project "<path>": <reason>.
std::string ReadHead(const std::string& path, std::size_t count);

// The whole file. Throws as ReadHead does, and for a file of more than
// `maxBytes`: Project "<path>" is larger than <maxBytes> bytes.
std::string ReadWholeFile(const std::string& path, std::size_t maxBytes);

// A place in a text: line and column, counted from 1; a column counts
// characters (UTF-8 code points), not bytes.
struct TextPlace {
  std::size_t line = 1;
  std::size_t column = 1;

  // Moves the place over `bytes`.
  void Advance(std::string_view bytes);
};

// The place of the byte at `offset` (counted from 0) in `text`; an offset at
// the end names the place just after the last character.
TextPlace PlaceInText(std::string_view text, std::size_t offset);

// Whether `head` starts like UTF-16 text: a byte order mark, or a '<' of XML
// as UTF-16 writes it (little- or big-endian).
bool StartsLikeUtf16(std::string_view head);

// The UTF-16 text `bytes` (byte order mark included, if any; big-endian where
// the mark or the first character says so) as UTF-8, without the mark.
// Throws crg::Error naming the place in the file's own characters:
//   Project "<path>" is not valid UTF-16 text at line L, column C: a lone surrogate (0xD800)
//   Project "<path>" is not valid UTF-16 text: it ends in the middle of a character
std::string Utf8FromUtf16(std::string_view bytes, const std::string& path);

// `text` with every byte that is not part of a well-formed UTF-8 sequence
// written as \xNN, so that a message quoting a broken file stays valid text,
// and every control character escaped (Escaped), so that it stays one line.
std::string WithInvalidBytesEscaped(std::string_view text);

}  // namespace crg::import
