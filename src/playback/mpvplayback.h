#pragma once

#include "core/playbackmodel.h"
#include "playback/mediaplayback.h"
#include "playback/mpvsession.h"

#include <QImage>

#include <memory>
#include <vector>

class TransportBar;

// The playback area on libmpv: the picture, letterboxed to the area's shape, with a small
// transport bar at the bottom. What the calls do, and when PlaybackEnded is raised, is
// PlaybackModel's: the area hands every call, press and player event to it and carries out the
// effects it returns through the player (MpvSession), then shows the model's view.
//
// Keys while the area has focus: Space play/pause, Left/Right 5 seconds back/forward, comma and
// period one frame back/forward.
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

Q_SIGNALS:
    // A picture of the open file has been drawn.
    void frameRendered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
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

    QRect pictureRect() const;
    // Draws the player's current picture at the area's size; false when the player could not,
    // in which case the picture shown stays as it was.
    bool renderPicture();

    MpvSession* m_session;
    TransportBar* m_bar;
    PlaybackModel m_model;
    PlaybackModel::View m_shown; // what the area and the bar show now

    // The picture shown (m_frame's pixels) and the one the player draws the next into; they
    // change places when the player has drawn a picture.
    PictureBuffer m_picture;
    PictureBuffer m_spare;
    QImage m_frame;
};
