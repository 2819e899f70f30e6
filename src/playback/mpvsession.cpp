#include "playback/mpvsession.h"

#include <QDeadlineTimer>
#include <QMetaObject>

#include <mpv/client.h>
#include <mpv/render.h>

#include <algorithm>
#include <clocale>
#include <vector>

namespace {

// Ids of the observed properties, handed back in each change event.
enum Observed : quint64
{
    TimePos = 1,
    Duration,
    Pause,
};

constexpr int kKeptEnds = 32;

MpvSession::EndReason endReason(int reason)
{
    switch (reason) {
    case MPV_END_FILE_REASON_EOF:
        return MpvSession::EndReason::Eof;
    case MPV_END_FILE_REASON_STOP:
    case MPV_END_FILE_REASON_QUIT:
        return MpvSession::EndReason::Stop;
    case MPV_END_FILE_REASON_ERROR:
        return MpvSession::EndReason::Error;
    default:
        return MpvSession::EndReason::Other;
    }
}

} // namespace

void MpvSession::wakeupCallback(void* session)
{
    auto* self = static_cast<MpvSession*>(session);
    QMetaObject::invokeMethod(self, &MpvSession::drainEvents, Qt::QueuedConnection);
}

void MpvSession::renderUpdateCallback(void* session)
{
    auto* self = static_cast<MpvSession*>(session);
    QMetaObject::invokeMethod(self, &MpvSession::handleRenderUpdate, Qt::QueuedConnection);
}

MpvSession::MpvSession(const QByteArray& audioOutput, QObject* parent) : QObject(parent)
{
    std::setlocale(LC_NUMERIC, "C");
    m_mpv = mpv_create();
    if (!m_mpv)
        return;

    // The player is a picture in our window: no configuration files, scripts, key bindings,
    // on-screen display, terminal output or look-ups of files next to the recording.
    const std::pair<const char*, const char*> options[] = {
        {"config", "no"},
        {"terminal", "no"},
        {"vo", "libmpv"},
        {"hwdec", "no"},
        {"idle", "yes"},
        // The end of a file is the player's end-file event, which names the file it belongs to;
        // the last picture stays in our own image.
        {"keep-open", "no"},
        {"pause", "yes"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"osc", "no"},
        {"osd-level", "0"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"sub-auto", "no"},
        {"audio-file-auto", "no"},
        {"cover-art-auto", "no"},
        {"audio-display", "no"},
        {"stop-screensaver", "no"},
        {"sw-fast", "yes"},
    };
    // An option that this libmpv build does not know is left out; none of them is essential.
    for (const auto& [name, value] : options)
        mpv_set_option_string(m_mpv, name, value);
    if (!audioOutput.isEmpty())
        mpv_set_option_string(m_mpv, "ao", audioOutput.constData());

    if (mpv_initialize(m_mpv) < 0) {
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return;
    }

    mpv_observe_property(m_mpv, TimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, Duration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, Pause, "pause", MPV_FORMAT_FLAG);

    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&m_render, m_mpv, params) < 0) {
        m_render = nullptr;
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return;
    }
    mpv_render_context_set_update_callback(m_render, renderUpdateCallback, this);
    mpv_set_wakeup_callback(m_mpv, wakeupCallback, this);
}

MpvSession::~MpvSession()
{
    // After these return libmpv calls neither callback again; queued calls die with this object.
    if (m_render) {
        mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
        mpv_render_context_free(m_render);
    }
    if (m_mpv) {
        mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
        mpv_terminate_destroy(m_mpv);
    }
}

quint64 MpvSession::command(std::initializer_list<const char*> args)
{
    if (!isValid())
        return 0;
    std::vector<const char*> argv(args);
    argv.push_back(nullptr);
    const quint64 request = ++m_lastRequest;
    return mpv_command_async(m_mpv, request, argv.data()) >= 0 ? request : 0;
}

quint64 MpvSession::loadFile(const QByteArray& nativePath)
{
    if (nativePath.isEmpty() || nativePath.contains('\0'))
        return 0;
    const quint64 request = command({"loadfile", nativePath.constData(), "replace"});
    if (request != 0)
        m_loadRequests.insert(request);
    return request;
}

void MpvSession::stop()
{
    command({"stop"});
}

bool MpvSession::stopAndWait(int timeoutMs)
{
    if (!isValid())
        return true;
    m_stopRequest = command({"stop"});
    m_stopAnswered = m_stopRequest == 0;
    // Once the stop is answered, every file the player started before it has been announced
    // (events arrive in order), so only those in m_openFiles can still be open.
    const QDeadlineTimer deadline(timeoutMs);
    while (!(m_stopAnswered && m_openFiles.isEmpty()) && !deadline.hasExpired()) {
        // Pictures due meanwhile are drawn, or the player would stall waiting for them.
        if (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME)
            Q_EMIT frameReady();
        const double wait = std::min<qint64>(deadline.remainingTime(), 10) / 1000.0;
        const mpv_event* event = mpv_wait_event(m_mpv, wait);
        if (event->event_id != MPV_EVENT_NONE)
            handleEvent(*event);
    }
    m_stopRequest = 0;
    return m_stopAnswered && m_openFiles.isEmpty();
}

