#include "harvest/platform_automation.h"

namespace crg::automation {

ObjectRef CreatePlatformObject(std::string_view progId) {
  throw Error("Cannot create the automation object " + Quoted(progId) +
              ": no application is registered under this name on this machine");
}

}  // namespace crg::automation
