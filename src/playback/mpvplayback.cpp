#include "playback/mpvplayback.h"

#include "playback/playbacktexts.h"
#include "playback/recordingcheck.h"
#include "playback/transportbar.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <memory>

namespace {

constexpr double kSeekStepSeconds = 5;
constexpr int kPixelAlignment = 64; // what the software renderer works fastest with
constexpr qint32 kSlowest = 1;
constexpr qint32 kFastest = 16;

} // namespace

MpvPlayback::MpvPlayback(QWidget* parent) : MpvPlayback(QByteArray(), parent) {}

MpvPlayback::MpvPlayback(const QByteArray& audioOutput, QWidget* parent)
    : MediaPlayBack(parent), m_session(new MpvSession(audioOutput, this)),
      m_bar(new TransportBar(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("影像播放"));

    connect(m_session, &MpvSession::loadAnswered, this, &MpvPlayback::onLoadAnswered);
    connect(m_session, &MpvSession::fileStarted, this, &MpvPlayback::onFileStarted);
    connect(m_session, &MpvSession::fileLoaded, this, &MpvPlayback::onFileLoaded);
    connect(m_session, &MpvSession::playbackRestarted, this, &MpvPlayback::onPlaybackRestarted);
    connect(m_session, &MpvSession::fileEnded, this, &MpvPlayback::onFileEnded);
    connect(m_session, &MpvSession::pausedChanged, this, &MpvPlayback::onPaused);
    connect(m_session, &MpvSession::positionChanged, this, &MpvPlayback::onPosition);
    connect(m_session, &MpvSession::durationChanged, this, &MpvPlayback::onDuration);
    connect(m_session, &MpvSession::frameReady, this, &MpvPlayback::onFrameReady);

    connect(m_bar, &TransportBar::playPauseClicked, this, &MpvPlayback::togglePlay);
    connect(m_bar, &TransportBar::stopClicked, this, &MpvPlayback::Stop);
    connect(m_bar, &TransportBar::seekRequested, this, [this](double seconds) {
        if (m_state == State::Open)
            m_session->seekTo(seconds);
        else if (m_state == State::Ended)
            reopenAt(seconds);
    });
    connect(m_bar, &TransportBar::frameStepRequested, this, &MpvPlayback::stepFrame);

    if (!m_session->isValid())
        m_message = engineFailureText();
}

MpvPlayback::~MpvPlayback()
{
    // The player goes first, while the picture memory it draws into still exists.
    delete m_session;
}

void MpvPlayback::LoadFlag(bool) {}

void MpvPlayback::MediaFile(const QByteArray& nativePath)
{
    ++m_generation;
    m_playRequested = false;
    m_reportEnds = true;
    if (nativePath.isEmpty()) {
        m_path.clear();
        m_state = State::Closed;
        m_message = m_session->isValid() ? QString() : engineFailureText();
        m_hasFrame = false;
        m_bar->setFileOpen(false);
        m_bar->setPlaying(false);
        releaseFile(); // no descriptor is left on the file from here on
        update();
        return;
    }
    m_path = nativePath;
    openNamedFile();
}

void MpvPlayback::Play()
{
    switch (m_state) {
    case State::Closed:
        return;
    case State::Stopped:
    case State::Ended:
    case State::Failed:
        // From the start again; a file that still cannot be played ends again at once.
        m_playRequested = true;
        openNamedFile();
        if (m_state == State::Open)
            m_session->setPaused(false);
        return;
    case State::Open:
        m_playRequested = true;
        m_session->setPaused(false);
        return;
    }
}

void MpvPlayback::ContinuousPlay(bool value)
{
    m_reportEnds = value;
}

void MpvPlayback::Stop()
{
    if (m_state == State::Closed || m_state == State::Stopped)
        return;
    ++m_generation; // an end not yet delivered is not delivered any more
    m_playRequested = false;
    if (m_state == State::Failed)
        return; // the reason stays in view
    releaseFile();
    m_state = State::Stopped;
    m_hasFrame = false;
    m_bar->setFileOpen(false);
    m_bar->setPlaying(false);
    update();
}

void MpvPlayback::PlaySpeed(qint32 factor)
{
    if (factor < kSlowest || factor > kFastest)
        return;
    m_session->setSpeed(factor);
    m_bar->setSpeed(factor);
}

