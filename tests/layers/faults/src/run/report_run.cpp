// The run on the window.
#include "ui/main_window_logic.h"
