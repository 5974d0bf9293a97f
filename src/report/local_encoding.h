// Text in the system's 8-bit encoding, as the report file is written.
#pragma once

#include <string>
#include <string_view>

namespace crg {

// `utf8` converted to the local 8-bit encoding: UTF-8 itself on Linux, the ANSI
// code page on Windows.
std::string ToLocalEightBit(std::string_view utf8);

}  // namespace crg