QImage MpvPlayback::frame() const
{
    return m_hasFrame ? m_frame.copy() : QImage();
}

bool MpvPlayback::isPlaying() const
{
    return m_state == State::Open && !m_paused;
}

void MpvPlayback::openNamedFile()
{
    ++m_generation;
    m_message.clear();
    m_hasFrame = false;
    m_pictureIsCurrent = false;
    m_seekWhenLoaded = -1;
    if (!m_session->isValid()) {
        fail(engineFailureText());
        return;
    }
    // Opened here, on this thread, so that the player is never handed a FIFO (its open would
    // wait for a writer) or anything else that is not a readable file, and never a name.
    const OpenedRecording recording = openRecording(m_path);
    if (recording.problem != RecordingProblem::None) {
        releaseFile();
        fail(problemText(recording.problem));
        return;
    }
    m_session->setPaused(true);
    m_loadRequest = m_session->loadFile(recording.fd);
    m_entry = 0;
    m_entryStarted = false;
    if (m_loadRequest == 0) {
        fail(loadFailureText(0));
        return;
    }
    m_state = State::Open;
    m_duration = 0;
    m_bar->setFileOpen(true);
    m_bar->setPlaying(false);
    update();
}

void MpvPlayback::reopenAt(double seconds)
{
    const bool wasPlayRequested = m_playRequested;
    openNamedFile();
    m_playRequested = wasPlayRequested;
    if (m_state == State::Open)
        m_seekWhenLoaded = std::max(0.0, seconds);
}

void MpvPlayback::fail(const QString& reason)
{
    m_state = State::Failed;
    m_message = reason;
    m_loadRequest = 0;
    m_entry = 0;
    m_entryStarted = false;
    m_hasFrame = false;
    m_bar->setFileOpen(false);
    m_bar->setPlaying(false);
    update();
    if (m_playRequested)
        reportEnd();
}

void MpvPlayback::releaseFile()
{
    m_loadRequest = 0;
    m_entry = 0;
    m_entryStarted = false;
    m_session->stop();
}

void MpvPlayback::reportEnd()
{
    // Always through the event loop: a handler that opens the next file runs after the call that
    // found the end has returned, so a long run of unplayable files never nests.
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation == m_generation && m_reportEnds)
                Q_EMIT PlaybackEnded();
        },
        Qt::QueuedConnection);
}

void MpvPlayback::togglePlay()
{
    if (m_state == State::Open && !m_paused)
        m_session->setPaused(true);
    else
        Play();
}

void MpvPlayback::seekBy(double seconds)
{
    if (m_state == State::Open && m_entryStarted)
        m_session->seekBy(seconds);
    else if (m_state == State::Ended && seconds < 0)
        reopenAt(m_duration + seconds);
}

void MpvPlayback::stepFrame(int direction)
{
    if (m_state == State::Open && m_entryStarted)
        m_session->stepFrame(direction);
    else if (m_state == State::Ended && direction < 0)
        reopenAt(m_duration); // lands on the last picture
}

void MpvPlayback::onLoadAnswered(quint64 request, qint64 entry)
{
    if (m_state != State::Open || request != m_loadRequest)
        return;
    if (entry <= 0) {
        fail(loadFailureText(0));
        return;
    }
    m_entry = entry;
    // Events come in order, so the file cannot have started before its request was answered;
    // should it have all the same, neither its start nor its end is lost.
    m_entryStarted = m_session->isFileOpen(entry);
    if (const auto end = m_session->endOf(entry))
        onFileEnded(entry, end->reason, end->error);
}

void MpvPlayback::onFileStarted(qint64 entry)
{
    if (m_state == State::Open && entry == m_entry)
        m_entryStarted = true;
}

void MpvPlayback::onFileLoaded()
{
    if (m_state != State::Open || !m_entryStarted || m_seekWhenLoaded < 0)
        return;
    m_session->seekTo(m_seekWhenLoaded);
    m_seekWhenLoaded = -1;
}

void MpvPlayback::onPlaybackRestarted()
{
    // The player reports this once the file's first picture has been drawn (the picture is
    // drawn before the player goes on), so m_frame now holds it.
    if (m_state != State::Open || !m_entryStarted || m_pictureIsCurrent)
        return;
    m_pictureIsCurrent = true;
    m_hasFrame = true;
    update(pictureRect());
    Q_EMIT frameRendered();
}

