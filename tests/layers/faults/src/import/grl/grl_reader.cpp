// A reader beyond the automation interface.
#include "harvest/automation.h"
#include "harvest/diagram_harvest.h"
