#include "import/drawio/drawio_codec.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace crg::import {
namespace {

constexpr std::array<std::int8_t, 256> Base64Values() {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  return values;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

constexpr std::array<std::int8_t, 256> HexValues() {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int i = 0; i < 10; ++i) values['0' + i] = static_cast<std::int8_t>(i);
  for (int i = 0; i < 6; ++i) {
    values['a' + i] = static_cast<std::int8_t>(10 + i);
    values['A' + i] = static_cast<std::int8_t>(10 + i);
  }
  return values;
}

int HexValue(char c) {
  static constexpr std::array<std::int8_t, 256> kValues = HexValues();
  return kValues[static_cast<unsigned char>(c)];
}

// The byte that two hexadecimal digits stand for, by the two characters (the
// first in the low eight bits), or -1 where either is not a digit.
std::array<std::int16_t, 65536> HexPairValues() {
  std::array<std::int16_t, 65536> values{};
  constexpr std::array<std::int8_t, 256> kDigits = HexValues();
  for (std::size_t pair = 0; pair < values.size(); ++pair) {
    const int high = kDigits[pair & 0xFF];
    const int low = kDigits[pair >> 8];
    values[pair] = static_cast<std::int16_t>(high < 0 || low < 0 ? -1 : high << 4 | low);
  }
  return values;
}

std::uint32_t BigEndian32(std::string_view bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return value;
}

}  // namespace

std::string DecodeBase64(std::string_view text) {
  std::string bytes;
  DecodeBase64Into(text, bytes);
  return bytes;
}

void DecodeBase64Into(std::string_view text, std::string& bytes) {
  static constexpr std::array<std::int8_t, 256> kValues = Base64Values();
  // Written through a pointer into room for the most the text can give, then
  // cut to what it gave: no check of the capacity per byte.
  bytes.resize(text.size() / 4 * 3 + 3);
  char* out = bytes.data();
  std::uint32_t bits = 0;
  int bitCount = 0;
  std::size_t padding = 0;
  std::size_t digits = 0;
  const std::size_t size = text.size();
  std::size_t i = 0;
  for (;;) {
    // Whole groups of four digits with nothing between them, while no
    // bits are pending: three bytes a group.
    while (bitCount == 0 && padding == 0 && i + 4 <= size) {
      const std::int8_t a = kValues[static_cast<unsigned char>(text[i])];
      const std::int8_t b = kValues[static_cast<unsigned char>(text[i + 1])];
      const std::int8_t c = kValues[static_cast<unsigned char>(text[i + 2])];
      const std::int8_t d = kValues[static_cast<unsigned char>(text[i + 3])];
      if ((a | b | c | d) < 0) break;
      const auto group = static_cast<std::uint32_t>(a) << 18 | static_cast<std::uint32_t>(b) << 12 |
                         static_cast<std::uint32_t>(c) << 6 | static_cast<std::uint32_t>(d);
      *out++ = static_cast<char>(group >> 16);
      *out++ = static_cast<char>(group >> 8 & 0xFF);
      *out++ = static_cast<char>(group & 0xFF);
      digits += 4;
      i += 4;
    }
    if (i >= size) break;
    // Anything else one character at a time: blanks, padding, a group
    // broken by a blank, the last few digits, and the faults.
    const char c = text[i];
    if (IsBlank(c)) {
      ++i;
      continue;
    }
    if (c == '=') {
      ++padding;
      ++i;
      continue;
    }
    const std::int8_t value = kValues[static_cast<unsigned char>(c)];
    if (value < 0 || padding > 0) {
      throw DecodeError("is not valid base64 (" +
                        std::string(padding > 0 ? "text after the padding" : "a bad character") +
                        " at offset " + std::to_string(i) + ")");
    }
    ++digits;
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      *out++ = static_cast<char>((bits >> bitCount) & 0xFF);
    }
    ++i;
  }
  if (digits % 4 == 1 || padding > 2 || (padding > 0 && (digits + padding) % 4 != 0)) {
    throw DecodeError("is not valid base64 (it ends inside a group of four characters)");
  }
  bytes.resize(static_cast<std::size_t>(out - bytes.data()));
}

