// SPDX-License-Identifier: GPL-3.0-or-later
// The whole Qt Widgets module at once.
#include <QtWidgets/QtWidgets>