std::optional<MpvSession::End> MpvSession::endOf(qint64 entry) const
{
    const auto it = m_recentEnds.constFind(entry);
    if (it == m_recentEnds.constEnd())
        return std::nullopt;
    return *it;
}

void MpvSession::setPaused(bool paused)
{
    if (!isValid())
        return;
    int flag = paused ? 1 : 0;
    mpv_set_property_async(m_mpv, 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvSession::setSpeed(double factor)
{
    if (!isValid())
        return;
    mpv_set_property_async(m_mpv, 0, "speed", MPV_FORMAT_DOUBLE, &factor);
}

void MpvSession::seekTo(double seconds)
{
    if (!m_openFiles.isEmpty())
        command({"seek", QByteArray::number(seconds, 'f', 3).constData(), "absolute+exact"});
}

void MpvSession::seekBy(double seconds)
{
    if (!m_openFiles.isEmpty())
        command({"seek", QByteArray::number(seconds, 'f', 3).constData(), "relative+exact"});
}

void MpvSession::stepFrame(int direction)
{
    if (!m_openFiles.isEmpty() && direction != 0)
        command({direction > 0 ? "frame-step" : "frame-back-step"});
}

void MpvSession::render(uchar* pixels, QSize size, qsizetype stride)
{
    if (!isValid() || !pixels || size.isEmpty())
        return;
    int dimensions[2] = {size.width(), size.height()};
    size_t bytesPerLine = static_cast<size_t>(stride);
    int block = 0; // the user-interface thread never waits for a frame's display time
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    char format[] = "bgr0"; // 0xffRRGGBB as a little-endian 32-bit word
#else
    char format[] = "0rgb";
#endif
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, dimensions},           {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &bytesPerLine},      {MPV_RENDER_PARAM_SW_POINTER, pixels},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block}, {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(m_render, params);
}

void MpvSession::drainEvents()
{
    if (!m_mpv)
        return;
    for (;;) {
        const mpv_event* event = mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            return;
        handleEvent(*event);
    }
}

void MpvSession::handleRenderUpdate()
{
    if (m_render && (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME))
        Q_EMIT frameReady();
}

void MpvSession::handleEvent(const mpv_event& event)
{
    // Everything is copied out of the event before a signal goes out: the event's memory is only
    // valid until the next mpv_wait_event().
    switch (event.event_id) {
    case MPV_EVENT_START_FILE: {
        const qint64 entry =
            static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
        m_openFiles.insert(entry);
        Q_EMIT fileStarted(entry);
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        Q_EMIT fileLoaded();
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        Q_EMIT playbackRestarted();
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        const qint64 entry = end->playlist_entry_id;
        const End how{endReason(end->reason), end->error};
        m_openFiles.remove(entry);
        m_recentEnds.insert(entry, how);
        while (m_recentEnds.size() > kKeptEnds)
            m_recentEnds.remove(m_oldestKeptEnd++);
        Q_EMIT fileEnded(entry, how.reason, how.error);
        break;
    }
    case MPV_EVENT_COMMAND_REPLY: {
        const quint64 request = event.reply_userdata;
        if (request != 0 && request == m_stopRequest)
            m_stopAnswered = true;
        if (!m_loadRequests.remove(request))
            break;
        qint64 entry = 0;
        const auto* reply = static_cast<const mpv_event_command*>(event.data);
        if (event.error >= 0 && reply && reply->result.format == MPV_FORMAT_NODE_MAP) {
            const mpv_node_list* map = reply->result.u.list;
            for (int i = 0; i < map->num; ++i) {
                if (qstrcmp(map->keys[i], "playlist_entry_id") == 0 &&
                    map->values[i].format == MPV_FORMAT_INT64)
                    entry = map->values[i].u.int64;
            }
        }
        Q_EMIT loadAnswered(request, entry);
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        // An unavailable property (no file open) arrives without a value: it counts as 0 / no.
        double number = 0;
        bool flag = false;
        if (property->format == MPV_FORMAT_DOUBLE)
            number = *static_cast<const double*>(property->data);
        else if (property->format == MPV_FORMAT_FLAG)
            flag = *static_cast<const int*>(property->data) != 0;
        switch (event.reply_userdata) {
        case TimePos:
            Q_EMIT positionChanged(number);
            break;
        case Duration:
            Q_EMIT durationChanged(number);
            break;
        case Pause:
            Q_EMIT pausedChanged(flag);
            break;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
}
