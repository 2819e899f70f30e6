// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/framegrabber.h"

#include "core/files/fsutil.h"
#include "core/logging.h"
#include "playback/mpvsession.h"

#include <QMetaObject>

#include <mpv/client.h>

#include <utility>

namespace {

using logging::lcMpv;

// Tags for the two asynchronous commands, carried back as reply_userdata, so that a reply can be
// matched to its command. Only a Picture reply holds the frame; a failed reply to either ends the
// grab.
enum Request : quint64
{
    Load = 1,
    Picture,
};

// The picture in a reply of screenshot-raw: "bgr0" pixels, each line `stride` bytes.
QImage pictureFromReply(const mpv_node& result)
{
    // A reply that is not a map gives a null image, which drainEvents reports as "no picture".
    if (result.format != MPV_FORMAT_NODE_MAP)
        return {};
    qint64 width = 0;
    qint64 height = 0;
    qint64 stride = 0;
    QByteArray format;
    const mpv_byte_array* data = nullptr;
    const mpv_node_list* map = result.u.list;
    // Entries whose key is unknown or whose value has another format are skipped. A repeated key
    // keeps its last value.
    for (int i = 0; i < map->num; ++i) {
        const mpv_node& value = map->values[i];
        const QByteArray key(map->keys[i]);
        if (value.format == MPV_FORMAT_INT64 && key == "w")
            width = value.u.int64;
        else if (value.format == MPV_FORMAT_INT64 && key == "h")
            height = value.u.int64;
        else if (value.format == MPV_FORMAT_INT64 && key == "stride")
            stride = value.u.int64;
        else if (value.format == MPV_FORMAT_STRING && key == "format")
            format = value.u.string;
        else if (value.format == MPV_FORMAT_BYTE_ARRAY && key == "data")
            data = value.u.ba;
    }
    // The last line needs only width * 4 bytes, so the data must hold stride * (height - 1) +
    // width * 4 bytes. For example, width 2, height 3 and stride 16 need 16 * 2 + 8 = 40 bytes.
    // The pixel count is checked against kMaxPixels before any image is allocated.
    if (format != "bgr0" || !data || width <= 0 || height <= 0 ||
        width * height > MpvSession::kMaxPixels || stride < width * 4 ||
        qint64(data->size) < stride * (height - 1) + width * 4)
        return {};
    QImage picture(int(width), int(height), QImage::Format_RGB32);
    // Allocation can fail for a large picture, giving a null image.
    if (picture.isNull())
        return {};
    const auto* bytes = static_cast<const uchar*>(data->data);
    for (int y = 0; y < picture.height(); ++y) {
        const uchar* from = bytes + qint64(y) * stride;
        auto* to = reinterpret_cast<QRgb*>(picture.scanLine(y));
        // Each source pixel is 4 bytes: blue, green, red, then an unused byte. qRgb builds an
        // opaque pixel from red, green and blue.
        for (int x = 0; x < picture.width(); ++x, from += 4)
            to[x] = qRgb(from[2], from[1], from[0]);
    }
    return picture;
}

} // namespace

FrameGrabber::FrameGrabber(QObject* parent) : QObject(parent) {}

FrameGrabber::~FrameGrabber()
{
    // Destroying the grabber mid-grab stops the player and closes the file without emitting
    // finished.
    release();
}

// libmpv may call this from any thread. It only queues drainEvents onto the grabber's own thread.
void FrameGrabber::wakeupCallback(void* grabber)
{
    QMetaObject::invokeMethod(static_cast<FrameGrabber*>(grabber), &FrameGrabber::drainEvents,
                              Qt::QueuedConnection);
}

