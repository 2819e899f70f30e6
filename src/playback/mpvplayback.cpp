#include "playback/mpvplayback.h"

#include "core/recordingcheck.h"
#include "playback/transportbar.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

constexpr double kSeekStepSeconds = 5;
constexpr int kPixelAlignment = 64; // what the software renderer works fastest with

} // namespace

MpvPlayback::MpvPlayback(QWidget* parent) : MpvPlayback(QByteArray(), parent) {}

MpvPlayback::MpvPlayback(const QByteArray& audioOutput, QWidget* parent)
    : MediaPlayBack(parent), m_session(new MpvSession(audioOutput, this)),
      m_bar(new TransportBar(this)), m_model(m_session->isValid())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("影像播放"));

    connect(m_session, &MpvSession::loadAnswered, this, [this](quint64 request, qint64 entry) {
        carryOut(m_model.loadAnswered(request, entry));
    });
    connect(m_session, &MpvSession::loadRefused, this,
            [this](quint64 request, const QString& detail) {
                carryOut(m_model.loadRefused(request, detail));
            });
    connect(m_session, &MpvSession::unloadAnswered, this,
            [this](quint64 request) { carryOut(m_model.unloadAnswered(request)); });
    connect(m_session, &MpvSession::fileStarted, this,
            [this](qint64 entry) { carryOut(m_model.fileStarted(entry)); });
    connect(m_session, &MpvSession::fileLoaded, this, [this] { carryOut(m_model.fileLoaded()); });
    connect(m_session, &MpvSession::playbackRestarted, this,
            [this] { carryOut(m_model.playbackRestarted()); });
    connect(m_session, &MpvSession::fileEnded, this,
            [this](qint64 entry, const FileEnd& end) { carryOut(m_model.fileEnded(entry, end)); });
    connect(m_session, &MpvSession::pausedChanged, this, [this](bool paused) {
        m_model.pausedChanged(paused);
        showView();
    });
    connect(m_session, &MpvSession::positionChanged, this, [this](double seconds) {
        m_model.positionChanged(seconds);
        showView();
    });
    connect(m_session, &MpvSession::durationChanged, this, [this](double seconds) {
        m_model.durationChanged(seconds);
        showView();
    });
    connect(m_session, &MpvSession::frameReady, this, [this] {
        // Drawn even when hidden or showing no file: the player waits for each frame to be drawn.
        if (renderPicture())
            carryOut(m_model.frameDrawn());
    });

    connect(m_bar, &TransportBar::playPauseClicked, this,
            [this] { carryOut(m_model.togglePlay()); });
    connect(m_bar, &TransportBar::stopClicked, this, &MpvPlayback::Stop);
    connect(m_bar, &TransportBar::seekRequested, this,
            [this](double seconds) { carryOut(m_model.seekTo(seconds)); });
    connect(m_bar, &TransportBar::frameStepRequested, this,
            [this](int direction) { carryOut(m_model.stepFrame(direction)); });

    showView();
}

MpvPlayback::~MpvPlayback()
{
    // The player goes first, while the picture memory it draws into still exists.
    delete m_session;
}

void MpvPlayback::LoadFlag(bool value)
{
    carryOut(m_model.LoadFlag(value));
}

void MpvPlayback::MediaFile(const QByteArray& nativePath)
{
    carryOut(m_model.MediaFile(nativePath));
}

void MpvPlayback::Play()
{
    carryOut(m_model.Play());
}

void MpvPlayback::ContinuousPlay(bool value)
{
    carryOut(m_model.ContinuousPlay(value));
}

void MpvPlayback::Stop()
{
    carryOut(m_model.Stop());
}

void MpvPlayback::PlaySpeed(qint32 factor)
{
    carryOut(m_model.PlaySpeed(factor));
}

QImage MpvPlayback::frame() const
{
    return m_model.view().picture ? m_frame.copy() : QImage();
}

