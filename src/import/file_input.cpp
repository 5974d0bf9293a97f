#include "import/file_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/errors.h"
#include "base/utf8.h"
#ifdef _WIN32
#include "base/windows_text.h"
#endif

namespace crg::import {
namespace {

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
  head.resize(std::fread(head.data(), 1, count, file.get()));
  if (std::ferror(file.get())) ThrowReadError(path, errno);
  return head;
}

std::string ReadWholeFile(const std::string& path, std::size_t maxBytes) {
  FileHandle file = OpenForReading(path);
  std::string content;
  // Room for the whole file at once where its size is known, so that a large
  // file is not held twice while the text grows.
  if (std::fseek(file.get(), 0, SEEK_END) == 0) {
    const long size = std::ftell(file.get());
    if (size > 0) content.reserve(std::min(static_cast<std::size_t>(size), maxBytes) + 1);
    std::rewind(file.get());
  }
  std::vector<char> block(1 << 16);
  for (;;) {
    errno = 0;
    const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
    if (got == 0) {
      if (std::ferror(file.get())) ThrowReadError(path, errno);
      return content;
    }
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
      ++column;
    }
  }
}

TextPlace PlaceInText(std::string_view text, std::size_t offset) {
  TextPlace place;
  place.Advance(text.substr(0, std::min(offset, text.size())));
  return place;
}

bool StartsLikeUtf16(std::string_view head) {
  return head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF") ||
         head.starts_with(std::string_view("<\0", 2)) ||
         head.starts_with(std::string_view("\0<", 2));
}

std::string Utf8FromUtf16(std::string_view bytes, const std::string& path) {
  bool bigEndian = bytes.starts_with("\xFE\xFF") || bytes.starts_with(std::string_view("\0<", 2));
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) bytes.remove_prefix(2);
  if (bytes.size() % 2 != 0) {
    throw Error("Project " + Quoted(path) +
                " is not valid UTF-16 text: it ends in the middle of a character");
  }
  const auto unit = [&](std::size_t i) -> char32_t {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (first << 8) | second : (second << 8) | first;
  };
  std::string out;
  out.reserve(bytes.size() / 2);
  TextPlace place;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char32_t code = unit(i);
    if (code >= 0xD800 && code <= 0xDFFF) {
      const char32_t next = i + 2 < bytes.size() ? unit(i + 2) : 0;
      if (code >= 0xDC00 || next < 0xDC00 || next > 0xDFFF) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(code));
        throw Error("Project " + Quoted(path) + " is not valid UTF-16 text at line " +
                    std::to_string(place.line) + ", column " + std::to_string(place.column) +
                    ": a lone surrogate (" + hex + ")");
      }
      code = 0x10000 + ((code - 0xD800) << 10) + (next - 0xDC00);
      i += 2;
    }
    const std::size_t start = out.size();
    AppendUtf8(out, code);
    place.Advance(std::string_view(out).substr(start));
  }
  return out;
}

std::string WithInvalidBytesEscaped(std::string_view text) { return Escaped(text); }

}  // namespace crg::import
