#pragma once

#include "playback/mediaplayback.h"
#include "playback/mpvsession.h"

#include <QImage>

#include <memory>
#include <vector>

class TransportBar;

// The playback area on libmpv: the picture, letterboxed to the area's shape, with a small
// transport bar at the bottom.
//
// Behaviour of the members:
// - MediaFile(path) opens the file paused on its first picture; Play() plays it. The speed set by
//   PlaySpeed stays for every file opened later.
// - MediaFile("") closes the open file and lets go of it before it returns (no descriptor left on
//   it), without waiting for the player, so that it can be deleted at once.
// - Stop() stops and unloads the file; Play() afterwards plays it again from its start.
// - At its end a file is unloaded (so it is not held open either); its last picture stays. Play()
//   then plays it again from its start; seeking or stepping back opens it again at that point.
// - A file that cannot be played (missing, not a regular file, no permission, empty, a format
//   the player does not know or does not read, such as a playlist or a list of other files,
//   broken, a picture too large) shows the reason in the area. Playing it counts as playing
//   to its end at once: PlaybackEnded follows, so that continuous play moves on.
// - PlaybackEnded is raised on every end of the open file, whether ContinuousPlay was called for
//   it or not (the window decides whether to move on); ContinuousPlay(false) silences it for the
//   open file. It always comes from the event loop, never from inside a call, once per end, and
//   never for a file that was stopped or replaced before the signal was delivered.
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
    QString message() const { return m_message; }
    bool isPlaying() const;
    TransportBar* transportBar() const { return m_bar; }

Q_SIGNALS:
    // A picture of the open file has been drawn.
    void frameRendered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class State
    {
        Closed,  // no file
        Stopped, // a file is named but not loaded
        Open,    // loaded (or being loaded) in the player
        Ended,   // played to its end and unloaded; its last picture stays
        Failed,  // cannot be played; m_message says why
    };

    void openNamedFile();
    void reopenAt(double seconds);
    void fail(const QString& reason);
    void releaseFile();
    void reportEnd();
    void togglePlay();
    void seekBy(double seconds);
    void stepFrame(int direction);

    void onLoadAnswered(quint64 request, qint64 entry);
    void onFileStarted(qint64 entry);
    void onFileLoaded();
    void onPlaybackRestarted();
    void onFileEnded(qint64 entry, MpvSession::EndReason reason, int error);
    void onPaused(bool paused);
    void onPosition(double seconds);
    void onDuration(double seconds);
    void onFrameReady();

    QRect pictureRect() const;
    void renderPicture();

    MpvSession* m_session;
    TransportBar* m_bar;

    State m_state = State::Closed;
    QByteArray m_path;
    quint64 m_loadRequest = 0;    // the request that is opening the file
    qint64 m_entry = 0;           // the player's id for the open file, 0 until known
    bool m_entryStarted = false;  // the player has begun opening m_entry
    double m_seekWhenLoaded = -1; // where to go once the file is loaded (reopenAt)
    // Changes whenever the open file is replaced, stopped or closed; an end reported for an
    // older value is dropped.
    quint64 m_generation = 0;
    bool m_playRequested = false;
    bool m_reportEnds = true;
    bool m_paused = true;
    double m_duration = 0;
    QString m_message;

    // The picture: pixels aligned for the software renderer, shown through m_frame.
    std::vector<uchar> m_pixels;
    uchar* m_pixelStart = nullptr;
    QImage m_frame;
    QSize m_frameSize;
    // The open file's own pictures have begun: until then a picture drawn may still be the
    // previous file's last one.
    bool m_pictureIsCurrent = false;
    bool m_hasFrame = false; // m_frame shows the open file
};
