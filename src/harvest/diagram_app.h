// The diagramming application as the automation layer finds it.
#pragma once

#include <string_view>

namespace crg {

// The ProgID under which the diagramming application's automation server is
// registered (and the in-process application registers itself where that server is absent).
inline constexpr std::string_view kDiagramAppProgId = "Gralto.Application";

}  // namespace crg
