// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/playback/clipmarks.h"

#include <cmath>

namespace {

// A position as a mark: unknown and negative positions are the recording's start.
double markAt(double seconds)
{
    // NaN, infinities and negatives become 0: markAt(-1.5) is 0.
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

} // namespace

void ClipMarks::setRecording(const QByteArray& nativePath)
{
    // Reopening the same path keeps both marks.
    if (nativePath == m_recording)
        return;
    m_recording = nativePath;
    m_in.reset();
    m_out.reset();
}

ClipMarks::Change ClipMarks::setIn(double seconds)
{
    if (m_recording.isEmpty())
        return Change::NoRecording;
    const double at = markAt(seconds);
    // Equal marks are allowed; with out at 5, in at 7 is refused and nothing changes.
    if (m_out && *m_out < at)
        return Change::OutBeforeIn;
    m_in = at;
    return Change::Set;
}

ClipMarks::Change ClipMarks::setOut(double seconds)
{
    if (m_recording.isEmpty())
        return Change::NoRecording;
    const double at = markAt(seconds);
    // Same rule seen from the out side: out at 3 with in at 4 is refused.
    if (m_in && at < *m_in)
        return Change::OutBeforeIn;
    m_out = at;
    return Change::Set;
}

QString ClipMarks::refusalText(Change change)
{
    switch (change) {
    case Change::Set:
        return {};
    case Change::OutBeforeIn:
        return QStringLiteral("出點不能在入點之前。");
    case Change::NoRecording:
        return QStringLiteral("沒有開啟的錄影。");
    }
    // Reached only for a value outside the enumerators.
    return {};
}
