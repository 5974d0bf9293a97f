// Qt outside the Qt window.
#include <QWidget>
#include <string>
