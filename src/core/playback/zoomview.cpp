// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/playback/zoomview.h"

#include <algorithm>
#include <cmath>

namespace {

// The pan along one axis that keeps the picture's share `at` (0 = its start, 1 = its end) under
// `point`, for a zoomed picture of length `zoomed` in an area of length `area`.
double panKeeping(double at, double point, double area, double zoomed)
{
    return (point - area / 2) / zoomed - at + 0.5;
}

// Where along the zoomed picture (0 to 1) `point` of the area lies.
double shareAt(double point, double area, double zoomed, double pan)
{
    const double start = (area - zoomed) / 2 + pan * zoomed;
    return (point - start) / zoomed;
}

// The largest pan, either way, that leaves no uncovered area: none when the picture is smaller.
double panLimit(double area, double zoomed)
{
    return zoomed > area ? (zoomed - area) / (2 * zoomed) : 0;
}

bool usable(QSizeF size)
{
    return size.width() > 0 && size.height() > 0 && std::isfinite(size.width()) &&
           std::isfinite(size.height());
}

} // namespace

double ZoomView::zoom() const
{
    return std::log2(m_scale);
}

QSizeF ZoomView::fitted(QSizeF area, QSizeF video)
{
    if (!usable(area) || !usable(video))
        return {};
    return video.scaled(area, Qt::KeepAspectRatio);
}

void ZoomView::zoomTo(double scale, QPointF point, QSizeF area, QSizeF video)
{
    if (!std::isfinite(scale))
        return;
    scale = std::clamp(scale, kMinScale, kMaxScale);
    const QSizeF base = fitted(area, video);
    if (base.isEmpty()) {
        m_scale = scale;
        m_panX = m_panY = 0;
        return;
    }
    const double atX = shareAt(point.x(), area.width(), base.width() * m_scale, m_panX);
    const double atY = shareAt(point.y(), area.height(), base.height() * m_scale, m_panY);
    m_scale = scale;
    m_panX = panKeeping(atX, point.x(), area.width(), base.width() * m_scale);
    m_panY = panKeeping(atY, point.y(), area.height(), base.height() * m_scale);
    clampPan(area, video);
}

void ZoomView::zoomBy(double steps, QPointF point, QSizeF area, QSizeF video)
{
    zoomTo(m_scale * std::exp2(steps / kStepsPerDoubling), point, area, video);
}

void ZoomView::panBy(QPointF delta, QSizeF area, QSizeF video)
{
    const QSizeF base = fitted(area, video);
    if (base.isEmpty() || !std::isfinite(delta.x()) || !std::isfinite(delta.y()))
        return;
    m_panX += delta.x() / (base.width() * m_scale);
    m_panY += delta.y() / (base.height() * m_scale);
    clampPan(area, video);
}

void ZoomView::fit(QSizeF area, QSizeF video)
{
    clampPan(area, video);
}

void ZoomView::reset()
{
    m_scale = kMinScale;
    m_panX = m_panY = 0;
}

void ZoomView::clampPan(QSizeF area, QSizeF video)
{
    const QSizeF base = fitted(area, video);
    if (base.isEmpty())
        return;
    const double limitX = panLimit(area.width(), base.width() * m_scale);
    const double limitY = panLimit(area.height(), base.height() * m_scale);
    m_panX = std::clamp(m_panX, -limitX, limitX);
    m_panY = std::clamp(m_panY, -limitY, limitY);
}
