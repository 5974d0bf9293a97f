#include <windows.h>

#include "base/windows_text.h"
#include "report/local_encoding.h"

namespace crg {

// UTF-8 to UTF-16 to the ANSI code page. A character that the code page lacks
// becomes the code page's default character ("?"), not a look-alike letter.
std::string ToLocalEightBit(std::string_view utf8) {
  return windows::FromWide(windows::Widen(utf8), CP_ACP, WC_NO_BEST_FIT_CHARS);
}

bool FitsLocalEightBit(std::string_view utf8) {
  if (::GetACP() == CP_UTF8) return true;
  const std::wstring wide = windows::Widen(utf8);
  if (wide.empty()) return true;
  BOOL usedDefault = FALSE;
  const int length = static_cast<int>(wide.size());
  const int size = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr,
                                         0, nullptr, &usedDefault);
  return size > 0 && !usedDefault;
}

std::string LocalEightBitName() {
  const UINT codePage = ::GetACP();
  return codePage == CP_UTF8 ? std::string("UTF-8")
                             : "the Windows code page " + std::to_string(codePage);
}

}  // namespace crg
