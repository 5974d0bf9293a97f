// The platform's own automation, behind CreateObject. A build without OLE
// Automation links the version that knows no classes.
#pragma once

#include <string_view>

#include "harvest/automation.h"

namespace crg::automation {

// Creates an object of a class that the platform has registered under `progId`.
ObjectRef CreatePlatformObject(std::string_view progId);

}  // namespace crg::automation
