// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/playback/playbackmodel.h"

#include "core/files/errortext.h"
#include "core/logging.h"
#include "core/playback/playbacktexts.h"

#include <QSet>

#include <algorithm>

namespace {

using logging::lcMpv;

// Early starts and ends kept for an answer still to come.
constexpr std::size_t kKeptEarly = 32;

} // namespace

PlaybackModel::PlaybackModel(bool playerStarted) : m_playerStarted(playerStarted)
{
    if (!m_playerStarted)
        m_message = playbacktexts::engineFailureText();
}

PlaybackModel::Effects PlaybackModel::LoadFlag(bool)
{
    return {};
}

PlaybackModel::Effects PlaybackModel::MediaFile(const QByteArray& nativePath)
{
    Effects out;
    ++m_generation;
    m_playRequested = false;
    m_reportEnds = true;
    out.push_back(ResetZoom{}); // whatever comes next is another recording, or none
    if (nativePath.isEmpty()) {
        m_path.clear();
        m_state = State::Closed;
        m_message = m_playerStarted ? QString() : playbacktexts::engineFailureText();
        forgetPicture();
        unload(out); // no descriptor is left on the file from here on
        return out;
    }
    m_path = nativePath;
    open(out, true);
    return out;
}

PlaybackModel::Effects PlaybackModel::Play()
{
    Effects out;
    switch (m_state) {
    case State::Closed:
        break;
    case State::Stopped:
    case State::Ended:
    case State::Failed:
        // From the start again; a file that still cannot be played ends again at once.
        m_playRequested = true;
        open(out, false);
        break;
    case State::Open:
        m_playRequested = true;
        out.push_back(SetPaused{false});
        break;
    }
    return out;
}

PlaybackModel::Effects PlaybackModel::ContinuousPlay(bool value)
{
    m_reportEnds = value;
    return {};
}

PlaybackModel::Effects PlaybackModel::Stop()
{
    Effects out;
    if (m_state == State::Closed || m_state == State::Stopped)
        return out;
    ++m_generation; // an end not yet delivered is not delivered any more
    m_playRequested = false;
    if (m_state == State::Failed)
        return out; // the reason stays in view
    unload(out);
    m_state = State::Stopped;
    forgetPicture();
    return out;
}

PlaybackModel::Effects PlaybackModel::PlaySpeed(qint32 factor)
{
    if (factor < kSlowest || factor > kFastest)
        return {};
    m_speed = factor;
    return {SetSpeed{factor}};
}

PlaybackModel::Effects PlaybackModel::togglePlay()
{
    if (isPlaying())
        return {SetPaused{true}};
    return Play();
}

PlaybackModel::Effects PlaybackModel::seekTo(double seconds)
{
    Effects out;
    if (m_state == State::Open && currentStarted())
        out.push_back(Seek{seconds, false});
    else if (m_state == State::Ended)
        reopenAt(out, seconds);
    return out;
}

PlaybackModel::Effects PlaybackModel::seekBy(double seconds)
{
    Effects out;
    if (m_state == State::Open && currentStarted())
        out.push_back(Seek{seconds, true});
    else if (m_state == State::Ended && seconds < 0)
        reopenAt(out, m_duration + seconds);
    return out;
}

PlaybackModel::Effects PlaybackModel::stepFrame(int direction)
{
    Effects out;
    if (m_state == State::Open && currentStarted() && direction != 0)
        out.push_back(StepFrame{direction > 0 ? 1 : -1});
    else if (m_state == State::Ended && direction < 0)
        reopenAt(out, m_duration); // lands on the last picture
    return out;
}

// A file that has ended is opened again, paused, at `seconds`.
void PlaybackModel::reopenAt(Effects& out, double seconds)
{
    open(out, true, std::max(0.0, seconds));
}

void PlaybackModel::open(Effects& out, bool paused, double seekAt)
{
    ++m_generation;
    m_message.clear();
    forgetPicture();
    m_current = 0;
    if (!m_playerStarted) {
        fail(out, playbacktexts::engineFailureText());
        return;
    }
    m_awaitingLoad = true;
    m_seekAfterLoad = seekAt;
    out.push_back(Load{m_path, paused});
}

PlaybackModel::Effects PlaybackModel::loadSent(quint64 request)
{
    Effects out;
    if (!m_awaitingLoad)
        return out;
    m_awaitingLoad = false;
    const double seekAt = std::exchange(m_seekAfterLoad, -1);
    if (request == 0) {
        qCWarning(lcMpv, "cannot play %s: the player took no request",
                  qUtf8Printable(QString::fromUtf8(m_path)));
        fail(out, playbacktexts::loadFailureText(PlayerError::Other));
        return out;
    }
    m_handed.push_back({request});
    m_current = request;
    m_state = State::Open;
    m_position = 0;
    m_duration = 0;
    m_seekWhenLoaded = seekAt;
    return out;
}

