// The Windows backend on a layer beside the one it serves.
#include "harvest/automation.h"
#include "table/component_table.h"
