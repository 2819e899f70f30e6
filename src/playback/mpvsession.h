// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/files/uniquehandle.h"
#include "core/playback/playerevents.h"
#include "core/playback/readinglimits.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QSize>

#include <initializer_list>
#include <vector>

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;

// One libmpv player, driven from the user-interface thread.
//
// libmpv works on threads of its own; its two callbacks (new events, a new frame to render) do
// nothing but queue a call onto this object's thread, so every event is handled, and every signal
// below is emitted, on the user-interface thread. The events are translated into the typed signals
// here and nowhere else; which file an event belongs to, and when a descriptor handed over is free
// again, is for the caller to tell (PlaybackModel): the session reports the request numbers and
// the player's ids (entries) as they come, in the player's order.
//
// Pictures are drawn by the software render API into memory that the caller owns, on this same
// thread. The player's video output waits for each picture to be drawn, so this thread never
// waits for the player's core: every request is sent asynchronously.
//
// A recording is data. The player gets an open descriptor, never a path, so it cannot take the
// name for a URL, a disc or an option; it reads that one file with libavformat, limited to the
// containers and elementary streams a recorder writes, and follows nothing the file names
// (playlists, EDL and concat lists, HLS and DASH manifests, SDP, external references). Pictures
// above kMaxPixels are refused by the decoder, pictures larger than full HD are scaled down on the
// player's threads before they reach this one, and the demuxer's read-ahead is capped. A file
// that is stopped or replaced is let go of at once (see stop()).
//
// libmpv requires the C locale for numbers: the program sets LC_NUMERIC to "C" once, in main(),
// after QApplication has set the locale from the environment (Qt itself does not rely on
// LC_NUMERIC). Without it libmpv refuses to start and the session is not valid.
//
// The player's own warnings and errors go to the logging category "replay.mpv".
class MpvSession : public QObject
{
    Q_OBJECT
public:
    // `audioOutput` selects mpv's audio output ("null" plays silently); empty keeps mpv's default.
    explicit MpvSession(const QByteArray& audioOutput = {}, QObject* parent = nullptr);
    ~MpvSession() override;
    MpvSession(const MpvSession&) = delete;
    MpvSession& operator=(const MpvSession&) = delete;

    // The largest picture the decoder accepts, in pixels, and how much the demuxer may read ahead
    // of playback: the limits every reader of a recording shares (core/playback/readinglimits.h).
    static constexpr qint64 kMaxPixels = readinglimits::kMaxPixels;
    static constexpr qint64 kReadAheadBytes = readinglimits::kReadAheadBytes;

    // How the player's pictures are sized: fitted to full HD for the window (Scaled), or left at
    // the recording's own size (Native, for a player that only takes snapshots).
    enum class ForWindow
    {
        Scaled,
        Native,
    };
    // Sets, before mpv_initialize(), every option that limits what a player of this program
    // reads and holds (see above), and the options that keep it a silent part of the window.
    // False when libmpv refused one of the limits: such a player must not be started.
    static bool applyReadingLimits(mpv_handle* mpv, ForWindow scaling);

    // False when libmpv could not be started, or not with every limit above; every other member
    // then does nothing.
    bool isValid() const { return m_render != nullptr; }

    // Asks the player to replace whatever is open by the file open for reading at `fd` (a regular
    // file), which the session owns from here on, also when the request fails. The file replaced
    // is let go of at once, as by stop(). Returns a request number, answered by loadAnswered or
    // loadRefused, or 0 when the request could not be sent (the descriptor is then closed
    // already).
    quint64 loadFile(fsutil::Descriptor fd);
    // Asks the player to unload the open file; it finishes this on its own threads, and
    // unloadAnswered follows. Every file handed to loadFile is let go of before this returns: the
    // descriptor the player reads from is pointed at an empty device, so no descriptor on the
    // file is left in this process (the player's reads come to an end at once).
    void stop();
    // Closes the descriptor handed over with the load request `request`, once the player is done
    // with it (it ended, or was refused, or was replaced before it started). The session closes
    // whatever is left when it is destroyed.
    void closeFile(quint64 request);

    void setPaused(bool paused);
    void setSpeed(double factor);
    // Seeks and frame steps apply to the file playing; without one the player refuses them.
    void seekTo(double seconds);
    void seekBy(double seconds);
    // One frame forward (direction > 0) or back (direction < 0); leaves playback paused.
    void stepFrame(int direction);
    // The digital zoom of the picture: mpv's video-zoom (log2 of the scale) and video-pan-x/y
    // (shares of the zoomed picture's size). The player keeps them from file to file.
    void setZoom(double zoom, double panX, double panY);
    // A number property as the player has it now (NaN when it has none), for tests and logs.
    double numberProperty(const char* name) const;

    // Draws the current picture, scaled to `size` with the video's aspect ratio kept (black bars
    // fill the rest), into `pixels`: 32-bit pixels laid out as QImage::Format_RGB32, `stride`
    // bytes apart line to line. Both `pixels` and `stride` should be multiples of 64. False when
    // the player could not draw it; what `pixels` holds is then undefined (the player may have
    // cleared it), and the failure is logged.
    bool render(uchar* pixels, QSize size, qsizetype stride);

Q_SIGNALS:
    // The answer to loadFile: `entry` is the player's id for the file (the one fileStarted and
    // fileEnded carry).
    void loadAnswered(quint64 request, qint64 entry);
    // The answer to loadFile when the player refused the request; `detail` in its own words.
    void loadRefused(quint64 request, const QString& detail);
    // The answer to stop().
    void unloadAnswered(quint64 request);
    void fileStarted(qint64 entry);
    // The file is open and about to play; seeks work from here on.
    void fileLoaded();
    // The first picture after the file started or after a seek has been drawn.
    void playbackRestarted();
    void fileEnded(qint64 entry, const FileEnd& end);
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    void pausedChanged(bool paused);
    // The picture's display size (its aspect ratio counts); empty without a picture.
    void videoSizeChanged(QSize size);
    // A new picture is ready; call render() (the player waits for it).
    void frameReady();

private:
    // libmpv's callbacks, called on its threads: they only queue the work onto this object.
    static void wakeupCallback(void* session);
    static void renderUpdateCallback(void* session);

    // A descriptor handed to the player.
    struct HandedFile
    {
        fsutil::Descriptor fd;
        quint64 request;       // the load request that named it
        bool released = false; // pointed at the empty device
    };

    void drainEvents();
    void handleEvent(const mpv_event& event);
    void handleRenderUpdate();
    quint64 command(std::initializer_list<const char*> args);
    void releaseFiles();

    mpv_handle* m_mpv = nullptr;
    mpv_render_context* m_render = nullptr;
    quint64 m_lastRequest = 0;
    QSet<quint64> m_loadRequests;
    QSet<quint64> m_stopRequests;
    std::vector<HandedFile> m_files;
    int m_renderError = 0; // of the last picture drawn, logged when it changes
    QSize m_videoSize;     // dwidth x dheight, as last reported
};
