/*
 * Reads project files in binary mode and prepares text positions and printable text from their
 * bytes. ReadHead and ReadWholeFile both open through OpenForReading, so failures to open or read
 * reach the caller as an Error that names the path. The two text helpers work on bytes already in
 * memory and touch no file.
 */
#include "standin/file_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/errors.h"
#ifdef _WIN32
#include "base/windows_text.h"
#endif

namespace crg::standin {
namespace {

// A stream can fail without setting errno; EIO then stands in, so the message doesn't report
// success as the reason.
[[noreturn]] void ThrowReadError(const std::string& path, int error) {
  throw Error("Cannot read project " + Quoted(path) + ": " +
              std::strerror(error != 0 ? error : EIO));
}

}  // namespace

// Paths are UTF-8; Windows opens them by their UTF-16 form, since its narrow
// calls take the ANSI code page.
FileHandle OpenBinary(const std::string& path) {
#ifdef _WIN32
  return FileHandle(::_wfopen(windows::Widen(path).c_str(), L"rb"), &std::fclose);
#else
  return FileHandle(std::fopen(path.c_str(), "rb"), &std::fclose);
#endif
}

FileHandle OpenForReading(const std::string& path) {
  errno = 0;
  FileHandle file = OpenBinary(path);
  if (!file) {
    throw Error("Cannot open project " + Quoted(path) + ": " + std::strerror(errno));
  }
  return file;
}

std::string ReadHead(const std::string& path, std::size_t count) {
  FileHandle file = OpenForReading(path);
  std::string head(count, '\0');
  errno = 0;
  // Cuts the buffer to what was read: a 3-byte file asked for 8 gives 3 bytes, an empty one an
  // empty string.
  head.resize(std::fread(head.data(), 1, count, file.get()));
  if (std::ferror(file.get())) ThrowReadError(path, errno);
  return head;
}

std::string ReadWholeFile(const std::string& path, std::size_t maxBytes) {
  FileHandle file = OpenForReading(path);
  std::string content;
  std::vector<char> block(1 << 16);
  for (;;) {
    errno = 0;
    const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
    // A short block is still appended; only a read of nothing tells end of file from failure.
    if (got == 0) {
      if (std::ferror(file.get())) ThrowReadError(path, errno);
      return content;
    }
    // Tested before appending, so content never outgrows maxBytes; a file of exactly that size
    // passes.
    if (content.size() + got > maxBytes) {
      throw Error("Project " + Quoted(path) + " is larger than " + std::to_string(maxBytes) +
                  " bytes");
    }
    content.append(block.data(), got);
  }
}

void TextPlace::Advance(std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\n') {
      ++line;
      column = 1;
    } else if ((byte & 0xC0) != 0x80) {  // not a continuation byte of UTF-8
      // Columns count code points: the two bytes C3 A9 advance by one.
      ++column;
    }
  }
}

TextPlace PlaceInText(std::string_view text, std::size_t offset) {
  TextPlace place;
  // An offset past the end means the end. In "ab\ncd", offset 4 gives column 2 of the second line.
  place.Advance(text.substr(0, std::min(offset, text.size())));
  return place;
}

std::string WithInvalidBytesEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // Stays 0 for bytes that cannot start a character: 80 to C1 and F5 to FF.
    std::size_t length = 0;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
    }
    bool wellFormed = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; wellFormed && k < length; ++k) {
      wellFormed = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    }
    if (wellFormed) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[lead >> 4];
      out += kHex[lead & 0xF];
      // Only the lead byte is consumed, so the following bytes are examined afresh: C3 28 becomes
      // \xC3 and then "(".
      ++i;
    }
  }
  return out;
}

}  // namespace crg::standin
