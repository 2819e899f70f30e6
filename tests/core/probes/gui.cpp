// A Qt Gui class: the core draws nothing either.
#include <QtGui/QImage>
