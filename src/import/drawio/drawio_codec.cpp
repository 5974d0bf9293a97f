#include "import/drawio/drawio_codec.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <limits>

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

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::uint32_t BigEndian32(std::string_view bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return value;
}

}  // namespace

std::string DecodeBase64(std::string_view text) {
  static constexpr std::array<std::int8_t, 256> kValues = Base64Values();
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int bitCount = 0;
  std::size_t padding = 0;
  std::size_t digits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsBlank(c)) continue;
    if (c == '=') {
      ++padding;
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
      bytes += static_cast<char>((bits >> bitCount) & 0xFF);
    }
  }
  if (digits % 4 == 1 || padding > 2 || (padding > 0 && (digits + padding) % 4 != 0)) {
    throw DecodeError("is not valid base64 (it ends inside a group of four characters)");
  }
  return bytes;
}

std::string Inflate(std::string_view data, DeflateWrapping wrapping, std::size_t maxBytes) {
  z_stream stream{};
  // Raw deflate has no header; 15 + 32 takes a zlib or gzip header.
  if (inflateInit2(&stream, wrapping == DeflateWrapping::Raw ? -15 : 15 + 32) != Z_OK) {
    throw DecodeError("cannot be unpacked (zlib does not start)");
  }
  struct End {
    z_stream* stream;
    ~End() { inflateEnd(stream); }
  } end{&stream};

  std::string out;
  std::array<char, 1 << 16> block{};
  std::size_t remaining = data.size();
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  for (;;) {
    if (stream.avail_in == 0 && remaining > 0) {
      const std::size_t take = std::min<std::size_t>(remaining, std::numeric_limits<uInt>::max());
      stream.avail_in = static_cast<uInt>(take);
      remaining -= take;
    }
    stream.next_out = reinterpret_cast<Bytef*>(block.data());
    stream.avail_out = static_cast<uInt>(block.size());
    const int status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = block.size() - stream.avail_out;
    if (out.size() + produced > maxBytes) {
      throw DecodeError("unpacks to more than " + std::to_string(maxBytes) + " bytes");
    }
    out.append(block.data(), produced);
    if (status == Z_STREAM_END) return out;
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

std::string DecodePercentEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
    if (high < 0 || low < 0) {
      throw DecodeError("has a % without two hexadecimal digits after it (at offset " +
                        std::to_string(i) + " once unpacked)");
    }
    out += static_cast<char>(high << 4 | low);
    i += 2;
  }
  return out;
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
