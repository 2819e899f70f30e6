// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/playback/doubleclick.h"

#include <algorithm>
#include <cstdlib>

void DoubleClick::pressed(quint64 timestamp, QPoint position)
{
    m_valid = true;
    m_timestamp = timestamp;
    m_position = position;
}

// A negative interval is clamped to 0, so no press is then in time; the clock test comes first, so
// the unsigned subtraction cannot wrap.
bool DoubleClick::doublePressed(quint64 timestamp, QPoint position, Limits limits)
{
    // A clock that went back (another source of events) gives no double click.
    const bool inTime =
        m_valid && timestamp >= m_timestamp &&
        timestamp - m_timestamp < static_cast<quint64>(std::max(limits.intervalMs, 0));
    const QPoint moved = position - m_position;
    const bool near =
        std::abs(moved.x()) <= limits.distance && std::abs(moved.y()) <= limits.distance;
    if (inTime && near) {
        // A third quick press then starts afresh instead of pairing with this one.
        forget();
        return true;
    }
    // Otherwise this press becomes the first press for the next one.
    pressed(timestamp, position);
    return false;
}
