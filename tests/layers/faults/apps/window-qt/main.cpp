// One program on another.
#include <QApplication>
#include "apps/cli/batch_host.h"
#include "inprocess/inprocess_application.h"
