// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/mpvplayback.h"

#include "controls/messages.h"
#include "core/files/fsutil.h"
#include "core/playback/recordingcheck.h"
#include "playback/snapshotflow.h"
#include "playback/transportbar.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStyleHints>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

#include <sys/stat.h>

namespace {

constexpr double kSeekStepSeconds = 5;
constexpr int kPixelAlignment = 64; // what the software renderer works fastest with
constexpr int kNoticeMs = 4000;     // how long the path of a snapshot shows
constexpr int kNoticeMargin = 8;

} // namespace

// What the area shows: the picture, the transport bar and the notices. It fills the area, or, in
// full screen, the full-screen window; the area does the work.
class MpvPlayback::Screen : public QWidget
{
public:
    explicit Screen(MpvPlayback* owner) : QWidget(owner), m_owner(owner)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_owner->paintScreen(painter);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        m_owner->screenResized();
    }
    void wheelEvent(QWheelEvent* event) override
    {
        const double steps = event->angleDelta().y() / 120.0;
        if (steps != 0)
            m_owner->zoomBy(steps, event->position());
        event->accept();
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            // A press on the bar's background comes here too: only the picture's own presses
            // may begin a double click.
            if (m_owner->pictureRect().contains(event->position().toPoint()))
                m_owner->m_clicks.pressed(event->timestamp(), event->globalPosition().toPoint());
            else
                m_owner->m_clicks.forget();
        }
        if (event->button() == Qt::LeftButton && !m_owner->m_zoom.isReset()) {
            m_owner->m_dragging = true;
            m_owner->m_dragFrom = event->position().toPoint();
            setCursor(Qt::ClosedHandCursor);
        }
        QWidget::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_owner->m_dragging) {
            const QPoint at = event->position().toPoint();
            m_owner->panBy(at - std::exchange(m_owner->m_dragFrom, at));
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_owner->m_dragging) {
            m_owner->m_dragging = false;
            m_owner->applyZoom(); // the cursor
        }
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        if (!m_owner->pictureRect().contains(event->position().toPoint())) {
            m_owner->m_clicks.forget();
            return;
        }
        // Qt reports this for any two quick presses, also when the first went to another window;
        // full screen switches only when the picture had the first press too, by the platform's
        // interval and distance.
        const QStyleHints* hints = QGuiApplication::styleHints();
        if (m_owner->m_clicks.doublePressed(
                event->timestamp(), event->globalPosition().toPoint(),
                {hints->mouseDoubleClickInterval(), hints->mouseDoubleClickDistance()}))
            m_owner->setFullScreen(!m_owner->isFullScreen());
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        m_owner->showContextMenu(event->globalPos());
    }

private:
    MpvPlayback* m_owner;
};

MpvPlayback::MpvPlayback(QWidget* parent) : MpvPlayback(QByteArray(), parent) {}

