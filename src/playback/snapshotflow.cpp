// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/snapshotflow.h"

#include "core/files/errortext.h"
#include "core/files/fsutil.h"
#include "core/files/result.h"
#include "core/playback/playbacktexts.h"
#include "core/playback/recordingcheck.h"
#include "core/playback/snapshot.h"
#include "playback/framegrabber.h"

#include <QBuffer>
#include <QImage>
#include <QThread>

#include <cerrno>
#include <memory>
#include <utility>

SnapshotFlow::SnapshotFlow(QObject* parent) : QObject(parent) {}

SnapshotFlow::~SnapshotFlow()
{
    m_waiting.clear();
    dropGrabber();
    if (m_writer) {
        // A snapshot being written is finished: a file is never left half done.
        disconnect(m_writer, nullptr, this, nullptr);
        m_writer->wait();
        delete m_writer;
    }
}

bool SnapshotFlow::start(const fsutil::Descriptor& recording, const QByteArray& recordingPath,
                         double seconds)
{
    if (m_waiting.size() >= kMaxWaiting) {
        Q_EMIT refused(snapshot::tooManyText());
        return false;
    }
    // The file the picture on screen comes from, opened again by its descriptor, never by its
    // name: a file renamed over that name meanwhile is not what is shown. An open of its own, so
    // that the grabber's reads never move the player's position.
    fsutil::OpenedFile file = fsutil::reopenRegularFile(recording);
    if (!file.fd) {
        const QString reason = file.notAFile
                                   ? playbacktexts::problemText(RecordingProblem::NotAFile)
                                   : fsutil::errorText(file.error);
        Q_EMIT failed(snapshot::notTakenText(reason), reason);
        return true;
    }
    m_waiting.push_back({std::move(file.fd), recordingPath, seconds});
    startNext();
    return true;
}

void SnapshotFlow::startNext()
{
    if (m_grabber || m_writer || m_waiting.empty())
        return;
    Waiting next = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_grabber = new FrameGrabber(this);
    connect(m_grabber, &FrameGrabber::finished, this,
            [this, recordingPath = next.recordingPath,
             seconds = next.seconds](const QImage& picture, const QString& error) {
                dropGrabber();
                pictureTaken(recordingPath, seconds, picture, error);
            });
    m_grabber->grab(std::move(next.fd), next.seconds);
}

void SnapshotFlow::cancel()
{
    m_waiting.clear();
    dropGrabber();
}

void SnapshotFlow::dropGrabber()
{
    if (!m_grabber)
        return;
    m_grabber->disconnect(this);
    m_grabber->cancel();      // lets go of the file now
    m_grabber->deleteLater(); // it may be emitting
    m_grabber = nullptr;
}

void SnapshotFlow::pictureTaken(const QByteArray& recordingPath, double seconds,
                                const QImage& picture, const QString& error)
{
    if (picture.isNull()) {
        Q_EMIT failed(snapshot::notTakenText(error), error);
        startNext();
        return;
    }
    // Encoding a 4K picture takes about half a second: it is done, and the file written, on a
    // thread of its own, and the answer comes back here through the event loop.
    const QString folder = m_folder.isEmpty() ? snapshot::defaultFolder() : m_folder;
    auto result = std::make_shared<fsutil::Result<QString>>(fsutil::Failure{ECANCELED});
    auto encoded = std::make_shared<bool>(false);
    m_writer = QThread::create([picture, recordingPath, seconds, folder, result, encoded] {
        QImage image = picture;
        for (const auto& [key, value] : snapshot::textFields(recordingPath, seconds))
            image.setText(key, value);
        QByteArray png;
        QBuffer buffer(&png);
        *encoded = buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG");
        if (*encoded)
            *result = snapshot::save(folder, recordingPath, seconds, png);
    });
    m_writer->setObjectName(QStringLiteral("snapshot"));
    connect(m_writer, &QThread::finished, this, [this, folder, result, encoded] {
        m_writer->deleteLater();
        m_writer = nullptr;
        if (!*encoded) {
            const QString reason = snapshot::notEncodedReason();
            Q_EMIT failed(snapshot::notTakenText(reason), reason);
        } else if (!*result) {
            Q_EMIT failed(snapshot::notSavedText(folder, result->error()),
                          fsutil::errorText(result->error()));
        } else {
            Q_EMIT saved(**result);
        }
        startNext();
    });
    m_writer->start();
}
