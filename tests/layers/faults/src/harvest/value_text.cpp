// Two layers side by side.
#include "report/report_file.h"
#include "table/component_table.h"
