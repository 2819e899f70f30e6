// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/playback/playerevents.h"
#include "core/playback/recordingcheck.h"

#include <QByteArray>
#include <QString>

#include <utility>
#include <variant>
#include <vector>

// The rules of the playback control, apart from the widget that shows it and the player that
// plays: what each call of the window (MediaFile, Play, Stop, PlaySpeed, ContinuousPlay), each
// press of the transport bar and each event of the player changes, and what is to be done about
// it. It calls nothing but the log and keeps no time; every input returns the effects, in the
// order they are to be carried out, and the widget carries them out. The tests drive it with a
// fake player.
//
// Behaviour:
// - MediaFile(path) opens the file paused on its first picture; Play() plays it. The speed set by
//   PlaySpeed stays for every file opened later (the player keeps it).
// - MediaFile("") closes the open file and lets go of it (Unload).
// - Stop() stops and unloads the file; Play() afterwards plays it again from its start.
// - At its end a file is unloaded by the player; its last picture stays. Play() then plays it
//   again from its start; seeking or stepping back opens it again at that point.
// - A file that cannot be played shows the reason. Once Play was called for it, it counts as
//   played to its end at once: its end is reported, so that continuous play moves on.
// - The end is reported whether ContinuousPlay was called or not; ContinuousPlay(false) silences
//   it for the open file. It is reported once per end, never from inside a call (ReportEnd is
//   posted and checked with endIsDue() when it is delivered), and never for a file that was
//   stopped or replaced before it was delivered.
//
// The player's events about files may arrive for files already replaced, and (should the player
// ever send them so) a file's start or end before the answer to the request that named it. This
// class is the one place that matches every event to the file it belongs to: it keeps the
// descriptors handed to the player by their load request, with the player's id for each (its
// entry), and says when the player is done with each descriptor (CloseFile).
class PlaybackModel
{
public:
    enum class State
    {
        Closed,  // no file
        Stopped, // a file is named but not loaded
        Open,    // handed to the player: being opened, paused or playing
        Ended,   // played to its end and unloaded; its last picture stays
        Failed,  // cannot be played; message() says why
    };

    // Check the recording at `path` (recordingcheck::openRecording) and hand its descriptor to
    // the player, paused or playing. The answer comes back at once, before any other input:
    // loadSent() with the player's request number, or recordingRefused().
    struct Load
    {
        QByteArray path;
        bool paused = true;
    };
    // Let go of every file handed to the player now (no descriptor on it may stay) and unload.
    struct Unload
    {};
    // The player is done with the descriptor handed over by this load request: close it.
    struct CloseFile
    {
        quint64 request = 0;
    };
    struct SetPaused
    {
        bool paused = true;
    };
    struct SetSpeed
    {
        int factor = 1;
    };
    struct Seek
    {
        double seconds = 0;
        bool relative = false;
    };
    // One frame forward (+1) or back (-1); the player pauses.
    struct StepFrame
    {
        int direction = 1;
    };
    // Post PlaybackEnded through the event loop; raise it on delivery if endIsDue(ticket).
    struct ReportEnd
    {
        quint64 ticket = 0;
    };
    // A picture of the open file has been drawn: show it, and say so.
    struct ShowFrame
    {};
    // Another recording is named: the picture's digital zoom goes back to 1x, before the new
    // recording is handed over. Pausing, seeking, stepping, stopping and playing the same
    // recording again keep the zoom.
    struct ResetZoom
    {};

    using Effect = std::variant<Load, Unload, CloseFile, SetPaused, SetSpeed, Seek, StepFrame,
                                ReportEnd, ShowFrame, ResetZoom>;
    using Effects = std::vector<Effect>;

    // What the area shows.
    struct View
    {
        bool picture = false;  // the last picture drawn, else black
        QString message;       // why the file cannot be played, over the picture
        bool fileOpen = false; // the slider and the frame steps work
        bool playing = false;
        double position = 0;
        double duration = 0;
        int speed = 1;
        friend bool operator==(const View&, const View&) = default;
    };

