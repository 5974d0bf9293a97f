// One view on the other.
#include "ui/qt/main_window.h"
