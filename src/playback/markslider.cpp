// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/markslider.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace {

const QColor kMarkColour(255, 190, 40);

} // namespace

MarkSlider::MarkSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

void MarkSlider::setMarks(std::optional<int> in, std::optional<int> out)
{
    if (in == m_in && out == m_out)
        return;
    m_in = in;
    m_out = out;
    update();
}

// Measures from the groove's left edge plus half the handle, so a mark lines up with the handle's
// centre at that value. Example: groove at x 0 and 200 wide, handle 20 wide, range 0–1000: span
// 180, value 500 gives 90 + 10 = 100.
int MarkSlider::xOf(int value) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // Kept at least 1 so a groove no wider than the handle still maps values.
    const int span = std::max(groove.width() - handle.width(), 1);
    return groove.x() + handle.width() / 2 +
           QStyle::sliderPositionFromValue(minimum(), maximum(), value, span);
}

void MarkSlider::paintEvent(QPaintEvent* event)
{
    QSlider::paintEvent(event);
    if (!m_in && !m_out)
        return;
    QPainter painter(this);
    const int middle = height() / 2;
    if (m_in && m_out) {
        QColor band = kMarkColour;
        band.setAlpha(90);
        const int left = xOf(*m_in);
        // A 4-pixel band centred vertically, at least 1 wide even when out lies at or before in.
        painter.fillRect(QRect(left, middle - 2, std::max(xOf(*m_out) - left, 1), 4), band);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(kMarkColour);
    for (const std::optional<int>& mark : {m_in, m_out}) {
        // A 2-pixel tick centred on the mark, leaving a pixel free at top and bottom.
        if (mark)
            painter.drawRect(QRect(xOf(*mark) - 1, 1, 2, height() - 2));
    }
}
