#include "report/local_encoding.h"

namespace crg {

std::string ToLocalEightBit(std::string_view utf8) { return std::string(utf8); }

}  // namespace crg
