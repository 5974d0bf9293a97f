#include "report/local_encoding.h"

namespace crg {

// The system's 8-bit encoding is UTF-8, which holds every character.
std::string ToLocalEightBit(std::string_view utf8) { return std::string(utf8); }

bool FitsLocalEightBit(std::string_view) { return true; }

std::string LocalEightBitName() { return "UTF-8"; }

}  // namespace crg
