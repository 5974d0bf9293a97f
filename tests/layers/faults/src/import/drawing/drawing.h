// The shared drawing model on one format.
#include "import/grl/grl_reader.h"
#include "import/project_model.h"
