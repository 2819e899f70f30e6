// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/mediaplayback.h"

#include <QPainter>

PlaceholderPlayback::PlaceholderPlayback(QWidget* parent) : MediaPlayBack(parent)
{
    // WA_OpaquePaintEvent tells Qt that paintEvent covers every pixel, so no background is erased
    // first; the black fill over rect() keeps that promise.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlaceholderPlayback::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}
