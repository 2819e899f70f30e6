// SPDX-License-Identifier: GPL-3.0-or-later
// A widget header named through Qt's include folder, which the core's include path holds.
#include <QtWidgets/QWidget>
