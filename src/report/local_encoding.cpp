#include "report/local_encoding.h"

#ifdef _WIN32
#include <windows.h>

#include "base/windows_text.h"
#endif

namespace crg {

#ifndef _WIN32

std::string ToLocalEightBit(std::string_view utf8) { return std::string(utf8); }

#else

// UTF-8 to UTF-16 to the ANSI code page. A character that the code page lacks
// becomes the code page's default character ("?"), not a look-alike letter.
std::string ToLocalEightBit(std::string_view utf8) {
  return windows::FromWide(windows::Widen(utf8), CP_ACP, WC_NO_BEST_FIT_CHARS);
}

#endif

}  // namespace crg
