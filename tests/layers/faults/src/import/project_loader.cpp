// The one way in on the run it serves.
#include "import/grl/grl_reader.h"
#include "run/report_run.h"
