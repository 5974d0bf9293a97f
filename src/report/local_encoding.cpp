#include "report/local_encoding.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace crg {

#ifndef _WIN32

std::string ToLocalEightBit(std::string_view utf8) { return std::string(utf8); }

#else

// UTF-8 to UTF-16 to the ANSI code page. A character that the code page lacks
// becomes the code page's default character ("?"), not a look-alike letter.
std::string ToLocalEightBit(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int wideLength = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), wideLength);

  const int length = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength,
                                           nullptr, 0, nullptr, nullptr);
  std::string local(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, local.data(), length,
                        nullptr, nullptr);
  return local;
}

#endif

}  // namespace crg
