// A lower layer that includes a higher one.
#include "run/report_run.h"
#include "base/errors.h"
