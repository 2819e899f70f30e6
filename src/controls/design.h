// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLatin1StringView>
#include <QRect>

// Building a window from its design: each control is made, named and placed in one statement,
// so that a control's creation and its rectangle stand together.
namespace design {

// Gives `widget` its design name (its object name, by which tests and assistive technology find
// it) and its design rectangle (in pixels: twips::rect() of the design's twips); returns it.
template <typename Widget>
Widget* place(Widget* widget, const char* objectName, const QRect& rect)
{
    widget->setObjectName(QLatin1StringView(objectName));
    widget->setGeometry(rect);
    return widget;
}

} // namespace design
