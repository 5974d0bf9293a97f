// One drawing format on another.
#include "import/drawing/drawing.h"
#include "import/vsdx/zip_package.h"
