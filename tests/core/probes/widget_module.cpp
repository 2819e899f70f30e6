// The whole Qt Widgets module at once.
#include <QtWidgets/QtWidgets>
