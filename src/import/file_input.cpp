#include "import/file_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/errors.h"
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

std::string WithInvalidBytesEscaped(std::string_view text) { return Escaped(text); }

}  // namespace crg::import
