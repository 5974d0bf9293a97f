// The layers in which diagrams.net wraps a drawing: a compressed page
// (base64, then raw deflate, then %-escapes), the text chunks of a PNG image.
// Each step throws DecodeError with what is wrong, worded to follow the name
// of what was decoded ("is not valid base64 (...)"); the loader adds the file
// and the page.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace crg::import {

class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes that base64 `text` (standard alphabet, '=' padding, blanks
// anywhere) stands for.
std::string DecodeBase64(std::string_view text);

enum class DeflateWrapping { Raw, Zlib };

// The bytes that the deflate stream `data` unpacks to, at most `maxBytes` of
// them: a stream that would unpack to more fails as soon as it passes the cap,
// so that a small file cannot make the reader hold gigabytes. Data after the
// stream's end is ignored.
std::string Inflate(std::string_view data, DeflateWrapping wrapping, std::size_t maxBytes);

// `text` with each %-escape (%HH) replaced by its byte; '+' stays '+'.
std::string DecodePercentEscapes(std::string_view text);

inline constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

// The drawing that a PNG image carries, as XML: the text of its tEXt chunk
// "mxfile" (%-escaped where it starts with '%') or, in older images, of its
// zTXt chunk "mxGraphModel" (unpacked, at most `maxBytes`; form-encoded where
// it does not start with '<'). Checks each chunk's length
// and checksum on the way. Throws DecodeError for a damaged image or one
// that holds no drawing.
std::string DrawingOfPng(std::string_view png, std::size_t maxBytes);

}  // namespace crg::import
