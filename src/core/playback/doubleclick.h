// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QtGlobal>

// Tells a double click on one surface (the playback picture) from two single clicks: the second
// press must follow a press on the same surface, with the platform's double-click interval and
// within its distance on either axis.
//
// Qt 6.4 also reports a double click for two presses in two windows (a menu item, then the
// full-screen window that it opened) as long as they come quickly, since it compares each press
// with the last one anywhere; only presses the surface itself saw count here. The surface reports
// every press on itself: a plain one with pressed(), one that Qt reports as a double click with
// doublePressed(). Positions are global, times the events' own (milliseconds).
class DoubleClick
{
public:
    struct Limits
    {
        int intervalMs = 400; // the longest time from the first press to the second, exclusive
        int distance = 5;     // the farthest the second press may be, on either axis
    };

    // A press that is no double click: the one the next press is measured against.
    void pressed(quint64 timestamp, QPoint position);
    // A press that the platform reports as the second of a double click. True when it completes
    // one on this surface too; then the next press starts afresh. Otherwise it counts as a first
    // press.
    bool doublePressed(quint64 timestamp, QPoint position, Limits limits);
    // No press to measure against: one went elsewhere, or the surface changed windows.
    void forget() { m_valid = false; }

private:
    bool m_valid = false;
    quint64 m_timestamp = 0;
    QPoint m_position;
};
