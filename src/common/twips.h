#pragma once

#include <QRect>
#include <QSize>

#include <cmath>

// Every window and control is designed in twips; 15 twips make one device-independent pixel.
// High-DPI scaling is left to Qt.

inline constexpr int kTwipsPerPixel = 15;

// A window's outer size is its client size plus the design frame: 60 twips at the left, right
// and bottom, 450 at the top (frame and caption bar). Window managers draw frames of every size,
// so the design frame is used everywhere to keep layout and minimum size the same.
inline constexpr int kFrameLeftTwips = 60;
inline constexpr int kFrameTopTwips = 450;
inline constexpr int kFrameWidthTwips = 2 * kFrameLeftTwips;  // left + right
inline constexpr int kFrameHeightTwips = kFrameTopTwips + 60; // caption bar + bottom

constexpr int twipsToPx(double twips)
{
    // round half away from zero, usable in constant expressions
    const double px = twips / kTwipsPerPixel;
    return static_cast<int>(px < 0 ? px - 0.5 : px + 0.5);
}

constexpr double pxToTwips(int px)
{
    return static_cast<double>(px) * kTwipsPerPixel;
}

inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPx(left), twipsToPx(top), twipsToPx(width), twipsToPx(height));
}

// Outer size in twips of a window whose client area is `client` pixels.
inline QSizeF outerTwipsFromClient(QSize client)
{
    return QSizeF(pxToTwips(client.width()) + kFrameWidthTwips,
                  pxToTwips(client.height()) + kFrameHeightTwips);
}

// Client size in pixels of a window whose outer size is `outer` twips.
inline QSize clientFromOuterTwips(QSizeF outer)
{
    return QSize(twipsToPx(outer.width() - kFrameWidthTwips),
                 twipsToPx(outer.height() - kFrameHeightTwips));
}
