// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "playback/mediaplayback.h"

#include <QStringList>

#include <utility>

// A playback control that plays nothing and records every call, in order, as text such as
// "LoadFlag(false)", "MediaFile(/rec/a.hgd)", "Play()", "ContinuousPlay(true)", "Stop()",
// "PlaySpeed(16)". endPlayback() raises PlaybackEnded as the real control does at a file's end.
class RecordingPlayback : public MediaPlayBack
{
    Q_OBJECT
public:
    using MediaPlayBack::MediaPlayBack;

    QStringList calls;
    QByteArray openFile; // what MediaFile last set ("" after closing)

    void LoadFlag(bool value) override { record(QStringLiteral("LoadFlag(%1)").arg(flag(value))); }
    void MediaFile(const QByteArray& nativePath) override
    {
        openFile = nativePath;
        record(QStringLiteral("MediaFile(%1)").arg(QString::fromUtf8(nativePath)));
    }
    void Play() override { record(QStringLiteral("Play()")); }
    void ContinuousPlay(bool value) override
    {
        record(QStringLiteral("ContinuousPlay(%1)").arg(flag(value)));
    }
    void Stop() override { record(QStringLiteral("Stop()")); }
    void PlaySpeed(qint32 factor) override { record(QStringLiteral("PlaySpeed(%1)").arg(factor)); }

    void endPlayback() { Q_EMIT PlaybackEnded(); }
    // Calls recorded since the last take, which empties the record.
    QStringList take() { return std::exchange(calls, {}); }

private:
    static QString flag(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
    void record(const QString& call) { calls.append(call); }
};
