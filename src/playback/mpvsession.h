#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QSize>

#include <initializer_list>
#include <optional>

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;

// One libmpv player, driven from the user-interface thread.
//
// libmpv works on threads of its own; its two callbacks (new events, a new frame to render) do
// nothing but queue a call onto this object's thread, so every event is handled, and every signal
// below is emitted, on the user-interface thread. The events are translated into the typed signals
// here and nowhere else.
//
// Pictures are drawn by the software render API into memory that the caller owns, on this same
// thread. The player's video output waits for each picture to be drawn, so this thread must never
// wait for the player's core while a picture may be due: every request is therefore sent
// asynchronously, and the one wait there is (stopAndWait) keeps drawing while it waits.
//
// libmpv requires the C locale for numbers (LC_NUMERIC "C"); the constructor sets it, after
// QApplication has set the locale from the environment. Qt itself does not rely on LC_NUMERIC.
class MpvSession : public QObject
{
    Q_OBJECT
public:
    enum class EndReason
    {
        Eof,   // played to its end
        Stop,  // stopped or replaced
        Error, // could not be opened or played
        Other,
    };
    Q_ENUM(EndReason)

    // `audioOutput` selects mpv's audio output ("null" plays silently); empty keeps mpv's default.
    explicit MpvSession(const QByteArray& audioOutput = {}, QObject* parent = nullptr);
    ~MpvSession() override;
    MpvSession(const MpvSession&) = delete;
    MpvSession& operator=(const MpvSession&) = delete;

    // False when libmpv could not be started; every other member then does nothing.
    bool isValid() const { return m_render != nullptr; }

    // Asks the player to replace whatever is open by the file at `nativePath`. Returns a request
    // number, answered by loadAnswered, or 0 when the request could not be sent.
    quint64 loadFile(const QByteArray& nativePath);
    // Asks the player to unload the open file; it finishes this on its own threads.
    void stop();
    // Unloads the open file and handles events until the player has let go of every file (their
    // fileEnded signals have gone out, so it holds no handle on them), for at most `timeoutMs`.
    // Returns whether that was reached.
    bool stopAndWait(int timeoutMs);

    void setPaused(bool paused);
    void setSpeed(double factor);
    void seekTo(double seconds);
    void seekBy(double seconds);
    // One frame forward (direction > 0) or back (direction < 0); leaves playback paused.
    void stepFrame(int direction);

    // How a file ended, kept for the last few files, should its end arrive before the answer to
    // its load request.
    struct End
    {
        EndReason reason;
        int error;
    };
    std::optional<End> endOf(qint64 entry) const;
    // Whether the file has started and not yet ended.
    bool isFileOpen(qint64 entry) const { return m_openFiles.contains(entry); }

    // Draws the current picture, scaled to `size` with the video's aspect ratio kept (black bars
    // fill the rest), into `pixels`: 32-bit pixels laid out as QImage::Format_RGB32, `stride`
    // bytes apart line to line. Both `pixels` and `stride` should be multiples of 64.
    void render(uchar* pixels, QSize size, qsizetype stride);

Q_SIGNALS:
    // The answer to loadFile: `entry` is the player's id for the file (the one fileStarted and
    // fileEnded carry), or 0 when the player refused it.
    void loadAnswered(quint64 request, qint64 entry);
    void fileStarted(qint64 entry);
    // The file is open and about to play; seeks work from here on.
    void fileLoaded();
    // The first picture after the file started or after a seek has been drawn.
    void playbackRestarted();
    void fileEnded(qint64 entry, MpvSession::EndReason reason, int error);
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    void pausedChanged(bool paused);
    // A new picture is ready; call render() (the player waits for it).
    void frameReady();

private:
    // libmpv's callbacks, called on its threads: they only queue the work onto this object.
    static void wakeupCallback(void* session);
    static void renderUpdateCallback(void* session);

    void drainEvents();
    void handleEvent(const mpv_event& event);
    void handleRenderUpdate();
    quint64 command(std::initializer_list<const char*> args);

    mpv_handle* m_mpv = nullptr;
    mpv_render_context* m_render = nullptr;
    quint64 m_lastRequest = 0;
    QSet<quint64> m_loadRequests;
    quint64 m_stopRequest = 0; // the stop that stopAndWait waits for
    bool m_stopAnswered = false;
    QSet<qint64> m_openFiles; // started and not yet ended
    QHash<qint64, End> m_recentEnds;
    qint64 m_oldestKeptEnd = 0;
};
