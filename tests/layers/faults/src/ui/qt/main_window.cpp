// One view on the other.
#include "ui/main_window_logic.h"
#include "ui/win32/main_window.h"
