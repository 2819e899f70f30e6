// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/files/uniquehandle.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstddef>
#include <deque>

class FrameGrabber;
class QImage;
class QThread;

// One snapshot from start to end: the recording playback holds opened again by its descriptor
// (fsutil::reopenRegularFile, never by its name), its picture at the position taken at the
// recording's own size (FrameGrabber), encoded as PNG and saved (snapshot::save) on a thread of its
// own, and the answer: saved() or failed(). One snapshot at a time; those asked for meanwhile
// wait their turn (kMaxWaiting at most), and one more is refused().
//
// The playback area owns one and hosts it: the area keeps its keys, its menu and what it shows
// (the notice, the message box); the flow shows nothing.
class SnapshotFlow : public QObject
{
    Q_OBJECT
public:
    explicit SnapshotFlow(QObject* parent = nullptr);
    // Gives up the picture being taken and waits for one being written: a file is never left
    // half done. Neither signal follows.
    ~SnapshotFlow() override;
    SnapshotFlow(const SnapshotFlow&) = delete;
    SnapshotFlow& operator=(const SnapshotFlow&) = delete;

    // Where snapshots go: `folder` (kept bytes, see fsutil::pathFromNative), or, when empty,
    // snapshot::defaultFolder() at the time of each snapshot.
    void setFolder(const QString& folder) { m_folder = folder; }

    // How many snapshots may wait behind the one under way; one more is refused (refused()).
    static constexpr std::size_t kMaxWaiting = 32;

    // True from start() until the answer of the last snapshot asked for.
    bool isBusy() const { return m_grabber || m_writer || !m_waiting.empty(); }

    // Takes the picture shown at `seconds` of the recording open as `recording` (the descriptor
    // playback holds, opened again here, so what is saved is what is shown even when another file
    // was renamed over its name), named after `recordingPath` (the exact bytes of its path).
    // While a snapshot is under way the new one waits its turn (kMaxWaiting at most, in order,
    // each with its own position); when that many wait already it is refused: refused() follows
    // before this returns false. A descriptor that cannot be opened again fails at once, before
    // this returns; every other answer comes from the event loop.
    bool start(const fsutil::Descriptor& recording, const QByteArray& recordingPath,
               double seconds);

    // Another recording (or none) is open: the picture being taken and those waiting are given up
    // and the recording let go of at once, no failed() follows. A picture already being written is
    // finished and answered.
    void cancel();

Q_SIGNALS:
    // The snapshot was saved at `path` (kept bytes).
    void saved(const QString& path);
    // No snapshot: `message` for the user (snapshot::notTakenText, snapshot::notSavedText), and
    // the `reason` alone.
    void failed(const QString& message, const QString& reason);
    // Not taken: too many snapshots wait already. `message` for the user.
    void refused(const QString& message);

private:
    void pictureTaken(const QByteArray& recordingPath, double seconds, const QImage& picture,
                      const QString& error);
    void dropGrabber();
    void startNext();

    // A snapshot asked for, waiting for the one under way.
    struct Waiting
    {
        fsutil::Descriptor fd; // the recording, opened again for this snapshot
        QByteArray recordingPath;
        double seconds = 0;
    };
    std::deque<Waiting> m_waiting;

    QString m_folder;
    FrameGrabber* m_grabber = nullptr; // the picture being taken
    QThread* m_writer = nullptr;       // the picture being encoded and saved
};
