// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/files/uniquehandle.h"

#include <QImage>
#include <QObject>
#include <QString>

struct mpv_handle;

// Takes one picture of a recording at the recording's own size, for a snapshot.
//
// The window's player hands its pictures on already fitted to full HD (MpvSession), so its
// screenshots of a larger recording are smaller than the recording. A second, hidden player
// therefore reads the file: with every limit on what the window's player reads, without that
// scaling, without sound and without video output, it opens the descriptor paused at the time
// asked for, with an exact seek (the picture shown at that time, not the key frame before it),
// and hands over the decoded picture (mpv's screenshot-raw of the video, before any filter but
// the conversion to RGB). Its events arrive on the user-interface thread; nothing waits for it.
//
// One grab per object. Destroying the object lets go of the file at once (its descriptor is
// pointed at /dev/null, as MpvSession::stop() does) and ends the player.
class FrameGrabber : public QObject
{
    Q_OBJECT
public:
    explicit FrameGrabber(QObject* parent = nullptr);
    ~FrameGrabber() override;
    FrameGrabber(const FrameGrabber&) = delete;
    FrameGrabber& operator=(const FrameGrabber&) = delete;

    // Starts taking the picture shown at `seconds` of the regular file open for reading at `fd`,
    // which the grabber owns from here on. finished() follows, also when the player cannot start.
    void grab(fsutil::Descriptor fd, double seconds);
    // Gives up: the file is let go of and the player ended now; finished() does not follow.
    void cancel();

Q_SIGNALS:
    // The picture (RGB32, the recording's own size), or a null picture and why there is none.
    void finished(const QImage& picture, const QString& error);

private:
    static void wakeupCallback(void* grabber);
    void drainEvents();
    void finish(const QImage& picture, const QString& error);
    void release();

    mpv_handle* m_mpv = nullptr;
    fsutil::Descriptor m_fd;
    bool m_done = false;
    bool m_asked = false; // the picture has been asked for
};