namespace {

// The most room that unpacking gives a stream: one byte beyond the cap, which
// is how going past it shows.
std::size_t RoomLimit(std::size_t maxBytes) {
  return maxBytes == std::numeric_limits<std::size_t>::max() ? maxBytes : maxBytes + 1;
}

// The careful decoder: zlib, which refuses every code the format leaves
// undefined and names each fault. With `keep` false it only reads the stream
// through, the bytes written over in one small window, so that a check holds
// no more than that.
std::string ZlibInflate(std::string_view data, DeflateWrapping wrapping, std::size_t maxBytes,
                        bool keep) {
  z_stream stream{};
  // Raw deflate has no header; 15 + 32 takes a zlib or gzip header.
  if (inflateInit2(&stream, wrapping == DeflateWrapping::Raw ? -15 : 15 + 32) != Z_OK) {
    throw DecodeError("cannot be unpacked (zlib does not start)");
  }
  struct End {
    z_stream* stream;
    ~End() { inflateEnd(stream); }
  } end{&stream};

  // Unpacked straight into the result, which doubles as it fills up to the
  // limit.
  const std::size_t limit = RoomLimit(maxBytes);
  constexpr std::size_t kWindow = std::size_t{1} << 16;
  std::string out(std::min(limit, keep ? std::max(data.size() * 4, kWindow) : kWindow), '\0');
  std::size_t total = 0;
  std::size_t remaining = data.size();
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  for (;;) {
    if (stream.avail_in == 0 && remaining > 0) {
      const std::size_t take = std::min<std::size_t>(remaining, std::numeric_limits<uInt>::max());
      stream.avail_in = static_cast<uInt>(take);
      remaining -= take;
    }
    if (keep && total == out.size()) out.resize(std::min(limit, out.size() * 2));
    const std::size_t at = keep ? total : 0;
    const auto room = static_cast<uInt>(std::min<std::size_t>(
        std::min(out.size() - at, limit - total), std::numeric_limits<uInt>::max()));
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + at);
    stream.avail_out = room;
    const int status = inflate(&stream, Z_NO_FLUSH);
    total += room - stream.avail_out;
    if (total > maxBytes) {
      throw DecodeError("unpacks to more than " + std::to_string(maxBytes) + " bytes");
    }
    if (status == Z_STREAM_END) {
      out.resize(keep ? total : 0);
      return out;
    }
    if (status == Z_DATA_ERROR || status == Z_NEED_DICT) {
      throw DecodeError(std::string("has a damaged deflate stream (") +
                        (stream.msg != nullptr ? stream.msg : "no dictionary") + ")");
    }
    if (status == Z_MEM_ERROR) throw DecodeError("cannot be unpacked: not enough memory");
    if (status == Z_BUF_ERROR ||
        (status == Z_OK && stream.avail_in == 0 && remaining == 0 && stream.avail_out != 0)) {
      throw DecodeError("ends before its deflate stream does");
    }
  }
}

}  // namespace

void CheckRawDeflate(std::string_view data, std::size_t maxBytes) {
  ZlibInflate(data, DeflateWrapping::Raw, maxBytes, false);
}

std::string Inflate(std::string_view data, DeflateWrapping wrapping, std::size_t maxBytes) {
  if (wrapping == DeflateWrapping::Raw) {
    return RawInflater().Unpack(data, maxBytes,
                                [](std::string_view bytes) { return std::string(bytes); });
  }
  return ZlibInflate(data, wrapping, maxBytes, true);
}

void RawInflater::FreeDecompressor::operator()(libdeflate_decompressor* decompressor) const {
  libdeflate_free_decompressor(decompressor);
}