PlaybackModel::Effects PlaybackModel::recordingRefused(RecordingProblem problem, int error)
{
    Effects out;
    if (!m_awaitingLoad)
        return out;
    m_awaitingLoad = false;
    m_seekAfterLoad = -1;
    qCInfo(lcMpv, "not played: %s: %s", qUtf8Printable(QString::fromUtf8(m_path)),
           qUtf8Printable(error != 0 ? fsutil::systemErrorText(error)
                                     : playbacktexts::problemText(problem)));
    unload(out); // what was open is stopped all the same
    fail(out, playbacktexts::problemText(problem));
    return out;
}

void PlaybackModel::unload(Effects& out)
{
    m_current = 0;
    m_seekWhenLoaded = -1;
    out.push_back(Unload{});
}

void PlaybackModel::fail(Effects& out, const QString& reason)
{
    m_state = State::Failed;
    m_message = reason;
    m_current = 0;
    m_seekWhenLoaded = -1;
    forgetPicture();
    if (m_playRequested)
        out.push_back(ReportEnd{m_generation});
}

void PlaybackModel::forgetPicture()
{
    m_pictureShown = false;
    m_pictureCurrent = false;
}

// The open file came to an end: from its own end-file event, or from one that came before the
// answer to its load request.
void PlaybackModel::finish(Effects& out, const FileEnd& end)
{
    m_current = 0;
    m_seekWhenLoaded = -1;
    switch (end.reason) {
    case EndReason::Error:
        qCWarning(lcMpv, "cannot play %s: %s", qUtf8Printable(QString::fromUtf8(m_path)),
                  qUtf8Printable(end.detail));
        fail(out, playbacktexts::loadFailureText(end.error));
        return;
    case EndReason::Eof:
        m_state = State::Ended;
        m_position = m_duration;
        out.push_back(ReportEnd{m_generation});
        return;
    case EndReason::Stop:
    case EndReason::Other:
        m_state = State::Stopped;
        forgetPicture();
        return;
    }
}

PlaybackModel::Effects PlaybackModel::loadAnswered(quint64 request, qint64 entry)
{
    if (entry <= 0)
        return loadRefused(request, QString());
    Effects out;
    closeFilesNeverStartedBefore(out, request);
    const auto file = fileOfRequest(request);
    if (file == m_handed.end())
        return out;
    file->entry = entry;
    // Events come in order, so the file cannot have started or ended before its request was
    // answered; should it have all the same, neither its start nor its end is lost.
    const auto start = std::find(m_earlyStarts.begin(), m_earlyStarts.end(), entry);
    if (start != m_earlyStarts.end()) {
        file->started = true;
        m_earlyStarts.erase(start);
    }
    const auto end = std::find_if(m_earlyEnds.begin(), m_earlyEnds.end(),
                                  [entry](const auto& early) { return early.first == entry; });
    if (end == m_earlyEnds.end())
        return out;
    const FileEnd how = end->second;
    m_earlyEnds.erase(end);
    out.push_back(CloseFile{request}); // over already: the player will not read it
    m_handed.erase(file);
    if (m_state == State::Open && request == m_current)
        finish(out, how);
    return out;
}

PlaybackModel::Effects PlaybackModel::loadRefused(quint64 request, const QString& detail)
{
    // A refused request leaves the player's list as it was: a file named before it may still
    // start, so its descriptor stays.
    Effects out;
    const auto file = fileOfRequest(request);
    if (file == m_handed.end())
        return out;
    out.push_back(CloseFile{request}); // the player will not read it
    m_handed.erase(file);
    if (m_state == State::Open && request == m_current) {
        qCWarning(lcMpv, "cannot play %s: %s", qUtf8Printable(QString::fromUtf8(m_path)),
                  qUtf8Printable(detail));
        fail(out, playbacktexts::loadFailureText(PlayerError::Other));
    }
    return out;
}

PlaybackModel::Effects PlaybackModel::unloadAnswered(quint64 request)
{
    Effects out;
    closeFilesNeverStartedBefore(out, request);
    return out;
}

void PlaybackModel::closeFilesNeverStartedBefore(Effects& out, quint64 request)
{
    // A load or an unload empties the player's list: a file named earlier that has not started by
    // the time it is answered never starts (events come in order), so its descriptor is free.
    std::erase_if(m_handed, [&out, request](const HandedFile& file) {
        if (file.request >= request || file.started)
            return false;
        out.push_back(CloseFile{file.request});
        return true;
    });
}

PlaybackModel::Effects PlaybackModel::fileStarted(qint64 entry)
{
    const auto file = fileOfEntry(entry);
    if (file != m_handed.end()) {
        file->started = true;
    } else {
        m_earlyStarts.push_back(entry);
        if (m_earlyStarts.size() > kKeptEarly)
            m_earlyStarts.erase(m_earlyStarts.begin());
    }
    return {};
}

PlaybackModel::Effects PlaybackModel::fileLoaded()
{
    if (m_state != State::Open || !currentStarted() || m_seekWhenLoaded < 0)
        return {};
    return {Seek{std::exchange(m_seekWhenLoaded, -1), false}};
}

