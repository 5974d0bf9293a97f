// Text in the system's 8-bit encoding, as the report file is written: UTF-8
// itself on Linux, the ANSI code page on Windows (one file per platform,
// chosen in CMake).
#pragma once

#include <string>
#include <string_view>

namespace crg {

// `utf8` in the local 8-bit encoding. A character that it cannot hold becomes
// the code page's default character ("?"), never a look-alike letter: callers
// that must not lose text ask FitsLocalEightBit first.
std::string ToLocalEightBit(std::string_view utf8);

// Whether the local 8-bit encoding holds every character of `utf8`.
bool FitsLocalEightBit(std::string_view utf8);

// The local 8-bit encoding as messages name it: "UTF-8", "the Windows code
// page 1252".
std::string LocalEightBitName();

}  // namespace crg