RawInflater::RawInflater() : decompressor_(libdeflate_alloc_decompressor()) {}

RawInflater::~RawInflater() = default;

// The fast decoder (libdeflate) unpacks the whole stream at once into room
// that must hold all of it, and says only that the room was short: the room
// starts at a guess above what drawings pack to (they shrink some 10 to 30
// times), or at what the last stream left, and doubles while short, never
// past the cap. A stream it refuses, or finds past the cap, the careful
// decoder refuses too, and tells what is wrong with it exactly as it always
// has; that also covers a stream that the fast decoder finds too long for the
// cap before it finds the fault that the careful one stops at first.
std::string_view RawInflater::Unpacked(std::string_view data, std::size_t maxBytes) {
  if (const std::optional<std::string_view> bytes = FastlyUnpacked(data, maxBytes)) return *bytes;
  // Found without holding the bytes; should the careful decoder take the
  // stream after all, its bytes are the answer.
  CheckRawDeflate(data, maxBytes);
  carefully_ = ZlibInflate(data, DeflateWrapping::Raw, maxBytes, true);
  return carefully_;
}

std::optional<std::string_view> RawInflater::FastlyUnpacked(std::string_view data,
                                                            std::size_t maxBytes) {
  const std::size_t limit = RoomLimit(maxBytes);
  constexpr std::size_t kGuessFactor = 32;
  constexpr std::size_t kLeast = std::size_t{1} << 16;
  const std::size_t guess = data.size() > limit / kGuessFactor
                                ? limit
                                : std::min(limit, std::max(kLeast, data.size() * kGuessFactor));
  std::size_t room = std::min(limit, std::max(guess, roomSize_));
  while (decompressor_ != nullptr) {
    if (room > roomSize_) {
      // Not cleared: the decoder writes every byte it reports.
      room_.reset();
      roomSize_ = 0;
      room_ = std::make_unique_for_overwrite<char[]>(room);
      roomSize_ = room;
    }
    std::size_t size = 0;
    const libdeflate_result result = libdeflate_deflate_decompress_ex(
        decompressor_.get(), data.data(), data.size(), room_.get(), room, nullptr, &size);
    if (result == LIBDEFLATE_SUCCESS && size <= maxBytes)
      return std::string_view(room_.get(), size);
    if (result != LIBDEFLATE_INSUFFICIENT_SPACE || room == limit) break;
    room = room > limit / 2 ? limit : room * 2;
  }
  return std::nullopt;
}

void RawInflater::KeepSmallRoomOnly() {
  if (roomSize_ > kMostRoomKept) {
    room_.reset();
    roomSize_ = 0;
  }
  std::string().swap(carefully_);
}

std::string DecodePercentEscapes(std::string_view text) {
  std::string out;
  DecodePercentEscapesInto(text, out);
  return out;
}

namespace {

[[noreturn]] void ThrowBadEscape(std::size_t offset) {
  throw DecodeError("has a % without two hexadecimal digits after it (at offset " +
                    std::to_string(offset) + " once unpacked)");
}

// The byte of the escape at `at` (in `text`), which two more bytes are known
// to follow: both digits looked up at once. A function of values alone, so
// that the decoder's place in the text and in its output stay in registers.
inline char EscapedByte(const std::array<std::int16_t, 65536>& pairs, const char* at,
                        const char* text) {
  const int value = pairs[static_cast<unsigned char>(at[1]) |
                          static_cast<unsigned>(static_cast<unsigned char>(at[2])) << 8];
  if (value < 0) ThrowBadEscape(static_cast<std::size_t>(at - text));
  return static_cast<char>(value);
}

}  // namespace