void MpvPlayback::onFileEnded(qint64 entry, MpvSession::EndReason reason, int error)
{
    if (m_state != State::Open || entry != m_entry)
        return;
    m_loadRequest = 0;
    m_entry = 0;
    m_entryStarted = false;
    switch (reason) {
    case MpvSession::EndReason::Error:
        fail(loadFailureText(error));
        return;
    case MpvSession::EndReason::Eof:
        m_state = State::Ended;
        m_bar->setPlaying(false);
        m_bar->setPosition(m_duration);
        reportEnd();
        return;
    case MpvSession::EndReason::Stop:
    case MpvSession::EndReason::Other:
        m_state = State::Stopped;
        m_hasFrame = false;
        m_bar->setFileOpen(false);
        m_bar->setPlaying(false);
        update();
        return;
    }
}

void MpvPlayback::onPaused(bool paused)
{
    m_paused = paused;
    m_bar->setPlaying(m_state == State::Open && !paused);
}

void MpvPlayback::onPosition(double seconds)
{
    if (m_state == State::Open && m_entryStarted)
        m_bar->setPosition(seconds);
}

void MpvPlayback::onDuration(double seconds)
{
    if (m_state == State::Open && m_entryStarted) {
        m_duration = seconds;
        m_bar->setDuration(seconds);
    }
}

void MpvPlayback::onFrameReady()
{
    // Drawn even when hidden or showing no file: the player waits for each frame to be drawn.
    renderPicture();
    if (m_state == State::Open && m_pictureIsCurrent) {
        m_hasFrame = true;
        update(pictureRect());
        Q_EMIT frameRendered();
    }
}

QRect MpvPlayback::pictureRect() const
{
    const int barHeight = std::min(m_bar->sizeHint().height(), height());
    return QRect(0, 0, width(), height() - barHeight);
}

void MpvPlayback::renderPicture()
{
    const qreal ratio = devicePixelRatioF();
    QSize size = (QSizeF(pictureRect().size()) * ratio).toSize();
    if (size.isEmpty())
        size = QSize(16, 16); // still drawn, so that the player goes on
    if (size != m_frameSize) {
        const qsizetype stride =
            (qsizetype(size.width()) * 4 + kPixelAlignment - 1) / kPixelAlignment * kPixelAlignment;
        m_pixels.assign(size_t(stride) * size_t(size.height()) + kPixelAlignment, 0);
        void* start = m_pixels.data();
        std::size_t space = m_pixels.size();
        start = std::align(kPixelAlignment, size_t(stride) * size_t(size.height()), start, space);
        m_pixelStart = static_cast<uchar*>(start);
        m_frame = QImage(m_pixelStart, size.width(), size.height(), stride, QImage::Format_RGB32);
        m_frame.setDevicePixelRatio(ratio);
        m_frameSize = size;
    }
    m_session->render(m_pixelStart, m_frameSize, m_frame.bytesPerLine());
}

void MpvPlayback::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect picture = pictureRect();
    if (m_hasFrame)
        painter.drawImage(QRectF(picture), m_frame);
    else
        painter.fillRect(picture, Qt::black);
    if (!m_message.isEmpty()) {
        painter.setPen(QColor(235, 235, 235));
        painter.drawText(picture.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                         m_message);
    }
}

void MpvPlayback::resizeEvent(QResizeEvent* event)
{
    MediaPlayBack::resizeEvent(event);
    const int barHeight = std::min(m_bar->sizeHint().height(), height());
    m_bar->setGeometry(0, height() - barHeight, width(), barHeight);
    if (m_hasFrame && m_state == State::Open)
        renderPicture(); // the current picture again, at the new size
}

void MpvPlayback::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        togglePlay();
        break;
    case Qt::Key_Left:
        seekBy(-kSeekStepSeconds);
        break;
    case Qt::Key_Right:
        seekBy(kSeekStepSeconds);
        break;
    case Qt::Key_Comma:
        stepFrame(-1);
        break;
    case Qt::Key_Period:
        stepFrame(+1);
        break;
    default:
        MediaPlayBack::keyPressEvent(event);
        return;
    }
    event->accept();
}
