// Text as the Windows API takes and gives it. The program keeps its text in
// UTF-8; the system's wide functions take and give UTF-16, and its 8-bit
// functions the ANSI code page.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace crg::windows {

inline constexpr unsigned kUtf8CodePage = 65001;  // CP_UTF8

// `utf8` in UTF-16. A byte sequence that is not UTF-8 becomes U+FFFD.
std::wstring Widen(std::string_view utf8);

// `wide` in the code page `codePage`, UTF-8 unless told otherwise, converted
// with the WideCharToMultiByte `flags` (which must be 0 for UTF-8). A
// character that the code page lacks becomes the code page's default
// character.
std::string FromWide(std::wstring_view wide, unsigned codePage = kUtf8CodePage,
                     unsigned long flags = 0);

// The system's message for the error `code` (a Windows error or an HRESULT),
// in UTF-8 and without the line break that ends it: "Access is denied.".
// Empty when the system has no message for it.
std::string SystemMessage(unsigned long code);

// `code` in hexadecimal, eight digits: "0x80020006".
std::string HexCode(unsigned long code);

// The system's message for `code` with the code itself: "Unknown name.
// (0x80020006)", or "error 0x80020006" where the system has no message.
std::string SystemMessageAndCode(unsigned long code);

}  // namespace crg::windows

#endif
