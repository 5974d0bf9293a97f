// One drawing format on another.
#include "import/drawio/drawio_codec.h"
#include "import/file_input.h"
