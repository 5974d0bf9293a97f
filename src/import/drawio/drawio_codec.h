// The layers in which diagrams.net wraps a drawing: a compressed page
// (base64, then raw deflate, then %-escapes), the text chunks of a PNG image.
// Each step throws DecodeError with what is wrong, worded to follow the name
// of what was decoded ("is not valid base64 (...)"); the loader adds the file
// and the page.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

struct libdeflate_decompressor;

namespace crg::import {

class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes that base64 `text` (standard alphabet, '=' padding, blanks
// anywhere) stands for.
std::string DecodeBase64(std::string_view text);
// The same, written into `bytes` (whose room is kept, so that one string can
// serve page after page).
void DecodeBase64Into(std::string_view text, std::string& bytes);

enum class DeflateWrapping { Raw, Zlib };

// The bytes that the deflate stream `data` unpacks to, at most `maxBytes` of
// them: a stream that would unpack to more fails as soon as it passes the cap,
// so that a small file cannot make the reader hold gigabytes. Data after the
// stream's end is ignored.
//
// A raw stream is unpacked by a fast decoder, which gives the same bytes for
// every stream that the careful one (zlib, used for the other wrapping) takes,
// but also takes a few that no encoder writes and the careful one refuses: the
// length codes 286 and 287, the distance codes 30 and 31, more codes declared
// than there are, a lone code's unused bit. Every fault that it does find is
// told as the careful decoder tells it; CheckRawDeflate finds the others.
std::string Inflate(std::string_view data, DeflateWrapping wrapping, std::size_t maxBytes);

// Throws the DecodeError that the careful decoder gives for the raw deflate
// stream `data` (see Inflate), where it gives one; returns otherwise. It holds
// only a small window of the bytes, whatever they come to.
void CheckRawDeflate(std::string_view data, std::size_t maxBytes);

// The most room kept from one page to the next: a larger page's room is let
// go after it, so that it does not outlast the page.
inline constexpr std::size_t kMostRoomKept = std::size_t{4} << 20;

// Unpacks raw deflate streams one after another, as Inflate does, into room
// that it keeps from one stream to the next where the room is small (a few
// MiB), so that the pages of a drawing do not each cost fresh memory.
class RawInflater {
 public:
  RawInflater();
  ~RawInflater();
  RawInflater(const RawInflater&) = delete;
  RawInflater& operator=(const RawInflater&) = delete;

  // What `use` returns for the bytes that `data` unpacks to (as Inflate's
  // with DeflateWrapping::Raw), which live only while `use` runs.
  template <typename Use>
  auto Unpack(std::string_view data, std::size_t maxBytes, Use&& use) {
    const Settle settle{*this};
    return std::forward<Use>(use)(Unpacked(data, maxBytes));
  }

  // The same where the fast decoder takes `data` within `maxBytes` (then
  // true); false, with `use` not called and nothing else tried, otherwise.
  template <typename Use>
  bool UnpackFast(std::string_view data, std::size_t maxBytes, Use&& use) {
    const Settle settle{*this};
    const std::optional<std::string_view> bytes = FastlyUnpacked(data, maxBytes);
    if (bytes) std::forward<Use>(use)(*bytes);
    return bytes.has_value();
  }

 private:
  // Only small room kept once a stream's bytes are used.
  struct Settle {
    RawInflater& inflater;
    ~Settle() { inflater.KeepSmallRoomOnly(); }
  };
  struct FreeDecompressor {
    void operator()(libdeflate_decompressor* decompressor) const;
  };

  std::string_view Unpacked(std::string_view data, std::size_t maxBytes);
  std::optional<std::string_view> FastlyUnpacked(std::string_view data, std::size_t maxBytes);
  void KeepSmallRoomOnly();

  std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor_;
  std::unique_ptr<char[]> room_;
  std::size_t roomSize_ = 0;
  std::string carefully_;  // a stream that only the careful decoder took
};

// `text` with each %-escape (%HH) replaced by its byte; '+' stays '+'.
std::string DecodePercentEscapes(std::string_view text);
// The same, written into `out` (whose room is kept, so that one string can
// serve page after page).
void DecodePercentEscapesInto(std::string_view text, std::string& out);

inline constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

// The drawing that a PNG image carries, as XML: the text of its tEXt chunk
// "mxfile" (%-escaped where it starts with '%') or, in older images, of its
// zTXt chunk "mxGraphModel" (unpacked, at most `maxBytes`; form-encoded where
// it does not start with '<'). Checks each chunk's length
// and checksum on the way. Throws DecodeError for a damaged image or one
// that holds no drawing.
std::string DrawingOfPng(std::string_view png, std::size_t maxBytes);

}  // namespace crg::import
