// SPDX-License-Identifier: GPL-3.0-or-later
// A Qt Gui class: the core draws nothing either.
#include <QtGui/QImage>
