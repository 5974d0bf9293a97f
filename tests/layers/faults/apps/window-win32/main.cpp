// A program on the other toolkit's view.
#include "ui/qt/main_window.h"
#include "ui/win32/main_window.h"
