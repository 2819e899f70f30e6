// SPDX-License-Identifier: GPL-3.0-or-later
// A widget header named from the system's include folder, which every compiler searches.
#include <qt6/QtWidgets/QWidget>
