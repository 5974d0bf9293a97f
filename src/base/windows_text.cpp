/*
 * Converts between UTF-8 and UTF-16 and words system errors for messages. Both conversions call
 * the system twice, first without a buffer to learn the length, then to fill a string of exactly
 * that length.
 */
#include "base/windows_text.h"

#include <windows.h>

#include <cstdio>

namespace crg::windows {

std::wstring Widen(std::string_view utf8) {
  // The conversion functions treat a length of 0 as an error, so an empty text is answered here.
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string FromWide(std::wstring_view wide, unsigned codePage, unsigned long flags) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length =
      ::WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(codePage, flags, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

std::string SystemMessage(unsigned long code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through this
  // argument, hence the cast; LocalFree must release it. IGNORE_INSERTS leaves placeholders such
  // as %1 as they stand, since no arguments are passed for them.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length > 0 ? FromWide({buffer, length}) : std::string();
  if (buffer) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

std::string HexCode(unsigned long code) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08lX", code);
  return text;
}

std::string SystemMessageAndCode(unsigned long code) {
  const std::string text = SystemMessage(code);
  if (text.empty()) return "error " + HexCode(code);
  return text + " (" + HexCode(code) + ")";
}

}  // namespace crg::windows