void DecodePercentEscapesInto(std::string_view text, std::string& out) {
  // Written through a pointer into room for the whole text (the result is
  // never longer, so `to` never passes `from`).
  out.resize(text.size());
  char* to = out.data();
  const char* from = text.data();
  const char* const end = from + text.size();
  // Made once, on first use: too many steps for some compilers to make it
  // while compiling.
  static const std::array<std::int16_t, 65536> kPairs = HexPairValues();
  if constexpr (std::endian::native == std::endian::little) {
    // Escapes in a row one by one, the bytes between them eight at a time:
    // copied whole, then kept up to the first '%' in them. The lowest byte
    // that the mask marks is the first '%'; marks above it may be false,
    // and are not used. Eleven bytes left hold a word and an escape after
    // any seven of its bytes.
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    constexpr std::uint64_t kPercents = kOnes * static_cast<unsigned char>('%');
    while (end - from >= 11) {
      if (*from != '%') {
        std::uint64_t word = 0;
        std::memcpy(&word, from, 8);
        std::memcpy(to, &word, 8);
        const std::uint64_t diff = word ^ kPercents;
        const std::uint64_t marks = (diff - kOnes) & ~diff & kHighs;
        if (marks == 0) {
          from += 8;
          to += 8;
          continue;
        }
        const auto run = static_cast<std::size_t>(std::countr_zero(marks) / 8);
        from += run;
        to += run;
      }
      *to++ = EscapedByte(kPairs, from, text.data());
      from += 3;
    }
  }
  while (from != end) {
    if (*from != '%') {
      *to++ = *from++;
      continue;
    }
    const int high = end - from > 1 ? HexValue(from[1]) : -1;
    const int low = end - from > 2 ? HexValue(from[2]) : -1;
    if (high < 0 || low < 0) ThrowBadEscape(static_cast<std::size_t>(from - text.data()));
    *to++ = static_cast<char>(high << 4 | low);
    from += 3;
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
}

std::string DrawingOfPng(std::string_view png, std::size_t maxBytes) {
  if (!png.starts_with(kPngSignature)) throw DecodeError("does not start as a PNG image does");
  std::size_t at = kPngSignature.size();
  while (at < png.size()) {
    if (png.size() - at < 12) {
      throw DecodeError("is damaged: the chunk at byte " + std::to_string(at) + " is cut short");
    }
    const std::uint32_t length = BigEndian32(png.substr(at, 4));
    const std::string_view type = png.substr(at + 4, 4);
    if (length > png.size() - at - 12) {
      throw DecodeError("is damaged: the chunk at byte " + std::to_string(at) +
                        " runs past the end of the file");
    }
    const std::string_view body = png.substr(at + 8, length);
    const std::uint32_t checksum = BigEndian32(png.substr(at + 8 + length, 4));
    const auto computed = static_cast<std::uint32_t>(
        crc32(crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4),
              reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    if (checksum != computed) {
      throw DecodeError("is damaged: the checksum of chunk \"" + std::string(type) + "\" at byte " +
                        std::to_string(at) + " does not match");
    }
    const std::size_t nul = body.find('\0');
    if (nul != std::string_view::npos) {
      const std::string_view keyword = body.substr(0, nul);
      if (type == "tEXt" && keyword == "mxfile") {
        const std::string_view text = body.substr(nul + 1);
        return text.starts_with('%') ? DecodePercentEscapes(text) : std::string(text);
      }
      if (type == "zTXt" && keyword == "mxGraphModel" && body.size() > nul + 1) {
        // One byte of compression method, then a zlib stream of the
        // form-encoded XML, in which '+' is a space.
        std::string text = Inflate(body.substr(nul + 2), DeflateWrapping::Zlib, maxBytes);
        if (text.starts_with('<')) return text;
        for (char& c : text) {
          if (c == '+') c = ' ';
        }
        return DecodePercentEscapes(text);
      }
    }
    if (type == "IEND") break;
    at += 12 + length;
  }
  throw DecodeError("holds no drawing (no text chunk \"mxfile\" or \"mxGraphModel\")");
}

}  // namespace crg::import