MpvPlayback::MpvPlayback(const QByteArray& audioOutput, QWidget* parent)
    : MediaPlayBack(parent), m_session(new MpvSession(audioOutput, this)),
      m_screen(new Screen(this)), m_bar(new TransportBar(m_screen)), m_notice(new QLabel(m_screen)),
      m_noticeTimer(new QTimer(this)), m_model(m_session->isValid()),
      m_snapshots(new SnapshotFlow(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("影像播放"));

    m_notice->setObjectName(QStringLiteral("notice"));
    m_notice->setAccessibleName(QStringLiteral("擷取畫面的結果"));
    m_notice->setWordWrap(true);
    m_notice->setMargin(4);
    m_notice->setAutoFillBackground(true);
    QPalette noticeColours = m_notice->palette();
    noticeColours.setColor(QPalette::Window, QColor(0, 0, 0, 170));
    noticeColours.setColor(QPalette::WindowText, QColor(245, 245, 245));
    m_notice->setPalette(noticeColours);
    m_notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_notice->hide();
    m_noticeTimer->setSingleShot(true);
    m_noticeTimer->setInterval(kNoticeMs);
    connect(m_noticeTimer, &QTimer::timeout, m_notice, &QLabel::hide);

    connect(m_snapshots, &SnapshotFlow::saved, this, [this](const QString& path) {
        showNotice(QStringLiteral("已儲存畫面：%1").arg(fsutil::displayPath(path)));
        Q_EMIT snapshotSaved(path);
    });
    connect(m_snapshots, &SnapshotFlow::failed, this,
            [this](const QString& message, const QString& reason) {
                messages::showMessage(m_screen->window(), message);
                Q_EMIT snapshotFailed(reason);
            });

    connect(m_snapshots, &SnapshotFlow::refused, this, [this](const QString& message) {
        showNotice(message);
        Q_EMIT snapshotFailed(message);
    });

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
    connect(m_session, &MpvSession::videoSizeChanged, this, [this](QSize size) {
        m_videoSize = size;
        m_zoom.fit(pictureRect().size(), m_videoSize);
        applyZoom();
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
    connect(m_bar, &TransportBar::snapshotClicked, this, &MpvPlayback::takeSnapshot);
    connect(m_bar, &TransportBar::exportClicked, this, &MediaPlayBack::exportRequested);
    connect(m_bar, &TransportBar::inMarkClicked, this, [this] { setMark(true); });
    connect(m_bar, &TransportBar::outMarkClicked, this, [this] { setMark(false); });
    connect(m_bar, &TransportBar::clipExportClicked, this, [this] {
        if (m_marks.hasRange())
            Q_EMIT clipExportRequested(m_marks.recording(), *m_marks.in(), *m_marks.out());
    });

    showView();
}

MpvPlayback::~MpvPlayback()
{
    // A snapshot being taken is given up, one being written is finished first.
    delete m_snapshots;
    m_snapshots = nullptr;
    // The player goes first, while the picture memory it draws into still exists.
    delete m_session;
    m_session = nullptr;
    // The full-screen window is no child of the area: the screen inside it goes with it.
    delete m_fullScreen;
}

void MpvPlayback::LoadFlag(bool value)
{
    carryOut(m_model.LoadFlag(value));
}

void MpvPlayback::MediaFile(const QByteArray& nativePath)
{
    m_snapshots->cancel(); // no descriptor on the file may stay, not even the snapshot's
    m_shownFile.reset();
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
    m_snapshots->cancel();
    m_shownFile.reset();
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
            OpenedRecording recording = recordingcheck::openRecording(load->path);
            if (recording.problem == RecordingProblem::None) {
                m_session->setPaused(load->paused);
                // What snapshots read: this very file, kept open until another is asked for.
                fsutil::Result<fsutil::Descriptor> shown = fsutil::duplicate(recording.fd);
                m_shownFile = shown ? std::move(*shown) : fsutil::Descriptor();
                struct stat info;
                m_shownIdentity = ::fstat(recording.fd.get(), &info) == 0
                                      ? std::pair(info.st_dev, info.st_ino)
                                      : std::pair(dev_t(), ino_t());
                m_shownRequest = m_session->loadFile(std::move(recording.fd));
                answer = m_model.loadSent(m_shownRequest);
            } else {
                m_shownFile.reset();
                answer = m_model.recordingRefused(recording.problem, recording.error);
            }
        } else if (std::holds_alternative<Model::Unload>(effect)) {
            m_session->stop(); // no descriptor is left on the file from here on
            m_shownFile.reset();
        } else if (const auto* close = std::get_if<Model::CloseFile>(&effect)) {
            m_session->closeFile(close->request);
            if (close->request == m_shownRequest)
                m_shownFile.reset(); // its end: the file is let go of, its picture stays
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
        } else if (std::holds_alternative<Model::ResetZoom>(effect)) {
            resetZoom();
        }
        // The answer to a Load is carried out in its place, before what followed it.
        effects.insert(effects.begin() + qsizetype(i) + 1, answer.begin(), answer.end());
    }
    Q_ASSERT(m_model.isConsistent());
    showView();
    if (frameShown) {
        m_screen->update(pictureRect());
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
        m_screen->update();
    m_bar->setRecordingActions(view.picture, !m_model.path().isEmpty());
    m_marks.setRecording(m_model.path()); // another recording, or none, clears the marks
    m_bar->setMarks(m_marks.in(), m_marks.out(), m_marks.hasRange());
    m_shown = view;
}

void MpvPlayback::setMark(bool in)
{
    if (!m_shown.fileOpen)
        return;
    const ClipMarks::Change change =
        in ? m_marks.setIn(m_shown.position) : m_marks.setOut(m_shown.position);
    showView();
    if (change != ClipMarks::Change::Set)
        messages::showMessage(m_screen->window(), ClipMarks::refusalText(change));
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
    const int barHeight = std::min(m_bar->sizeHint().height(), m_screen->height());
    return QRect(0, 0, m_screen->width(), m_screen->height() - barHeight);
}

bool MpvPlayback::renderPicture()
{
    const qreal ratio = m_screen->devicePixelRatioF();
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

void MpvPlayback::paintScreen(QPainter& painter)
{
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

void MpvPlayback::paintEvent(QPaintEvent*)
{
    // Seen only while the screen is in full screen: the area stays, empty.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void MpvPlayback::resizeEvent(QResizeEvent* event)
{
    MediaPlayBack::resizeEvent(event);
    if (!isFullScreen())
        m_screen->setGeometry(rect());
}

void MpvPlayback::hideEvent(QHideEvent* event)
{
    MediaPlayBack::hideEvent(event);
    // The area's window was closed or hidden (not minimized, which the system does): the
    // picture comes back into it and no full-screen window stays without it.
    if (!event->spontaneous())
        setFullScreen(false);
}

void MpvPlayback::screenResized()
{
    const int barHeight = std::min(m_bar->sizeHint().height(), m_screen->height());
    m_bar->setGeometry(0, m_screen->height() - barHeight, m_screen->width(), barHeight);
    placeNotice();
    if (!m_zoom.isReset()) {
        m_zoom.fit(pictureRect().size(), m_videoSize);
        applyZoom();
    }
    if (m_shown.picture && m_model.state() == PlaybackModel::State::Open)
        renderPicture(); // the current picture again, at the new size
}

bool MpvPlayback::handleKey(QKeyEvent* event)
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
    case Qt::Key_S:
        takeSnapshot();
        break;
    case Qt::Key_I:
        setMark(true);
        break;
    case Qt::Key_O:
        setMark(false);
        break;
    case Qt::Key_F:
        setFullScreen(!isFullScreen());
        break;
    case Qt::Key_Escape:
        if (!isFullScreen())
            return false;
        setFullScreen(false);
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomBy(1);
        break;
    case Qt::Key_Minus:
        zoomBy(-1);
        break;
    case Qt::Key_0:
        resetZoom();
        break;
    default:
        return false;
    }
    return true;
}

void MpvPlayback::keyPressEvent(QKeyEvent* event)
{
    if (handleKey(event))
        event->accept();
    else
        MediaPlayBack::keyPressEvent(event);
}

bool MpvPlayback::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_fullScreen) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (handleKey(static_cast<QKeyEvent*>(event)))
                return true;
            break;
        case QEvent::Close:
            // Closed by the window manager: the area comes back, the window stays for reuse.
            event->ignore();
            setFullScreen(false);
            return true;
        default:
            break;
        }
    }
    return MediaPlayBack::eventFilter(watched, event);
}

