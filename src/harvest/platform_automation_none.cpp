/*
 * Makes no platform object here: CreatePlatformObject throws NotRegistered for every progId.
 */
#include "harvest/automation.h"

namespace crg::automation {

ObjectRef CreatePlatformObject(std::string_view progId) { throw NotRegistered(progId); }

}  // namespace crg::automation