PlaybackModel::Effects PlaybackModel::playbackRestarted()
{
    // The player reports this once the file's first picture has been drawn (the picture is drawn
    // before the player goes on), so the picture now shows the open file.
    if (m_state != State::Open || !currentStarted() || m_pictureCurrent)
        return {};
    m_pictureCurrent = true;
    m_pictureShown = true;
    return {ShowFrame{}};
}

PlaybackModel::Effects PlaybackModel::frameDrawn()
{
    if (m_state != State::Open || !m_pictureCurrent)
        return {};
    m_pictureShown = true;
    return {ShowFrame{}};
}

PlaybackModel::Effects PlaybackModel::fileEnded(qint64 entry, const FileEnd& end)
{
    Effects out;
    std::erase(m_earlyStarts, entry);
    const auto file = fileOfEntry(entry);
    if (file == m_handed.end()) {
        // Its request is not answered yet (or it is no file of ours): kept for the answer.
        m_earlyEnds.emplace_back(entry, end);
        if (m_earlyEnds.size() > kKeptEarly)
            m_earlyEnds.erase(m_earlyEnds.begin());
        return out;
    }
    const quint64 request = file->request;
    out.push_back(CloseFile{request}); // the player has closed the file's stream
    m_handed.erase(file);
    if (m_state == State::Open && request == m_current)
        finish(out, end);
    return out;
}

void PlaybackModel::positionChanged(double seconds)
{
    if (m_state == State::Open && currentStarted())
        m_position = seconds;
}

void PlaybackModel::durationChanged(double seconds)
{
    if (m_state == State::Open && currentStarted())
        m_duration = seconds;
}

PlaybackModel::View PlaybackModel::view() const
{
    View view;
    view.picture = m_pictureShown;
    view.message = m_message;
    view.fileOpen = m_state == State::Open || m_state == State::Ended;
    view.playing = isPlaying();
    view.position = view.fileOpen ? m_position : 0;
    view.duration = view.fileOpen ? m_duration : 0;
    view.speed = m_speed;
    return view;
}

std::vector<PlaybackModel::HandedFile>::iterator PlaybackModel::fileOfRequest(quint64 request)
{
    return std::find_if(m_handed.begin(), m_handed.end(),
                        [request](const HandedFile& file) { return file.request == request; });
}

std::vector<PlaybackModel::HandedFile>::iterator PlaybackModel::fileOfEntry(qint64 entry)
{
    return std::find_if(m_handed.begin(), m_handed.end(),
                        [entry](const HandedFile& file) { return file.entry == entry; });
}

const PlaybackModel::HandedFile* PlaybackModel::current() const
{
    if (m_current == 0)
        return nullptr;
    for (const HandedFile& file : m_handed) {
        if (file.request == m_current)
            return &file;
    }
    return nullptr;
}

bool PlaybackModel::currentStarted() const
{
    const HandedFile* file = current();
    return file && file->started;
}

bool PlaybackModel::isConsistent() const
{
    // Every Load is answered before the next input.
    if (m_awaitingLoad || m_seekAfterLoad >= 0)
        return false;

    // Files are handed over in the order of their requests, each once; an entry belongs to one
    // file, and a file has started only once its entry is known.
    QSet<qint64> entries;
    for (std::size_t i = 0; i < m_handed.size(); ++i) {
        const HandedFile& file = m_handed[i];
        if (file.request == 0 || (i > 0 && m_handed[i - 1].request >= file.request))
            return false;
        if (file.entry < 0 || (file.started && file.entry == 0))
            return false;
        if (file.entry > 0 &&
            (entries.contains(file.entry) ||
             std::count(m_earlyStarts.begin(), m_earlyStarts.end(), file.entry) != 0))
            return false;
        entries.insert(file.entry);
    }
    if (m_earlyStarts.size() > kKeptEarly || m_earlyEnds.size() > kKeptEarly)
        return false;

    // Only an open file is the player's: the newest one handed over.
    const HandedFile* open = current();
    if ((m_state == State::Open) != (open != nullptr))
        return false;
    if (open && open != &m_handed.back())
        return false;
    if (m_seekWhenLoaded >= 0 && m_state != State::Open)
        return false;

    // A file is named in every state but Closed.
    if ((m_state == State::Closed) != m_path.isEmpty())
        return false;
    if (!m_playerStarted && m_state != State::Closed && m_state != State::Failed)
        return false;
    if (m_state == State::Closed && m_playRequested)
        return false;
    // A reason is shown exactly when the file cannot be played, or no player could be started.
    const bool reasonDue =
        m_state == State::Failed || (m_state == State::Closed && !m_playerStarted);
    if (m_message.isEmpty() == reasonDue)
        return false;

    // A picture is shown only of the file open or ended, and only once its own pictures began.
    const bool hasPicture = m_state == State::Open || m_state == State::Ended;
    if ((m_pictureShown || m_pictureCurrent) && !hasPicture)
        return false;
    if (m_pictureShown && !m_pictureCurrent)
        return false;
    if (m_pictureCurrent && m_state == State::Open && !open->started)
        return false;

    return m_speed >= kSlowest && m_speed <= kFastest;
}
