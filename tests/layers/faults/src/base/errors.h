// The lowest layer on one above it.
#include "table/component_table.h"
