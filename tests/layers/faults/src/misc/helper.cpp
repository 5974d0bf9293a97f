// A folder that no rule names.
#include "base/errors.h"
