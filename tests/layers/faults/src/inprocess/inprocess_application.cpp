// The application past the one way in.
#include "import/grl/grl_reader.h"
#include "import/project_loader.h"