void MpvPlayback::carryOut(PlaybackModel::Effects effects)
{
    using Model = PlaybackModel;
    bool frameShown = false;
    for (std::size_t i = 0; i < effects.size(); ++i) {
        const Model::Effect effect = effects[i];
        Model::Effects answer;
        if (const auto* load = std::get_if<Model::Load>(&effect)) {
            // Opened here, on this thread, so that the player is never handed a FIFO (its open
            // would wait for a writer) or anything else that is not a readable file, and never a
            // name.
            const OpenedRecording recording = recordingcheck::openRecording(load->path);
            if (recording.problem == RecordingProblem::None) {
                m_session->setPaused(load->paused);
                answer = m_model.loadSent(m_session->loadFile(recording.fd));
            } else {
                answer = m_model.recordingRefused(recording.problem, recording.error);
            }
        } else if (std::holds_alternative<Model::Unload>(effect)) {
            m_session->stop(); // no descriptor is left on the file from here on
        } else if (const auto* close = std::get_if<Model::CloseFile>(&effect)) {
            m_session->closeFile(close->request);
        } else if (const auto* pause = std::get_if<Model::SetPaused>(&effect)) {
            m_session->setPaused(pause->paused);
        } else if (const auto* speed = std::get_if<Model::SetSpeed>(&effect)) {
            m_session->setSpeed(speed->factor);
        } else if (const auto* seek = std::get_if<Model::Seek>(&effect)) {
            if (seek->relative)
                m_session->seekBy(seek->seconds);
            else
                m_session->seekTo(seek->seconds);
        } else if (const auto* step = std::get_if<Model::StepFrame>(&effect)) {
            m_session->stepFrame(step->direction);
        } else if (const auto* end = std::get_if<Model::ReportEnd>(&effect)) {
            postEnd(end->ticket);
        } else if (std::holds_alternative<Model::ShowFrame>(effect)) {
            frameShown = true;
        }
        // The answer to a Load is carried out in its place, before what followed it.
        effects.insert(effects.begin() + qsizetype(i) + 1, answer.begin(), answer.end());
    }
    Q_ASSERT(m_model.isConsistent());
    showView();
    if (frameShown) {
        update(pictureRect());
        Q_EMIT frameRendered();
    }
}

void MpvPlayback::showView()
{
    const PlaybackModel::View view = m_model.view();
    if (view.fileOpen != m_shown.fileOpen)
        m_bar->setFileOpen(view.fileOpen);
    if (view.duration != m_shown.duration)
        m_bar->setDuration(view.duration);
    if (view.position != m_shown.position)
        m_bar->setPosition(view.position);
    if (view.playing != m_shown.playing)
        m_bar->setPlaying(view.playing);
    if (view.speed != m_shown.speed)
        m_bar->setSpeed(view.speed);
    if (view.picture != m_shown.picture || view.message != m_shown.message)
        update();
    m_shown = view;
}

void MpvPlayback::postEnd(quint64 ticket)
{
    // Always through the event loop: a handler that opens the next file runs after the call that
    // found the end has returned, so a long run of unplayable files never nests.
    QMetaObject::invokeMethod(
        this,
        [this, ticket] {
            if (m_model.endIsDue(ticket))
                Q_EMIT PlaybackEnded();
        },
        Qt::QueuedConnection);
}

QRect MpvPlayback::pictureRect() const
{
    const int barHeight = std::min(m_bar->sizeHint().height(), height());
    return QRect(0, 0, width(), height() - barHeight);
}

bool MpvPlayback::renderPicture()
{
    const qreal ratio = devicePixelRatioF();
    QSize size = (QSizeF(pictureRect().size()) * ratio).toSize();
    if (size.isEmpty())
        size = QSize(16, 16); // still drawn, so that the player goes on
    PictureBuffer& target = m_spare;
    if (size != target.size) {
        target.stride =
            (qsizetype(size.width()) * 4 + kPixelAlignment - 1) / kPixelAlignment * kPixelAlignment;
        const std::size_t bytes = std::size_t(target.stride) * std::size_t(size.height());
        target.bytes.assign(bytes + kPixelAlignment, 0);
        void* start = target.bytes.data();
        std::size_t space = target.bytes.size();
        target.start = static_cast<uchar*>(std::align(kPixelAlignment, bytes, start, space));
        target.size = size;
    }
    if (!m_session->render(target.start, target.size, target.stride))
        return false; // the last picture stays
    std::swap(m_picture, m_spare);
    m_frame = QImage(m_picture.start, m_picture.size.width(), m_picture.size.height(),
                     m_picture.stride, QImage::Format_RGB32);
    m_frame.setDevicePixelRatio(ratio);
    return true;
}

void MpvPlayback::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect picture = pictureRect();
    if (m_shown.picture && !m_frame.isNull())
        painter.drawImage(QRectF(picture), m_frame);
    else
        painter.fillRect(picture, Qt::black);
    if (!m_shown.message.isEmpty()) {
        painter.setPen(QColor(235, 235, 235));
        painter.drawText(picture.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                         m_shown.message);
    }
}

void MpvPlayback::resizeEvent(QResizeEvent* event)
{
    MediaPlayBack::resizeEvent(event);
    const int barHeight = std::min(m_bar->sizeHint().height(), height());
    m_bar->setGeometry(0, height() - barHeight, width(), barHeight);
    if (m_shown.picture && m_model.state() == PlaybackModel::State::Open)
        renderPicture(); // the current picture again, at the new size
}

void MpvPlayback::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        carryOut(m_model.togglePlay());
        break;
    case Qt::Key_Left:
        carryOut(m_model.seekBy(-kSeekStepSeconds));
        break;
    case Qt::Key_Right:
        carryOut(m_model.seekBy(kSeekStepSeconds));
        break;
    case Qt::Key_Comma:
        carryOut(m_model.stepFrame(-1));
        break;
    case Qt::Key_Period:
        carryOut(m_model.stepFrame(+1));
        break;
    default:
        MediaPlayBack::keyPressEvent(event);
        return;
    }
    event->accept();
}
