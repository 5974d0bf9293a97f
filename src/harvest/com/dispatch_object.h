// An automation object of a COM server, driven through its IDispatch by
// member name.
#pragma once

#include <objbase.h>

#include <string>

#include "harvest/automation.h"
#include "harvest/com/apartment.h"

namespace crg::automation::com {

// The object for `dispatch`, whose reference it takes over, named `typeName`
// in messages ("Gralto.Application", "Gralto.Application.ActiveDiagram.Nodes(3)").
// It holds `apartment` for as long as it holds the reference; the objects
// that its calls return hold it too.
ObjectRef MakeDispatchObject(IDispatch* dispatch, std::string typeName,
                             ComApartment::Hold apartment);

}  // namespace crg::automation::com