void FrameGrabber::grab(fsutil::Descriptor fd, double seconds)
{
    // The descriptor is taken before any check, so release closes it on every path, refusals
    // included.
    m_fd = std::move(fd);
    const auto refuse = [this](const QString& why) {
        // Delivered from the event loop, like every other answer.
        QMetaObject::invokeMethod(
            this, [this, why] { finish({}, why); }, Qt::QueuedConnection);
    };
    // A grab already running, or no open file, is refused.
    if (m_mpv || !m_fd) {
        refuse(QStringLiteral("no file"));
        return;
    }
    m_mpv = mpv_create();
    if (!m_mpv) {
        refuse(QStringLiteral("the player could not be created"));
        return;
    }
    // A negative time starts at 0. For example, 12.5 becomes "12.500000".
    const QByteArray start = QByteArray::number(std::max(0.0, seconds), 'f', 6);
    // complete gathers every option's result. Each option is still tried after one fails, and the
    // start is refused if any failed.
    bool complete = MpvSession::applyReadingLimits(m_mpv, MpvSession::ForWindow::Native);
    // Pictures only, decoded at their own size, and none shown anywhere.
    for (const auto& [name, value] : {std::pair{"vo", "null"},
                                      {"ao", "null"},
                                      {"aid", "no"},
                                      {"sid", "no"},
                                      {"hr-seek", "yes"},
                                      {"hr-seek-framedrop", "no"},
                                      // One decoding thread: a few pictures from the key frame
                                      // are decoded, and each thread would hold pictures of its
                                      // own (about 250 MiB more for 4K).
                                      {"vd-lavc-threads", "1"},
                                      {"start", start.constData()}})
        complete = mpv_set_option_string(m_mpv, name, value) >= 0 && complete;
    // m_mpv is cleared so that release does not destroy the player a second time.
    if (!complete || mpv_initialize(m_mpv) < 0) {
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        refuse(QStringLiteral("the player could not be started"));
        return;
    }
    mpv_request_log_messages(m_mpv, "no");
    mpv_set_wakeup_callback(m_mpv, wakeupCallback, this);
    // The player reads the already open file through its descriptor number, not by path.
    const QByteArray url = "fd://" + QByteArray::number(m_fd.get());
    const char* load[] = {"loadfile", url.constData(), nullptr};
    // After a failed load the player stays until the queued finish releases it.
    if (const int error = mpv_command_async(m_mpv, Load, load); error < 0)
        refuse(QString::fromUtf8(mpv_error_string(error)));
}

void FrameGrabber::drainEvents()
{
    // A zero timeout never blocks. The loop stops when the queue is empty, once an outcome is
    // given, or when release has cleared m_mpv.
    while (m_mpv && !m_done) {
        const mpv_event* event = mpv_wait_event(m_mpv, 0);
        switch (event->event_id) {
        case MPV_EVENT_NONE:
            return;
        case MPV_EVENT_PLAYBACK_RESTART:
            // The picture at the time asked for has been decoded: take it once.
            if (!m_asked) {
                m_asked = true;
                const char* take[] = {"screenshot-raw", "video", nullptr};
                if (const int error = mpv_command_async(m_mpv, Picture, take); error < 0)
                    finish({}, QString::fromUtf8(mpv_error_string(error)));
            }
            break;
        case MPV_EVENT_COMMAND_REPLY:
            if (event->error < 0) {
                finish({}, QString::fromUtf8(mpv_error_string(event->error)));
            } else if (event->reply_userdata == Picture) {
                const QImage picture =
                    pictureFromReply(static_cast<const mpv_event_command*>(event->data)->result);
                finish(picture, picture.isNull() ? QStringLiteral("no picture") : QString());
            }
            break;
        // The file ended before a picture was taken. An error ending reports mpv's error; any
        // other ending means no picture was reached at that time.
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<const mpv_event_end_file*>(event->data);
            finish({}, end->reason == MPV_END_FILE_REASON_ERROR
                           ? QString::fromUtf8(mpv_error_string(end->error))
                           : QStringLiteral("no picture at that time"));
            break;
        }
        default:
            break;
        }
    }
}

void FrameGrabber::cancel()
{
    // m_done is set first so that an outcome already queued, such as a refusal, emits nothing.
    m_done = true;
    release();
}

void FrameGrabber::finish(const QImage& picture, const QString& error)
{
    // Only the first outcome is reported. A later event, such as END_FILE after the picture reply,
    // is ignored.
    if (m_done)
        return;
    m_done = true;
    release();
    if (picture.isNull())
        qCWarning(lcMpv, "no snapshot: %s", qUtf8Printable(error));
    Q_EMIT finished(picture, error);
}

void FrameGrabber::release()
{
    // The player's reads end at once: the number now names /dev/null. Should that fail, the
    // file is closed below all the same, once the player has ended.
    if (m_fd)
        (void)fsutil::pointAtEmptyDevice(m_fd);
    if (m_mpv) {
        // The callback is cleared before destroying the player. Any drainEvents already queued
        // then finds m_mpv null and returns.
        mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
    }
    // The file itself is closed last, after the player has ended.
    m_fd.reset();
}
