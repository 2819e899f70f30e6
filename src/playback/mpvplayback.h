// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/files/uniquehandle.h"
#include "core/playback/clipmarks.h"
#include "core/playback/doubleclick.h"
#include "core/playback/playbackmodel.h"
#include "core/playback/zoomview.h"
#include "playback/mediaplayback.h"
#include "playback/mpvsession.h"

#include <QImage>
#include <QPointer>

#include <memory>
#include <utility>
#include <vector>

#include <sys/types.h>

class QLabel;
class QTimer;
class SnapshotFlow;
class TransportBar;

// The playback area on libmpv: the picture, letterboxed to the area's shape, with a small
// transport bar at the bottom. What the calls do, and when PlaybackEnded is raised, is
// PlaybackModel's: the area hands every call, press and player event to it and carries out the
// effects it returns through the player (MpvSession), then shows the model's view.
//
// Keys while the area has focus: Space play/pause, Left/Right 5 seconds back/forward, comma and
// period one frame back/forward, S snapshot, F full screen (Esc leaves it), + and - zoom, 0
// zoom back to 1x, I and O the in and out marks of a clip. The mouse wheel zooms about the
// pointer, dragging moves the zoomed picture, a double click switches full screen, and the context
// menu holds the same commands, "匯出本檔…" and "匯出片段…".
//
// The marks (ClipMarks) are set at the position shown, show on the bar's slider and go when
// another recording is opened; an out mark before the in mark is refused with a message.
// "匯出片段…" raises clipExportRequested with the recording and both marks.
//
// Everything it shows is drawn by a child (the screen: picture, bar and notices) that fills the
// area. In full screen that child moves into a frameless full-screen window of its own and comes
// back afterwards, so the area itself, and the window around it, never move or change.
//
// A snapshot saves the picture shown at the recording's own size, as a PNG in the user's pictures
// folder, never replacing a file (SnapshotFlow, which the area hosts); the path saved shows for a
// few seconds in the picture, a failure in a message box.
class MpvPlayback : public MediaPlayBack
{
    Q_OBJECT
public:
    explicit MpvPlayback(QWidget* parent = nullptr);
    // `audioOutput` picks libmpv's audio output ("null" for silence, as the tests use); empty
    // keeps libmpv's default.
    explicit MpvPlayback(const QByteArray& audioOutput, QWidget* parent = nullptr);
    ~MpvPlayback() override;

    void LoadFlag(bool value) override;
    void MediaFile(const QByteArray& nativePath) override;
    void Play() override;
    void ContinuousPlay(bool value) override;
    void Stop() override;
    void PlaySpeed(qint32 factor) override;

    // The picture last drawn for the open file; null when there is none.
    QImage frame() const;
    // Why the open file cannot be played; empty when it can.
    QString message() const { return m_model.message(); }
    bool isPlaying() const { return m_model.isPlaying(); }
    TransportBar* transportBar() const { return m_bar; }

    // Saves the picture shown now (see above); does nothing while no picture of a recording is
    // shown. While snapshots are still being taken it waits its turn (SnapshotFlow::kMaxWaiting
    // at most); beyond that it is refused, the notice says so and snapshotFailed follows.
    void takeSnapshot();
    // Where snapshots go; snapshot::defaultFolder() unless set.
    void setSnapshotFolder(const QString& folder);
    // The text shown in the picture for a moment after a snapshot; empty when none shows.
    QString notice() const;

    // Sets the in (or out) mark of a clip at the position shown, as the keys I and O do.
    void setMark(bool in);
    const ClipMarks& marks() const { return m_marks; }

    bool isFullScreen() const { return m_fullScreen != nullptr; }
    void setFullScreen(bool on);
    // The frameless window that shows the area in full screen; null otherwise.
    QWidget* fullScreenWindow() const { return m_fullScreen; }

    const ZoomView& zoom() const { return m_zoom; }
    // `steps` zoom steps in (positive) or out about `point` of the picture (its centre when
    // none), as the wheel and the keys do; the drag's move.
    void zoomBy(double steps, QPointF point = QPointF(-1, -1));
    void panBy(QPointF delta);
    void resetZoom();
    // A number property of the player, as it has it now (video-zoom, video-pan-x, ...).
    double playerProperty(const char* name) const { return m_session->numberProperty(name); }

Q_SIGNALS:
    // A picture of the open file has been drawn.
    void frameRendered();
    // A snapshot was saved at `path` (kept bytes, see fsutil::pathFromNative), or not (`error`
    // says why; the message box has been shown and closed, or, for a snapshot refused because
    // too many wait, the notice shows why).
    void snapshotSaved(const QString& path);
    void snapshotFailed(const QString& error);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Screen;
    friend class Screen;

    // Pixels aligned for the software renderer.
    struct PictureBuffer
    {
        std::vector<uchar> bytes;
        uchar* start = nullptr;
        QSize size;
        qsizetype stride = 0;
    };

    void carryOut(PlaybackModel::Effects effects);
    void showView();
    void postEnd(quint64 ticket);
    bool handleKey(QKeyEvent* event);

    // In the screen's coordinates.
    QRect pictureRect() const;
    // Draws the player's current picture at the area's size; false when the player could not,
    // in which case the picture shown stays as it was.
    bool renderPicture();
    void paintScreen(QPainter& painter);
    void screenResized();
    void showContextMenu(QPoint globalPos);

    void applyZoom();
    void showNotice(const QString& text);
    void placeNotice();

    MpvSession* m_session;
    Screen* m_screen;
    TransportBar* m_bar;
    QLabel* m_notice;
    QTimer* m_noticeTimer;
    PlaybackModel m_model;
    PlaybackModel::View m_shown; // what the area and the bar show now
    ClipMarks m_marks;

    // The picture shown (m_frame's pixels) and the one the player draws the next into; they
    // change places when the player has drawn a picture.
    PictureBuffer m_picture;
    PictureBuffer m_spare;
    QImage m_frame;

    ZoomView m_zoom;
    QSize m_videoSize; // the picture's display size, for the zoom's aspect ratio
    QPoint m_dragFrom;
    bool m_dragging = false;
    DoubleClick m_clicks; // the picture's presses, for double clicks

    QWidget* m_fullScreen = nullptr;
    SnapshotFlow* m_snapshots; // the snapshot being taken or written
    // A duplicate of the descriptor of the recording shown, which snapshots read (opened again),
    // never its name; let go of by MediaFile, Stop and at the file's end.
    fsutil::Descriptor m_shownFile;
    // The device and inode of the recording shown: after its end, the name is used for a snapshot
    // only while it still names that file.
    std::pair<dev_t, ino_t> m_shownIdentity;
    quint64 m_shownRequest = 0; // the load request of the recording shown
};
