// The window logic on its views, and on a reader.
#include "import/formats.h"
#include "import/grl/grl_reader.h"
#include "ui/qt/main_window.h"
