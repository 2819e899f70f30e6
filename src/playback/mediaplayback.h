// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QWidget>

// The playback control as the main window sees it. The window only tells it what to open, when to
// play or stop and how fast; it reads no result and answers one signal. An implementation must
// accept every call without failing, even for a file it cannot open, and must accept calls made
// from inside a PlaybackEnded handler.
//
// The member names are the control's own (LoadFlag, MediaFile, ...), kept so that the window's
// code reads like the form it was drawn from.
class MediaPlayBack : public QWidget
{
    Q_OBJECT
public:
    explicit MediaPlayBack(QWidget* parent = nullptr) : QWidget(parent) {}

    // Always set to false before a file is opened; accepted, has no further effect.
    virtual void LoadFlag(bool value) = 0;
    // Opens the file at `nativePath` (the exact bytes of the path on disk). The empty path closes
    // the open file so that it can be deleted: no handle is left on it afterwards.
    virtual void MediaFile(const QByteArray& nativePath) = 0;
    // Plays the file just set.
    virtual void Play() = 0;
    // With true, PlaybackEnded follows when the open file has played to its end.
    virtual void ContinuousPlay(bool value) = 0;
    // Stops playback.
    virtual void Stop() = 0;
    // 1, 2, 4, 8 or 16 times normal speed; applies at once and to files opened later.
    virtual void PlaySpeed(qint32 factor) = 0;

Q_SIGNALS:
    // The open file has played to its end (not raised when it is stopped or replaced).
    void PlaybackEnded();
    // The user asked, in the playback area, to export the open recording. The window, which
    // knows the list and the recording folder, carries it out.
    void exportRequested();
    // The user asked, in the playback area, to export the clip between the in and out marks
    // (seconds) of the recording at `nativePath` (its exact bytes).
    void clipExportRequested(const QByteArray& nativePath, double in, double out);
};

// An empty playback area: accepts every call and plays nothing. Used where no engine is wanted.
class PlaceholderPlayback : public MediaPlayBack
{
    Q_OBJECT
public:
    explicit PlaceholderPlayback(QWidget* parent = nullptr);

    void LoadFlag(bool) override {}
    void MediaFile(const QByteArray&) override {}
    void Play() override {}
    void ContinuousPlay(bool) override {}
    void Stop() override {}
    void PlaySpeed(qint32) override {}

protected:
    void paintEvent(QPaintEvent* event) override;
};
