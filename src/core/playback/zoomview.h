// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointF>
#include <QSizeF>

// The digital zoom of the playback area's picture, in the player's terms: the zoom as a power of
// two (mpv's video-zoom) and the pan as a share of the zoomed picture's size (video-pan-x/y), so
// that the picture's left edge lies at (area - zoomed) / 2 + pan * zoomed, and likewise its top.
//
// At 1x the picture fits the area with its aspect ratio kept. Zooming keeps the point of the
// picture under the given area point where it is; the pan is then limited so that, along each
// axis on which the zoomed picture is larger than the area, the picture still covers the area
// (no black comes in from the side), and along an axis on which it is smaller it stays centred.
class ZoomView
{
public:
    static constexpr double kMinScale = 1;
    static constexpr double kMaxScale = 8;
    // One wheel notch or key press: four steps double the scale.
    static constexpr double kStepsPerDoubling = 4;

    // The scale (1 to 8), mpv's video-zoom (log2 of the scale) and video-pan-x/y.
    double scale() const { return m_scale; }
    double zoom() const;
    double panX() const { return m_panX; }
    double panY() const { return m_panY; }
    bool isReset() const { return m_scale == kMinScale && m_panX == 0 && m_panY == 0; }

    // `area` is the size the picture is drawn into, `video` the picture's own display size (only
    // its aspect ratio counts), `point` a point of the area; all in the same units. An empty area
    // or video changes nothing but the scale.
    //
    // Sets the scale (limited to 1..8) about `point`.
    void zoomTo(double scale, QPointF point, QSizeF area, QSizeF video);
    // `steps` steps in (positive) or out (negative) about `point`.
    void zoomBy(double steps, QPointF point, QSizeF area, QSizeF video);
    // Moves the picture by `delta` area units (a drag), within the limits.
    void panBy(QPointF delta, QSizeF area, QSizeF video);
    // Applies the limits again for a new area or video size.
    void fit(QSizeF area, QSizeF video);
    void reset();

    // The picture's size at 1x: `video` fitted into `area`.
    static QSizeF fitted(QSizeF area, QSizeF video);

private:
    void clampPan(QSizeF area, QSizeF video);

    double m_scale = kMinScale;
    double m_panX = 0;
    double m_panY = 0;
};