    static constexpr int kSlowest = 1;
    static constexpr int kFastest = 16;

    // `playerStarted`: false when the player could not be started; every file then fails.
    explicit PlaybackModel(bool playerStarted = true);

    // The window's calls.
    Effects LoadFlag(bool value);
    Effects MediaFile(const QByteArray& nativePath);
    Effects Play();
    Effects ContinuousPlay(bool value);
    Effects Stop();
    Effects PlaySpeed(qint32 factor);

    // The transport bar and the keys.
    Effects togglePlay();
    Effects seekTo(double seconds);
    Effects seekBy(double seconds);
    Effects stepFrame(int direction);

    // The answer to Load: the player's number for the load request, 0 when it took none.
    Effects loadSent(quint64 request);
    // The answer to Load: the recording was not handed over; `error` is the errno seen, if any.
    Effects recordingRefused(RecordingProblem problem, int error = 0);

    // The player's events.
    Effects loadAnswered(quint64 request, qint64 entry);
    Effects loadRefused(quint64 request, const QString& detail);
    Effects unloadAnswered(quint64 request);
    Effects fileStarted(qint64 entry);
    Effects fileLoaded();
    Effects playbackRestarted();
    Effects fileEnded(qint64 entry, const FileEnd& end);
    void pausedChanged(bool paused) { m_paused = paused; }
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    // The player has drawn a picture.
    Effects frameDrawn();

    // Whether PlaybackEnded is to be raised for a ReportEnd posted with `ticket`.
    bool endIsDue(quint64 ticket) const { return ticket == m_generation && m_reportEnds; }

    State state() const { return m_state; }
    bool isPlaying() const { return m_state == State::Open && !m_paused; }
    QString message() const { return m_message; }
    // The exact bytes of the path named by MediaFile; empty when none is.
    QByteArray path() const { return m_path; }
    View view() const;
    // How many descriptors handed to the player are not closed yet.
    int filesHandedOver() const { return int(m_handed.size()); }

    // Whether the rules hold between two inputs; the tests check it after every step.
    bool isConsistent() const;

private:
    struct HandedFile
    {
        quint64 request;      // the load request that named it
        qint64 entry = 0;     // the player's id for it, once the request is answered
        bool started = false; // the player has begun opening it
    };

    void open(Effects& out, bool paused, double seekAt = -1);
    void reopenAt(Effects& out, double seconds);
    void unload(Effects& out);
    void fail(Effects& out, const QString& reason);
    void finish(Effects& out, const FileEnd& end);
    void forgetPicture();
    void closeFilesNeverStartedBefore(Effects& out, quint64 request);
    std::vector<HandedFile>::iterator fileOfRequest(quint64 request);
    std::vector<HandedFile>::iterator fileOfEntry(qint64 entry);
    const HandedFile* current() const;
    bool currentStarted() const;

    const bool m_playerStarted;
    State m_state = State::Closed;
    QByteArray m_path;
    QString m_message;
    quint64 m_current = 0;       // the load request of the open file; 0 unless Open
    bool m_awaitingLoad = false; // Load given out, its answer not yet back
    double m_seekWhenLoaded = -1;
    double m_seekAfterLoad = -1; // where the Load given out is to go once loaded
    // Changes whenever the open file is opened again, replaced, stopped or closed; an end
    // posted for an older value is not reported.
    quint64 m_generation = 0;
    bool m_playRequested = false;
    bool m_reportEnds = true;
    bool m_paused = true;
    double m_position = 0;
    double m_duration = 0;
    int m_speed = 1;
    bool m_pictureShown = false;
    // The open file's own pictures have begun: until then a picture drawn may still be the
    // previous file's last one.
    bool m_pictureCurrent = false;

    std::vector<HandedFile> m_handed; // oldest first
    // Starts and ends of entries not known yet (their request not answered), kept for the
    // answer; the newest few only.
    std::vector<qint64> m_earlyStarts;
    std::vector<std::pair<qint64, FileEnd>> m_earlyEnds;
};