void MpvPlayback::setFullScreen(bool on)
{
    if (on == isFullScreen())
        return;
    m_clicks.forget(); // the picture changes windows: a press before is no half of a double click
    if (on) {
        auto* window = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
        window->setObjectName(QStringLiteral("fullScreen"));
        window->setWindowTitle(this->window()->windowTitle());
        window->setAccessibleName(accessibleName());
        window->setFocusPolicy(Qt::StrongFocus);
        // It never keeps the program running: closing the main window ends the program, and
        // the main window going takes the full screen with it (hideEvent).
        window->setAttribute(Qt::WA_QuitOnClose, false);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_screen); // moves the screen, picture and bar, into the window
        window->installEventFilter(this);
        m_fullScreen = window;
        // The whole screen the area is on, also where no window manager makes it so.
        window->setGeometry(screen()->geometry());
        window->showFullScreen();
        window->activateWindow();
        window->setFocus();
    } else {
        QWidget* window = std::exchange(m_fullScreen, nullptr);
        window->removeEventFilter(this);
        m_screen->setParent(this);
        m_screen->setGeometry(rect());
        m_screen->show();
        window->hide();
        window->deleteLater(); // a key or a close of its own may have brought us here
        if (isVisible()) {
            this->window()->activateWindow();
            setFocus();
        }
    }
    update();
}

void MpvPlayback::zoomBy(double steps, QPointF point)
{
    if (!m_shown.picture)
        return;
    const QRect picture = pictureRect();
    if (point.x() < 0 || point.y() < 0)
        point = QRectF(picture).center();
    m_zoom.zoomBy(steps, point, picture.size(), m_videoSize);
    applyZoom();
}

