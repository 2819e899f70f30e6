// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The in and out marks of a clip on the recording open in the playback area.
//
// - A mark is set at a position of the open recording (the position the area shows); setting it
//   again moves it.
// - Another recording, or none, clears both; the same recording opened again keeps them.
// - The out mark never lies before the in mark: a mark that would put it there is refused and
//   the marks stay as they were. Both at one place is a range (the clip then holds the pictures
//   from the key frame before it to the one there).
// - A clip can be exported once both are set.
class ClipMarks
{
public:
    enum class Change
    {
        Set,
        OutBeforeIn, // refused: the out mark would lie before the in mark
        NoRecording, // refused: no recording is open
    };

    // The recording the marks are for (its exact bytes); another one clears them.
    void setRecording(const QByteArray& nativePath);
    Change setIn(double seconds);
    Change setOut(double seconds);

    const QByteArray& recording() const { return m_recording; }
    std::optional<double> in() const { return m_in; }
    std::optional<double> out() const { return m_out; }
    bool hasRange() const { return m_in && m_out; }

    // Why a change was refused, for a message box; empty for Change::Set.
    static QString refusalText(Change change);

private:
    QByteArray m_recording;
    std::optional<double> m_in;
    std::optional<double> m_out;
};
