// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QSize>

// Every window and control is designed in twips; 15 twips make one device-independent pixel.
// High-DPI scaling is left to Qt.

namespace twips {

inline constexpr int kPerPixel = 15;

// A window's outer size is its client size plus the design frame: 60 twips at the left, right
// and bottom, 450 at the top (frame and caption bar). Window managers draw frames of every size,
// so the design frame is used everywhere to keep layout and minimum size the same.
inline constexpr int kFrameLeft = 60;
inline constexpr int kFrameTop = 450;
inline constexpr int kFrameWidth = 2 * kFrameLeft;  // left + right
inline constexpr int kFrameHeight = kFrameTop + 60; // caption bar + bottom

// Twips to pixels, rounded half away from zero; usable in constant expressions.
constexpr int toPx(double value)
{
    const double px = value / kPerPixel;
    return static_cast<int>(px < 0 ? px - 0.5 : px + 0.5);
}

// Pixels to twips.
constexpr double fromPx(int px)
{
    return static_cast<double>(px) * kPerPixel;
}

// A design rectangle, given in twips, in pixels.
inline QRect rect(int left, int top, int width, int height)
{
    return QRect(toPx(left), toPx(top), toPx(width), toPx(height));
}

// Outer size in twips of a window whose client area is `client` pixels.
inline QSizeF outerFromClient(QSize client)
{
    return QSizeF(fromPx(client.width()) + kFrameWidth, fromPx(client.height()) + kFrameHeight);
}

// Client size in pixels of a window whose outer size is `outer` twips.
inline QSize clientFromOuter(QSizeF outer)
{
    return QSize(toPx(outer.width() - kFrameWidth), toPx(outer.height() - kFrameHeight));
}

} // namespace twips