void MpvPlayback::panBy(QPointF delta)
{
    m_zoom.panBy(delta, pictureRect().size(), m_videoSize);
    applyZoom();
}

void MpvPlayback::resetZoom()
{
    m_zoom.reset();
    applyZoom();
}

void MpvPlayback::applyZoom()
{
    m_session->setZoom(m_zoom.zoom(), m_zoom.panX(), m_zoom.panY());
    if (m_zoom.isReset())
        m_screen->unsetCursor();
    else
        m_screen->setCursor(m_dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}

void MpvPlayback::showContextMenu(QPoint globalPos)
{
    QMenu menu;
    QAction* snapshotAction = menu.addAction(QStringLiteral("擷取畫面"));
    snapshotAction->setShortcut(QKeySequence(Qt::Key_S));
    snapshotAction->setEnabled(m_shown.picture);
    QAction* fullScreenAction =
        menu.addAction(isFullScreen() ? QStringLiteral("離開全螢幕") : QStringLiteral("全螢幕"));
    fullScreenAction->setShortcut(QKeySequence(Qt::Key_F));
    menu.addSeparator();
    QAction* zoomIn = menu.addAction(QStringLiteral("放大"));
    zoomIn->setShortcut(QKeySequence(Qt::Key_Plus));
    zoomIn->setEnabled(m_shown.picture && m_zoom.scale() < ZoomView::kMaxScale);
    QAction* zoomOut = menu.addAction(QStringLiteral("縮小"));
    zoomOut->setShortcut(QKeySequence(Qt::Key_Minus));
    zoomOut->setEnabled(m_shown.picture && m_zoom.scale() > ZoomView::kMinScale);
    QAction* zoomReset = menu.addAction(QStringLiteral("還原縮放"));
    zoomReset->setShortcut(QKeySequence(Qt::Key_0));
    zoomReset->setEnabled(!m_zoom.isReset());
    menu.addSeparator();
    QAction* exportAction = menu.addAction(QStringLiteral("匯出本檔…"));
    exportAction->setEnabled(!m_model.path().isEmpty());
    QAction* clipAction = menu.addAction(QStringLiteral("匯出片段…"));
    clipAction->setEnabled(m_marks.hasRange());

    // Carried out once the menu has closed.
    QAction* chosen = menu.exec(globalPos);
    if (chosen == snapshotAction)
        takeSnapshot();
    else if (chosen == fullScreenAction)
        setFullScreen(!isFullScreen());
    else if (chosen == zoomIn)
        zoomBy(1);
    else if (chosen == zoomOut)
        zoomBy(-1);
    else if (chosen == zoomReset)
        resetZoom();
    else if (chosen == exportAction)
        Q_EMIT exportRequested();
    else if (chosen == clipAction && m_marks.hasRange())
        Q_EMIT clipExportRequested(m_marks.recording(), *m_marks.in(), *m_marks.out());
}

void MpvPlayback::setSnapshotFolder(const QString& folder)
{
    m_snapshots->setFolder(folder);
}

void MpvPlayback::takeSnapshot()
{
    if (!m_shown.picture || m_model.path().isEmpty())
        return;
    if (m_shownFile) {
        m_snapshots->start(m_shownFile, m_model.path(), m_model.view().position);
        return;
    }
    // After its end the recording was let go of, its last picture still shown: it is opened again
    // by its name only to be used when that is still the very file shown.
    OpenedRecording again = recordingcheck::openRecording(m_model.path());
    struct stat info;
    if (again.fd && (::fstat(again.fd.get(), &info) != 0 ||
                     std::pair(info.st_dev, info.st_ino) != m_shownIdentity))
        again.fd.reset();
    m_snapshots->start(again.fd, m_model.path(), m_model.view().position);
}

void MpvPlayback::showNotice(const QString& text)
{
    m_notice->setText(text);
    placeNotice();
    m_notice->raise();
    m_notice->show();
    m_noticeTimer->start();
}

void MpvPlayback::placeNotice()
{
    if (m_notice->text().isEmpty())
        return;
    const int width = std::max(1, m_screen->width() - 2 * kNoticeMargin);
    m_notice->setFixedWidth(width);
    m_notice->setFixedHeight(std::max(m_notice->heightForWidth(width), 1));
    m_notice->move(kNoticeMargin, kNoticeMargin);
}

QString MpvPlayback::notice() const
{
    return m_notice->isVisible() ? m_notice->text() : QString();
}
