// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/mpvsession.h"

#include "core/files/errortext.h"
#include "core/files/fsutil.h"
#include "core/logging.h"
#include "core/playback/readinglimits.h"

#include <QMetaObject>

#include <mpv/client.h>
#include <mpv/render.h>

#include <algorithm>
#include <clocale>
#include <limits>
#include <utility>
#include <vector>

namespace {

using logging::lcMpv;

// Ids of the observed properties, handed back in each change event.
enum Observed : quint64
{
    TimePos = 1,
    Duration,
    Pause,
    DisplayWidth,
    DisplayHeight,
};

// Sets a key/value-list option from pairs, without quoting rules for values that hold commas.
bool setKeyValueOption(mpv_handle* mpv, const char* name,
                       std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    std::vector<char*> keys;
    std::vector<mpv_node> values;
    for (const auto& [key, value] : pairs) {
        keys.push_back(const_cast<char*>(key));
        mpv_node node{};
        node.format = MPV_FORMAT_STRING;
        node.u.string = const_cast<char*>(value);
        values.push_back(node);
    }
    mpv_node_list list{};
    list.num = int(pairs.size());
    list.keys = keys.data();
    list.values = values.data();
    mpv_node map{};
    map.format = MPV_FORMAT_NODE_MAP;
    map.u.list = &list;
    return mpv_set_option(mpv, name, MPV_FORMAT_NODE, &map) >= 0;
}

EndReason endReason(int reason)
{
    switch (reason) {
    case MPV_END_FILE_REASON_EOF:
        return EndReason::Eof;
    case MPV_END_FILE_REASON_STOP:
    case MPV_END_FILE_REASON_QUIT:
        return EndReason::Stop;
    case MPV_END_FILE_REASON_ERROR:
        return EndReason::Error;
    default:
        return EndReason::Other;
    }
}

PlayerError playerError(int error)
{
    switch (error) {
    case MPV_ERROR_SUCCESS:
        return PlayerError::None;
    case MPV_ERROR_UNKNOWN_FORMAT:
        return PlayerError::UnknownFormat;
    case MPV_ERROR_NOTHING_TO_PLAY:
        return PlayerError::NothingToPlay;
    case MPV_ERROR_LOADING_FAILED:
        return PlayerError::LoadingFailed;
    default:
        return PlayerError::Other;
    }
}

// One of the player's own log lines ("[ffmpeg/demuxer] ...: error"), on replay.mpv.
void logPlayerMessage(const mpv_event_log_message& message)
{
    QByteArray text(message.text);
    while (text.endsWith('\n'))
        text.chop(1);
    if (message.log_level <= MPV_LOG_LEVEL_FATAL)
        qCCritical(lcMpv, "player %s [%s]: %s", message.level, message.prefix, text.constData());
    else
        qCWarning(lcMpv, "player %s [%s]: %s", message.level, message.prefix, text.constData());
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

bool MpvSession::applyReadingLimits(mpv_handle* mpv, ForWindow scaling)
{
    // What the player may read and hold; without any one of these it is not started at all.
    //
    // Only libavformat demuxes (mpv's own playlist, EDL, CUE, Matroska-timeline and archive
    // readers never see a file), only with the formats listed, and none of them may open another
    // file or a network address: references out of the file are blocked, and a protocol other
    // than a plain file is refused should anything try. No configuration, scripts, profiles,
    // resume data or files next to the recording are looked up.
    const QByteArray maxPixels = QByteArray::number(kMaxPixels);
    const QByteArray readAhead = QByteArray::number(kReadAheadBytes);
    const std::pair<const char*, const char*> required[] = {
        {"config", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"load-auto-profiles", "no"},
        {"resume-playback", "no"},
        {"autoload-files", "no"},
        {"sub-auto", "no"},
        {"audio-file-auto", "no"},
        {"cover-art-auto", "no"},
        {"demuxer", "lavf"},
        {"access-references", "no"},
        {"ordered-chapters", "no"},
        {"load-unsafe-playlists", "no"},
        {"cache", "no"},
        {"demuxer-max-bytes", readAhead.constData()},
        {"demuxer-max-back-bytes", "0"},
        {"demuxer-readahead-secs", "1"},
        {"idle", "yes"},
        // The end of a file is the player's end-file event, which names the file it belongs to;
        // the last picture stays in our own image.
        {"keep-open", "no"},
        {"pause", "yes"},
    };
    bool complete = true;
    for (const auto& [name, value] : required)
        complete = mpv_set_option_string(mpv, name, value) >= 0 && complete;
    complete = setKeyValueOption(mpv, "demuxer-lavf-o",
                                 {{"format_whitelist", readinglimits::kRecordingFormats},
                                  {"protocol_whitelist", readinglimits::kProtocols}}) &&
               complete;
    complete =
        setKeyValueOption(mpv, "vd-lavc-o", {{"max_pixels", maxPixels.constData()}}) && complete;

    // The player is a picture in our window: no key bindings, on-screen display or terminal
    // output. An option that this libmpv build does not know is left out; none of these matters
    // for what is read.
    const std::pair<const char*, const char*> options[] = {
        {"terminal", "no"},
        {"hwdec", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"osc", "no"},
        {"osd-level", "0"},
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"audio-display", "no"},
        {"stop-screensaver", "no"},
        {"sw-fast", "yes"},
    };
    for (const auto& [name, value] : options)
        mpv_set_option_string(mpv, name, value);
    if (scaling == ForWindow::Scaled) {
        // Pictures are scaled to the window on this thread; one larger than full HD is first
        // made to fit 1920x1080 on the player's threads, so that no picture costs the window
        // more than that. Smaller ones pass through untouched.
        complete = mpv_set_option_string(
                       mpv, "vf",
                       "lavfi=[scale=w='min(iw,1920)':h='min(ih,1080)':"
                       "force_original_aspect_ratio=decrease:force_divisible_by=2]") >= 0 &&
                   complete;
        complete = mpv_set_option_string(mpv, "vo", "libmpv") >= 0 && complete;
    }
    return complete;
}

MpvSession::MpvSession(const QByteArray& audioOutput, QObject* parent) : QObject(parent)
{
    m_mpv = mpv_create();
    if (!m_mpv) {
        // libmpv refuses to start unless numbers are read in the C locale, which main() sets.
        const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
        qCWarning(lcMpv, "the player could not be created (LC_NUMERIC is \"%s\"; it needs \"C\")",
                  numeric ? numeric : "");
        return;
    }

    const bool complete = applyReadingLimits(m_mpv, ForWindow::Scaled);
    if (!audioOutput.isEmpty())
        mpv_set_option_string(m_mpv, "ao", audioOutput.constData());

    if (!complete || mpv_initialize(m_mpv) < 0) {
        qCWarning(lcMpv, "the player could not be started%s",
                  complete ? "" : ": it refused a limit on what it reads");
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return;
    }
    // Its warnings and errors, which the terminal would otherwise show, go to replay.mpv.
    mpv_request_log_messages(m_mpv, "warn");

    mpv_observe_property(m_mpv, TimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, Duration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, Pause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, DisplayWidth, "dwidth", MPV_FORMAT_INT64);
    mpv_observe_property(m_mpv, DisplayHeight, "dheight", MPV_FORMAT_INT64);

    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (const int error = mpv_render_context_create(&m_render, m_mpv, params); error < 0) {
        qCWarning(lcMpv, "the player's software renderer could not be started: %s",
                  mpv_error_string(error));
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
    // Released first, so that a file still being read ends at once; after these return libmpv
    // calls neither callback again, and queued calls die with this object.
    releaseFiles();
    if (m_render) {
        mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
        mpv_render_context_free(m_render);
    }
    if (m_mpv) {
        mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
        mpv_terminate_destroy(m_mpv);
    }
    // The player is gone: nothing reads the descriptors any more.
    m_files.clear();
}

quint64 MpvSession::command(std::initializer_list<const char*> args)
{
    if (!isValid())
        return 0;
    std::vector<const char*> argv(args);
    argv.push_back(nullptr);
    const quint64 request = ++m_lastRequest;
    if (const int error = mpv_command_async(m_mpv, request, argv.data()); error < 0) {
        qCWarning(lcMpv, "the player took no %s request: %s", argv.front(),
                  mpv_error_string(error));
        return 0;
    }
    return request;
}

quint64 MpvSession::loadFile(fsutil::Descriptor fd)
{
    if (!fd)
        return 0;
    releaseFiles(); // the file open now is replaced
    // The player opens the descriptor as it is; "fd://" takes the number only, and the player
    // neither closes it nor opens anything by name.
    const QByteArray url = "fd://" + QByteArray::number(fd.get());
    const quint64 request = command({"loadfile", url.constData(), "replace"});
    if (request == 0)
        return 0; // the descriptor closes here
    m_loadRequests.insert(request);
    m_files.push_back({std::move(fd), request});
    return request;
}

void MpvSession::stop()
{
    const quint64 request = command({"stop"});
    if (request != 0)
        m_stopRequests.insert(request);
    releaseFiles();
}

void MpvSession::releaseFiles()
{
    // The number stays valid for the player's threads, which from now on read an empty device,
    // and the file itself has no descriptor left here. A read already under way finishes first;
    // it is one block of a local file.
    for (HandedFile& file : m_files) {
        if (file.released)
            continue;
        if (const fsutil::Result<void> released = fsutil::pointAtEmptyDevice(file.fd); !released)
            qCWarning(lcMpv, "a file handed to the player stays open until it is done: %s",
                      qUtf8Printable(fsutil::systemErrorText(released.error())));
        file.released = true;
    }
}

void MpvSession::closeFile(quint64 request)
{
    const auto file = std::find_if(m_files.begin(), m_files.end(),
                                   [request](const HandedFile& f) { return f.request == request; });
    if (file == m_files.end())
        return;
    m_files.erase(file); // closes the descriptor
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
    command({"seek", QByteArray::number(seconds, 'f', 3).constData(), "absolute+exact"});
}

void MpvSession::seekBy(double seconds)
{
    command({"seek", QByteArray::number(seconds, 'f', 3).constData(), "relative+exact"});
}

void MpvSession::stepFrame(int direction)
{
    if (direction != 0)
        command({direction > 0 ? "frame-step" : "frame-back-step"});
}

void MpvSession::setZoom(double zoom, double panX, double panY)
{
    if (!isValid())
        return;
    mpv_set_property_async(m_mpv, 0, "video-zoom", MPV_FORMAT_DOUBLE, &zoom);
    mpv_set_property_async(m_mpv, 0, "video-pan-x", MPV_FORMAT_DOUBLE, &panX);
    mpv_set_property_async(m_mpv, 0, "video-pan-y", MPV_FORMAT_DOUBLE, &panY);
}

double MpvSession::numberProperty(const char* name) const
{
    double value = std::numeric_limits<double>::quiet_NaN();
    if (isValid())
        mpv_get_property(m_mpv, name, MPV_FORMAT_DOUBLE, &value);
    return value;
}

bool MpvSession::render(uchar* pixels, QSize size, qsizetype stride)
{
    if (!isValid() || !pixels || size.isEmpty())
        return false;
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
    const int error = mpv_render_context_render(m_render, params);
    if (error < 0 && error != m_renderError)
        qCWarning(lcMpv, "the player could not draw a %dx%d picture: %s", size.width(),
                  size.height(), mpv_error_string(error));
    m_renderError = std::min(error, 0);
    return error >= 0;
}

void MpvSession::drainEvents()
{
    if (!m_mpv)
        return;
    for (;;) {
        // Never waits: with the render API in use, a wait here could hold the thread that the
        // player's video output waits for.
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
    case MPV_EVENT_START_FILE:
        Q_EMIT fileStarted(static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id);
        break;
    case MPV_EVENT_FILE_LOADED:
        Q_EMIT fileLoaded();
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        Q_EMIT playbackRestarted();
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        FileEnd how;
        how.reason = endReason(end->reason);
        if (how.reason == EndReason::Error) {
            how.error = playerError(end->error);
            how.detail = QString::fromUtf8(mpv_error_string(end->error));
        }
        Q_EMIT fileEnded(end->playlist_entry_id, how);
        break;
    }
    case MPV_EVENT_COMMAND_REPLY: {
        const quint64 request = event.reply_userdata;
        if (m_stopRequests.remove(request)) {
            Q_EMIT unloadAnswered(request);
            break;
        }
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
        if (entry > 0)
            Q_EMIT loadAnswered(request, entry);
        else
            Q_EMIT loadRefused(request, QString::fromUtf8(mpv_error_string(event.error)));
        break;
    }
    case MPV_EVENT_LOG_MESSAGE:
        logPlayerMessage(*static_cast<const mpv_event_log_message*>(event.data));
        break;
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        // An unavailable property (no file open) arrives without a value: it counts as 0 / no.
        double number = 0;
        qint64 integer = 0;
        bool flag = false;
        if (property->format == MPV_FORMAT_DOUBLE)
            number = *static_cast<const double*>(property->data);
        else if (property->format == MPV_FORMAT_INT64)
            integer = *static_cast<const int64_t*>(property->data);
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
        case DisplayWidth:
        case DisplayHeight: {
            QSize size = m_videoSize;
            const int value = int(std::clamp<qint64>(integer, 0, kMaxPixels));
            if (event.reply_userdata == DisplayWidth)
                size.setWidth(value);
            else
                size.setHeight(value);
            if (size != m_videoSize) {
                m_videoSize = size;
                Q_EMIT videoSizeChanged(size.width() > 0 && size.height() > 0 ? size : QSize());
            }
            break;
        }
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
}
