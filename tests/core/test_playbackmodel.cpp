// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/playback/playbackmodel.h"
#include "core/playback/playbacktexts.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

#include <deque>
#include <functional>
#include <map>
#include <optional>

// The playback rules against a fake player that answers as libmpv does: load requests are
// answered in order, a file starts when the player gets round to it (run), a file replaced before
// it started never starts, and the end of a file replaced while it played comes after the answer
// to the request that replaced it. The tests deliver its events in that order or, where they say
// so, in another, and check after every step that the model's rules hold and that no descriptor
// is closed while the player may still read it.

namespace {

using Model = PlaybackModel;

// Names of recordings say what the fake does with them: "good" files play (until "eof"),
// "broken" ones are opened by the player and end with its error, "refused" ones are refused by the
// player's load request; "missing", "fifo" and "empty" ones are refused by the recording check
// and never reach the player.
std::optional<RecordingProblem> checkProblem(const QByteArray& path)
{
    // Only these three prefixes stop a recording before the player; any other name, "good",
    // "broken" and "refused" included, passes the check and is handed to the player by a Load.
    if (path.startsWith("missing"))
        return RecordingProblem::Missing;
    if (path.startsWith("fifo"))
        return RecordingProblem::NotAFile;
    if (path.startsWith("empty"))
        return RecordingProblem::Empty;
    return std::nullopt;
}

// Builds an end that carries only its reason; the other FileEnd fields keep their defaults, which
// is all a clean stop or end of file needs.
FileEnd endBy(EndReason reason)
{
    FileEnd end;
    end.reason = reason;
    return end;
}

// Stands in for the widget and its player session. Effects from the model are carried out at once.
// The player's answers and events wait in a queue until a script delivers them, so a test can
// choose their order. Each load gets a file record keyed by its request number, and closing that
// record is checked against the entries the player is done with.
class FakePlayer
{
public:
    // One queued player event: a label that scripts name it by, and the model call it makes when
    // delivered.
    struct Event
    {
        QString text; // "reply 1", "refusal 1", "stopped 2", "start 1", "end 1", "loaded", ...
        std::function<Model::Effects(Model&)> deliver;
    };

    // The model is held by reference and must outlive the fake.
    explicit FakePlayer(Model& model) : m_model(model) {}

    Model& model() { return m_model; }

    // What the widget does with the effects, with the player's side faked.
    void carryOut(Model::Effects effects)
    {
        // Any call that carries out effects while another is still running is recorded as a fault.
        // The end handler calls carryOut from runPosted, outside any other carryOut, so it is not
        // flagged.
        if (m_inCall)
            fault(QStringLiteral("effects carried out inside another call"));
        m_inCall = true;
        // The size is read on every pass because answers are inserted into `effects` while the
        // loop runs.
        for (std::size_t i = 0; i < effects.size(); ++i) {
            // Copied rather than referenced, since the insert below can reallocate `effects` and
            // leave a reference dangling.
            const Model::Effect effect = effects[i];
            Model::Effects answer;
            // The zoom flag is sampled before the load is tried, so a ResetZoom that came earlier
            // in the same batch shows as "not zoomed at load".
            if (const auto* load = std::get_if<Model::Load>(&effect)) {
                zoomedAtLoad = zoomed;
                // A recording that fails the check never gets a request number or descriptor
                // record; the model learns of it through recordingRefused instead of loadSent.
                if (const auto problem = checkProblem(load->path))
                    answer = m_model.recordingRefused(*problem);
                else
                    answer = m_model.loadSent(loadFile(load->path, load->paused));
            } else if (std::holds_alternative<Model::Unload>(effect)) {
                unload();
            } else if (const auto* close = std::get_if<Model::CloseFile>(&effect)) {
                closeFile(close->request);
            } else if (const auto* pause = std::get_if<Model::SetPaused>(&effect)) {
                setPaused(pause->paused);
            } else if (const auto* speed = std::get_if<Model::SetSpeed>(&effect)) {
                m_speed = speed->factor;
                ++speedCalls;
            } else if (const auto* seek = std::get_if<Model::Seek>(&effect)) {
                lastSeek =
                    QStringLiteral("%1 %2").arg(seek->relative ? "by" : "to").arg(seek->seconds);
            } else if (const auto* step = std::get_if<Model::StepFrame>(&effect)) {
                lastSeek = QStringLiteral("step %1").arg(step->direction);
            } else if (const auto* end = std::get_if<Model::ReportEnd>(&effect)) {
                // The end is not raised here; its ticket waits until runPosted, the same as a
                // posted event that runs only after the current call returns.
                m_posted.push_back(end->ticket);
                // Records the highest number of tickets waiting at once; the long-chain test
                // expects 1.
                mostPosted = std::max(mostPosted, int(m_posted.size()));
            } else if (std::holds_alternative<Model::ShowFrame>(effect)) {
                ++framesShown;
            } else if (std::holds_alternative<Model::ResetZoom>(effect)) {
                zoomed = false;
            }
            // The model's answer is carried out directly after the effect that caused it and
            // before the rest. For example, if [Load, SetSpeed] arrives and loadSent answers
            // [CloseFile], the order is Load, CloseFile, SetSpeed.
            effects.insert(effects.begin() + qsizetype(i) + 1, answer.begin(), answer.end());
        }
        m_inCall = false;
    }

    // The player's threads go on: a replaced or stopped file ends, the newest file named starts.
    void run()
    {
        // A file that is playing gets a Stop end when another file is waiting to start or an
        // Unload came. Queuing that end also puts the entry in m_done, so its descriptor may be
        // closed once the end is queued.
        if (m_playing && (m_pending || m_stopping)) {
            push(QStringLiteral("end %1").arg(*m_playing), *m_playing, endBy(EndReason::Stop));
            m_playing.reset();
        }
        // Cleared even when nothing played, so a stop consumes at most one run.
        m_stopping = false;
        if (!m_pending)
            return;
        // Only the newest named entry starts; loadFile and unload have already marked any entry it
        // replaced as done.
        const qint64 entry = *m_pending;
        m_pending.reset();
        m_playing = entry;
        push(QStringLiteral("start %1").arg(entry),
             [entry](Model& m) { return m.fileStarted(entry); });
        // A broken file does start, and its error end is queued straight after "start". The model
        // sees a start, then an end, and never a picture.
        if (m_names.at(entry).startsWith("broken")) {
            push(QStringLiteral("end %1").arg(entry), entry,
                 FileEnd{EndReason::Error, PlayerError::UnknownFormat,
                         QStringLiteral("unrecognized file format")});
            m_playing.reset();
            return;
        }
        // A good file sends these three events in this order and stays in m_playing until it is
        // replaced, stopped or reaches its end.
        push(QStringLiteral("loaded"), [](Model& m) { return m.fileLoaded(); });
        push(QStringLiteral("frame"), [](Model& m) { return m.frameDrawn(); });
        push(QStringLiteral("restart"), [](Model& m) { return m.playbackRestarted(); });
    }

    // The file playing reaches its end.
    void endOfFile()
    {
        // With nothing playing, "eof" does nothing, so random scripts may use it at any time.
        if (!m_playing)
            return;
        push(QStringLiteral("end %1").arg(*m_playing), *m_playing, endBy(EndReason::Eof));
        m_playing.reset();
    }

    // Delivers the first queued event whose text is `text`; false when there is none.
    bool deliver(const QString& text)
    {
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
            if (it->text == text) {
                // Copied before erasing, because erase invalidates the iterator and the event it
                // points to.
                const Event event = *it;
                m_queue.erase(it);
                carryOut(event.deliver(m_model));
                return true;
            }
        }
        return false;
    }

    bool deliverNext()
    {
        if (m_queue.empty())
            return false;
        const Event event = m_queue.front();
        m_queue.pop_front();
        carryOut(event.deliver(m_model));
        return true;
    }

    // The player goes on and every event it sends is delivered, in its order.
    void deliverAll()
    {
        // Repeats because a delivered event can make the model name another file. That file starts
        // only on a later run, so the loop keeps going until no file is waiting.
        do {
            run();
            while (deliverNext()) {
            }
        } while (m_pending);
    }

    // The event loop runs what was posted: each end still due raises PlaybackEnded, whose
    // handler (the window) may make calls of its own.
    bool runPosted()
    {
        if (m_posted.empty())
            return false;
        // The list is emptied before any handler runs. Ends the handler posts go to a fresh list
        // and wait for the next round, which settle provides, and are never raised inside this
        // loop.
        const std::deque<quint64> posted = std::exchange(m_posted, {});
        for (const quint64 ticket : posted) {
            // Tickets that the model no longer counts as due are dropped without raising
            // PlaybackEnded.
            if (!m_model.endIsDue(ticket))
                continue;
            ++ends;
            if (onEnded)
                onEnded();
        }
        return true;
    }

    // Everything runs until nothing is left to do.
    void settle()
    {
        // Stops only when a full delivery left nothing posted. For example, in the long chain each
        // round raises one end, its handler posts the next failure's end, and the loop goes on.
        do
            deliverAll();
        while (runPosted());
    }

    // Descriptors handed over and not closed; those of them not let go of (released).
    int openDescriptors() const
    {
        // Counts every load request whose descriptor the model has not closed, released or not. A
        // recording refused by the check has no record and is never counted.
        return int(std::count_if(m_files.begin(), m_files.end(),
                                 [](const auto& file) { return !file.second.closed; }));
    }
    int heldDescriptors() const
    {
        return int(std::count_if(m_files.begin(), m_files.end(), [](const auto& file) {
            // A released descriptor is still open, but the player has let go of it. This counts
            // only those the current session still holds, so after Stop, unload or a replacing
            // load it is 0.
            return !file.second.closed && !file.second.released;
        }));
    }
    int speed() const { return m_speed; }
    bool paused() const { return m_paused; }
    bool queueEmpty() const { return m_queue.empty(); }
    std::size_t queued() const { return m_queue.size(); }

    // PlaybackEnded raised by runPosted, counted only for tickets that were still due.
    int ends = 0;
    int framesShown = 0;
    int speedCalls = 0;
    bool zoomed = false;       // the user zoomed into the picture, and no ResetZoom came since
    bool zoomedAtLoad = false; // as it was when the last Load was carried out
    int mostPosted = 0;
    // "to S" or "by S" for the last Seek and "step D" for the last StepFrame; "none" until one is
    // carried out.
    QString lastSeek = QStringLiteral("none");
    // Each broken rule the fake notices is appended here; the scripts treat any entry as a test
    // failure.
    QStringList faults;
    // Stands for the window's handler of PlaybackEnded; it may call the model and carry out
    // effects itself.
    std::function<void()> onEnded;

private:
    // One record per load request: the entry the player gave it, whether the session has let go of
    // it, and whether the model closed it.
    struct File
    {
        qint64 entry = 0;
        bool released = false;
        bool closed = false;
    };

    void fault(const QString& what) { faults.append(what); }

    void push(const QString& text, std::function<Model::Effects(Model&)> deliver)
    {
        m_queue.push_back({text, std::move(deliver)});
    }
    void push(const QString& text, qint64 entry, const FileEnd& end)
    {
        // The entry counts as done as soon as its end is queued. From then on its descriptor may
        // be closed, even before the end is delivered.
        m_done.insert(entry);
        push(text, [entry, end](Model& m) { return m.fileEnded(entry, end); });
    }

    void releaseAll()
    {
        for (auto& file : m_files)
            file.second.released = true;
    }

    // The pause state is applied before the request, so its "paused" event, if any, is queued
    // ahead of the reply.
    quint64 loadFile(const QByteArray& path, bool paused)
    {
        setPaused(paused);
        releaseAll(); // as the session does: the file replaced is let go of at once
        // Requests and entries are numbered separately, and unload also takes a request number.
        // For example, MediaFile good-a, Stop, MediaFile good-b gives good-b request 3 and entry
        // 2.
        const quint64 request = ++m_lastRequest;
        const qint64 entry = ++m_lastEntry;
        m_files[request] = {entry};
        m_names[entry] = path;
        // A refused load never becomes pending, so a file named earlier and not yet started stays
        // the one the player will start. A script row checks exactly that case.
        if (path.startsWith("refused")) {
            m_done.insert(entry);
            push(QStringLiteral("refusal %1").arg(request),
                 [request](Model& m) { return m.loadRefused(request, QStringLiteral("refused")); });
            return request;
        }
        if (m_pending)
            m_done.insert(*m_pending); // replaced before it started: it never will
        // Only the newest load is pending. It is answered with "reply <request>", which carries
        // the entry so the model can match later start and end events.
        m_pending = entry;
        push(QStringLiteral("reply %1").arg(request),
             [request, entry](Model& m) { return m.loadAnswered(request, entry); });
        return request;
    }

    void unload()
    {
        // Like a load, an unload lets go of every descriptor, drops the file waiting to start and
        // takes a request number of its own.
        releaseAll();
        const quint64 request = ++m_lastRequest;
        if (m_pending)
            m_done.insert(*m_pending);
        m_pending.reset();
        // The playing file's end is not queued here; the next run queues it with reason Stop.
        m_stopping = true;
        push(QStringLiteral("stopped %1").arg(request),
             [request](Model& m) { return m.unloadAnswered(request); });
    }

    void closeFile(quint64 request)
    {
        const auto file = m_files.find(request);
        // An unknown request or a second close of the same one is recorded as a fault and nothing
        // changes.
        if (file == m_files.end() || file->second.closed) {
            fault(QStringLiteral("closed a descriptor not open: request %1").arg(request));
            return;
        }
        // The close still goes through after this fault, so one mistake does not hide later ones.
        if (!m_done.contains(file->second.entry))
            fault(QStringLiteral("closed the descriptor of entry %1 while the player may read it")
                      .arg(file->second.entry));
        file->second.closed = true;
    }

    void setPaused(bool paused)
    {
        // A pause request that matches the current state produces no event; only changes reach the
        // model.
        if (paused == m_paused)
            return;
        m_paused = paused;
        // The model is told of the change by pausedChanged; its answer is empty, so no effects
        // follow.
        push(QStringLiteral("paused"), [paused](Model& m) {
            m.pausedChanged(paused);
            return Model::Effects();
        });
    }

    Model& m_model;
    std::deque<Event> m_queue;
    std::deque<quint64> m_posted;
    std::map<quint64, File> m_files;
    std::map<qint64, QByteArray> m_names;
    QSet<qint64> m_done;             // entries the player will not read again
    std::optional<qint64> m_pending; // named, not started yet
    // The entry whose "start" was queued and whose end has not been queued yet.
    std::optional<qint64> m_playing;
    // Set by unload so the next run ends the playing file even when no other file is waiting.
    bool m_stopping = false;
    quint64 m_lastRequest = 0;
    qint64 m_lastEntry = 0;
    // Starts paused, so the first Load that asks for a paused file queues no "paused" event.
    bool m_paused = true;
    int m_speed = 1;
    bool m_inCall = false;
};

QString stateName(Model::State state)
{
    switch (state) {
    case Model::State::Closed:
        return QStringLiteral("Closed");
    case Model::State::Stopped:
        return QStringLiteral("Stopped");
    case Model::State::Open:
        return QStringLiteral("Open");
    case Model::State::Ended:
        return QStringLiteral("Ended");
    case Model::State::Failed:
        return QStringLiteral("Failed");
    }
    // Reached only for a value the switch does not list; it then yields an empty name that matches
    // no expected state.
    return {};
}

QString messageFor(const QString& key)
{
    if (key == QLatin1String("none"))
        return {};
    if (key == QLatin1String("missing"))
        return playbacktexts::problemText(RecordingProblem::Missing);
    if (key == QLatin1String("not-a-file"))
        return playbacktexts::problemText(RecordingProblem::NotAFile);
    if (key == QLatin1String("empty"))
        return playbacktexts::problemText(RecordingProblem::Empty);
    if (key == QLatin1String("unknown-format"))
        return playbacktexts::loadFailureText(PlayerError::UnknownFormat);
    if (key == QLatin1String("cannot-play"))
        return playbacktexts::loadFailureText(PlayerError::Other);
    if (key == QLatin1String("no-player"))
        return playbacktexts::engineFailureText();
    // Any other key gives the key with a question mark in front rather than an empty text, so it
    // cannot pass for "none".
    return QStringLiteral("?") + key;
}

// One step of a script: a call of the window, a press, something the player does or an event of
// it delivered, or a check ("name=value"). Returns what is wrong; empty when all is well.
QString runStep(FakePlayer& player, const QString& step)
{
    Model& model = player.model();
    const QStringList words = step.split(QLatin1Char(' '));
    const QString verb = words.value(0);
    const QString arg = words.value(1);
    // Anything but the exact word "true" counts as false, including a missing argument.
    const auto flag = [&arg] { return arg == QLatin1String("true"); };

    // Checks are recognised before verbs, so a value with spaces such as "seek=by 5" is compared
    // whole and never split into words.
    if (step.contains(QLatin1Char('='))) {
        const QString name = step.section(QLatin1Char('='), 0, 0);
        // Everything after the first '=' is the expected value.
        const QString want = step.section(QLatin1Char('='), 1);
        QString have;
        if (name == QLatin1String("ends"))
            have = QString::number(player.ends);
        else if (name == QLatin1String("state"))
            have = stateName(model.state());
        else if (name == QLatin1String("open"))
            have = QString::number(player.openDescriptors());
        else if (name == QLatin1String("held"))
            have = QString::number(player.heldDescriptors());
        else if (name == QLatin1String("speed"))
            have = QString::number(player.speed());
        else if (name == QLatin1String("shown-speed"))
            have = QString::number(model.view().speed);
        else if (name == QLatin1String("speed-calls"))
            have = QString::number(player.speedCalls);
        else if (name == QLatin1String("seek"))
            have = player.lastSeek;
        else if (name == QLatin1String("playing"))
            have = model.isPlaying() ? QStringLiteral("yes") : QStringLiteral("no");
        else if (name == QLatin1String("picture"))
            have = model.view().picture ? QStringLiteral("yes") : QStringLiteral("no");
        else if (name == QLatin1String("frames"))
            have = QString::number(player.framesShown);
        else if (name == QLatin1String("zoomed"))
            have = player.zoomed ? QStringLiteral("yes") : QStringLiteral("no");
        else if (name == QLatin1String("zoomed-at-load"))
            have = player.zoomedAtLoad ? QStringLiteral("yes") : QStringLiteral("no");
        else if (name == QLatin1String("message"))
            return model.message() == messageFor(want)
                       ? QString()
                       : QStringLiteral("message: \"%1\"").arg(model.message());
        else if (name == QLatin1String("position"))
            have = QString::number(model.view().position);
        else
            return QStringLiteral("unknown check ") + name;
        // On a mismatch the text names the check and the value seen, for example "open is 2".
        return have == want ? QString() : QStringLiteral("%1 is %2").arg(name, have);
    }

    // MediaFile with no word after it passes an empty path, which closes the recording. duration
    // and position only inform the model, and nothing is carried out for them. Any step that is
    // not a check or a known verb is taken as the label of a queued event, such as "reply 1" or
    // "end 1".
    if (verb == QLatin1String("MediaFile"))
        player.carryOut(model.MediaFile(arg.toUtf8()));
    else if (verb == QLatin1String("Play"))
        player.carryOut(model.Play());
    else if (verb == QLatin1String("Stop"))
        player.carryOut(model.Stop());
    else if (verb == QLatin1String("LoadFlag"))
        player.carryOut(model.LoadFlag(flag()));
    else if (verb == QLatin1String("ContinuousPlay"))
        player.carryOut(model.ContinuousPlay(flag()));
    else if (verb == QLatin1String("PlaySpeed"))
        player.carryOut(model.PlaySpeed(arg.toInt()));
    else if (verb == QLatin1String("pause"))
        player.carryOut(model.togglePlay());
    else if (verb == QLatin1String("seek"))
        player.carryOut(model.seekTo(arg.toDouble()));
    else if (verb == QLatin1String("seekBy"))
        player.carryOut(model.seekBy(arg.toDouble()));
    else if (verb == QLatin1String("step"))
        player.carryOut(model.stepFrame(arg.toInt()));
    else if (verb == QLatin1String("duration"))
        model.durationChanged(arg.toDouble());
    else if (verb == QLatin1String("position"))
        model.positionChanged(arg.toDouble());
    else if (verb == QLatin1String("zoom"))
        player.zoomed = true; // the widget's own business; only its reset is the model's
    else if (verb == QLatin1String("run"))
        player.run();
    else if (verb == QLatin1String("eof"))
        player.endOfFile();
    else if (verb == QLatin1String("all"))
        player.deliverAll();
    else if (verb == QLatin1String("post"))
        player.runPosted();
    else if (!player.deliver(step))
        return QStringLiteral("no event \"%1\" queued").arg(step);
    return {};
}

// Runs `steps`, checking the rules after each one.
void runScript(FakePlayer& player, const QStringList& steps)
{
    // After each step the model's own consistency check runs and the fake's fault list must still
    // be empty.
    for (const QString& step : steps) {
        const QString wrong = runStep(player, step);
        // On failure QVERIFY2 returns only from runScript, so callers must check
        // QTest::currentTestFailed before going on.
        QVERIFY2(wrong.isEmpty(), qPrintable(step + QStringLiteral(": ") + wrong));
        QVERIFY2(player.model().isConsistent(), qPrintable(QStringLiteral("after ") + step));
        QVERIFY2(player.faults.isEmpty(), qPrintable(step + QStringLiteral(": ") +
                                                     player.faults.join(QStringLiteral("; "))));
    }
}

} // namespace

// Qt test object. Each private slot is run as one test, and sequences runs once for every row that
// sequences_data adds.
class TestPlaybackModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sequences_data();
    void sequences();
    void playerNotStarted();
    void unplayableFileIsLogged();
    void longChainOfFailuresDoesNotNest();
    void callsFromInsideTheEndHandler();
    void randomCallsKeepTheRules();
};

// Each row is a script followed by what must hold once settle has let everything run. The final
// checks are the number of ends raised, the model's state and the number of descriptors still
// open.
void TestPlaybackModel::sequences_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("ends");      // PlaybackEnded raised, once everything has run
    QTest::addColumn<QString>("state"); // then
    QTest::addColumn<int>("open");      // descriptors not closed, then

    // Playing to the end.
    QTest::newRow("plays to its end: one end, from the event loop")
        << QStringList{"LoadFlag false",
                       "MediaFile good-a",
                       "Play",
                       "ContinuousPlay true",
                       "all",
                       "playing=yes",
                       "picture=yes",
                       "frames=1",
                       "eof",
                       "all",
                       "ends=0",
                       "post",
                       "ends=1",
                       "picture=yes",
                       "open=0"}
        << 1 << "Ended" << 0;
    // ContinuousPlay is never called here, yet the end is still raised once, so raising ends does
    // not depend on turning it on.
    QTest::newRow("the end is reported without ContinuousPlay")
        << QStringList{"MediaFile good-a", "Play", "all", "eof"} << 1 << "Ended" << 0;
    QTest::newRow("ContinuousPlay(false) silences the end")
        << QStringList{"MediaFile good-a", "Play", "ContinuousPlay false", "all", "eof"} << 0
        << "Ended" << 0;
    QTest::newRow("ContinuousPlay(false) after the end was posted")
        << QStringList{"MediaFile good-a",     "Play", "all", "eof", "all",
                       "ContinuousPlay false", "post"}
        << 0 << "Ended" << 0;
    // Without Play the model asks for a paused load, so the player shows the first picture and
    // keeps the descriptor open.
    QTest::newRow("opened without Play: paused on the first picture")
        << QStringList{"MediaFile good-a", "all", "playing=no", "picture=yes"} << 0 << "Open" << 1;

    // Files that cannot be played.
    QTest::newRow("missing, no Play: the reason, no end")
        << QStringList{"MediaFile missing-a", "message=missing", "open=0"} << 0 << "Failed" << 0;
    // Play on a recording the check refused gives no end until "post", so the end is always posted
    // rather than raised from inside Play.
    QTest::newRow("missing, Play: one end, not from inside the calls")
        << QStringList{"MediaFile missing-a",
                       "ends=0",
                       "Play",
                       "ContinuousPlay true",
                       "ends=0",
                       "post",
                       "ends=1",
                       "message=missing"}
        << 1 << "Failed" << 0;
    QTest::newRow("FIFO: refused before the player")
        << QStringList{"MediaFile fifo-a", "Play", "message=not-a-file", "open=0"} << 1 << "Failed"
        << 0;
    QTest::newRow("empty: refused before the player")
        << QStringList{"MediaFile empty-a", "Play", "message=empty"} << 1 << "Failed" << 0;
    QTest::newRow("the player's error ends the file")
        << QStringList{"MediaFile broken-a", "Play", "all", "message=unknown-format", "open=0"} << 1
        << "Failed" << 0;
    QTest::newRow("the player refuses the load")
        << QStringList{"MediaFile refused-a", "Play", "all", "message=cannot-play"} << 1 << "Failed"
        << 0;
    QTest::newRow("Play again: tried again, ends again")
        << QStringList{"MediaFile missing-a", "Play", "post", "ends=1", "Play", "post"} << 2
        << "Failed" << 0;
    QTest::newRow("ContinuousPlay(false) silences a file that cannot be played")
        << QStringList{"MediaFile missing-a", "Play", "ContinuousPlay false"} << 0 << "Failed" << 0;
    QTest::newRow("Stop keeps the reason in view and drops the end")
        << QStringList{"MediaFile missing-a", "Play", "Stop", "post", "message=missing"} << 0
        << "Failed" << 0;
    // The failed recording lets go of good-a's descriptor at once (held=0), and the Play that
    // follows reports one end for the failed recording.
    QTest::newRow("a file that cannot be played stops the one playing")
        << QStringList{"MediaFile good-a", "Play", "all", "MediaFile missing-b", "held=0", "Play"}
        << 1 << "Failed" << 0;

    // Replaced, stopped and closed files.
    QTest::newRow("end of a file replaced before the end arrived")
        << QStringList{"MediaFile good-a", "Play", "all", "eof", "MediaFile good-b", "Play", "all"}
        << 0 << "Open" << 1;
    QTest::newRow("end of a file replaced before the end was delivered")
        << QStringList{"MediaFile good-a", "Play", "all",  "eof",    "all",
                       "MediaFile good-b", "Play", "post", "ends=0", "all"}
        << 0 << "Open" << 1;
    // The player's own order: the end of entry 1, replaced while playing, is delivered after
    // "reply 2" for the file that replaced it.
    QTest::newRow("end of the replaced file after the answer for the new one")
        << QStringList{"MediaFile good-a", "Play",  "all", "eof",        "MediaFile good-b", "Play",
                       "reply 2",          "end 1", "all", "picture=yes"}
        << 0 << "Open" << 1;
    QTest::newRow("Stop while being opened")
        << QStringList{"MediaFile good-a", "Play", "Stop", "held=0", "all", "picture=no"} << 0
        << "Stopped" << 0;
    QTest::newRow("Stop while playing")
        << QStringList{"MediaFile good-a", "Play", "all", "Stop", "held=0", "all", "eof"} << 0
        << "Stopped" << 0;
    QTest::newRow("MediaFile(\"\") while being opened")
        << QStringList{"MediaFile good-a", "Play", "MediaFile", "held=0", "all", "message=none"}
        << 0 << "Closed" << 0;
    QTest::newRow("MediaFile(\"\") after the end was posted")
        << QStringList{"MediaFile good-a", "Play", "all", "eof", "all", "MediaFile", "post"} << 0
        << "Closed" << 0;
    QTest::newRow("Stop after the end was posted")
        << QStringList{"MediaFile good-a", "Play", "all", "eof", "all", "Stop", "post"} << 0
        << "Stopped" << 0;
    // Three loads before any answer give requests 1 to 3. Loads 2 and 3 release the earlier
    // descriptors, so only the newest is held, and entries 1 and 2 are marked done as replaced.
    // Each reply then lets the model close one earlier descriptor: 3, 3, 2, 1.
    QTest::newRow("files replaced before they started are let go of at the next answer")
        << QStringList{"MediaFile good-a", "MediaFile good-b", "MediaFile good-c", "open=3",
                       "held=1",           "reply 1",          "open=3",           "reply 2",
                       "open=2",           "reply 3",          "open=1",           "all",
                       "picture=yes"}
        << 0 << "Open" << 1;
    QTest::newRow("a file replaced while playing is closed at its end")
        << QStringList{"MediaFile good-a", "Play",   "all",     "MediaFile good-b", "Play",
                       "open=2",           "held=1", "reply 2", "open=2",           "all"}
        << 0 << "Open" << 1;

    // The refused request 2 gets no pending entry, so entry 1 (good-a) stays waiting and plays.
    // Only the refused load's descriptor is closed, which leaves open=1 until good-a ends.
    QTest::newRow("a refused load leaves the file named before it to the player")
        << QStringList{"MediaFile good-a",
                       "MediaFile refused-b",
                       "Play",
                       "reply 1",
                       "refusal 2",
                       "open=1",
                       "all",
                       "open=1",
                       "eof"}
        << 1 << "Failed" << 0;

    // Events before the answer to their load request.
    QTest::newRow("start before the answer")
        << QStringList{"MediaFile good-a", "Play", "run",         "start 1",
                       "reply 1",          "all",  "picture=yes", "eof"}
        << 1 << "Ended" << 0;
    // The error end of entry 1 arrives even before its start and its answer. The state stays Open
    // until the answer lets the model match the end to the file.
    QTest::newRow("error end before the answer")
        << QStringList{"MediaFile broken-a",     "Play", "run", "end 1", "state=Open", "reply 1",
                       "message=unknown-format", "all"}
        << 1 << "Failed" << 0;
    QTest::newRow("end of a replaced file before its answer") << QStringList{"MediaFile broken-a",
                                                                             "Play",
                                                                             "run",
                                                                             "MediaFile good-b",
                                                                             "Play",
                                                                             "end 1",
                                                                             "reply 1",
                                                                             "all"}
                                                              << 0 << "Open" << 1;

    // Playing again.
    QTest::newRow("Play after the end plays from the start")
        << QStringList{"MediaFile good-a", "Play", "all", "eof",         "all", "post",
                       "ends=1",           "Play", "all", "playing=yes", "eof"}
        << 2 << "Ended" << 0;
    QTest::newRow("Play after Stop plays from the start")
        << QStringList{"MediaFile good-a", "Play", "all", "Stop", "all", "Play", "all",
                       "playing=yes",      "eof"}
        << 1 << "Ended" << 0;
    QTest::newRow("Play with nothing named does nothing")
        << QStringList{"Play", "Stop", "open=0"} << 0 << "Closed" << 0;

    // Speed.
    QTest::newRow("the speed stays for the files opened later")
        << QStringList{"PlaySpeed 16", "MediaFile good-a",
                       "Play",         "all",
                       "eof",          "all",
                       "post",         "MediaFile good-b",
                       "Play",         "all",
                       "speed=16",     "shown-speed=16",
                       "speed-calls=1"}
        << 1 << "Open" << 1;
    // PlaySpeed with 0, 17 or -1 produces no SetSpeed, so the player keeps its starting speed of
    // 1.
    QTest::newRow("speeds outside 1 to 16 are ignored")
        << QStringList{"PlaySpeed 0", "PlaySpeed 17", "PlaySpeed -1", "speed=1", "speed-calls=0"}
        << 0 << "Closed" << 0;

    // The transport bar and the keys.
    QTest::newRow("Space pauses and plays")
        << QStringList{"MediaFile good-a", "Play",  "all", "playing=yes", "pause", "all",
                       "playing=no",       "pause", "all", "playing=yes"}
        << 0 << "Open" << 1;
    // Before "all" no Seek or StepFrame has been carried out; after it, later presses reach the
    // player.
    QTest::newRow("seeks wait until the file has started")
        << QStringList{"MediaFile good-a", "seek 3",      "seekBy 5", "step 1",
                       "seek=none",        "all",         "seekBy 5", "seek=by 5",
                       "step -1",          "seek=step -1"}
        << 0 << "Open" << 1;
    // The file ended at 8 seconds, so "seekBy -5" reopens it paused and seeks to 8 - 5 = 3, shown
    // as an absolute "to 3".
    QTest::newRow("back from the end opens the file again there, paused")
        << QStringList{"MediaFile good-a",
                       "Play",
                       "all",
                       "duration 8",
                       "eof",
                       "all",
                       "post",
                       "position=8",
                       "seekBy -5",
                       "all",
                       "seek=to 3",
                       "playing=no"}
        << 1 << "Open" << 1;
    // A frame step back from the end reopens the file and seeks to the duration, 8, instead of
    // stepping.
    QTest::newRow("a frame back from the end lands on the last picture")
        << QStringList{"MediaFile good-a", "Play", "all",       "duration 8", "eof", "all", "post",
                       "step -1",          "all",  "seek=to 8", "playing=no"}
        << 1 << "Open" << 1;
    QTest::newRow("forward from the end does nothing")
        << QStringList{"MediaFile good-a", "Play",   "all",      "eof", "all",
                       "seekBy 5",         "step 1", "seek=none"}
        << 1 << "Ended" << 0;

    // The digital zoom belongs to the recording shown.
    QTest::newRow("zoom kept through pause, seeks, frame steps, Stop and Play")
        << QStringList{"MediaFile good-a", "Play",   "all", "zoom", "pause", "step 1", "all",
                       "step -1",          "seek 1", "all", "Stop", "Play",  "all",    "zoomed=yes"}
        << 0 << "Open" << 1;
    QTest::newRow("zoom kept when the ended recording opens again")
        << QStringList{"MediaFile good-a",
                       "Play",
                       "all",
                       "zoom",
                       "duration 8",
                       "eof",
                       "all",
                       "post",
                       "step -1",
                       "all",
                       "zoomed-at-load=yes",
                       "zoomed=yes"}
        << 1 << "Open" << 1;
    // The reset comes before the Load in the same batch, so zoomed-at-load already reads "no".
    QTest::newRow("another recording: zoom reset before it is handed over")
        << QStringList{"MediaFile good-a",  "Play",      "all", "zoom", "MediaFile good-b",
                       "zoomed-at-load=no", "zoomed=no", "all"}
        << 0 << "Open" << 1;
    QTest::newRow("another recording that cannot play: zoom reset")
        << QStringList{"MediaFile good-a", "all", "zoom", "MediaFile missing-b", "zoomed=no", "all"}
        << 0 << "Failed" << 0;
    QTest::newRow("closing resets the zoom")
        << QStringList{"MediaFile good-a", "all", "zoom", "MediaFile", "zoomed=no", "all"} << 0
        << "Closed" << 0;
}

// Runs one row: the script with its per-step checks, then settle, then the row's final
// expectations.
void TestPlaybackModel::sequences()
{
    QFETCH(QStringList, steps);
    QFETCH(int, ends);
    QFETCH(QString, state);
    QFETCH(int, open);

    Model model;
    FakePlayer player(model);
    runScript(player, steps);
    // runScript returns early on a failed check; going on to settle would only add failures that
    // follow from the first.
    if (QTest::currentTestFailed())
        return;
    player.settle();
    QVERIFY(model.isConsistent());
    QVERIFY2(player.faults.isEmpty(), qPrintable(player.faults.join(QStringLiteral("; "))));
    QCOMPARE(player.ends, ends);
    QCOMPARE(stateName(model.state()), state);
    QCOMPARE(player.openDescriptors(), open);
    // The model's own count of handed-over files must agree with the fake's count of descriptors
    // not closed.
    QCOMPARE(model.filesHandedOver(), open);
}

// Without a player every file fails with that reason, and still counts as ended once played.
void TestPlaybackModel::playerNotStarted()
{
    // The false argument makes the model work without a player. Every recording then fails with
    // the engine failure text, which is already shown before anything is named.
    Model model(false);
    FakePlayer player(model);
    runScript(player, {"message=no-player", "MediaFile good-a", "message=no-player", "Play", "post",
                       "ends=1", "MediaFile", "message=no-player", "open=0"});
}

void TestPlaybackModel::unplayableFileIsLogged()
{
    Model model;
    FakePlayer player(model);
    // The expected warning quotes the text of the fake's error end for broken files, so this test
    // passes only if the model logs a warning that quotes that error.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^cannot play broken-a: unrecognized")));
    runScript(player, {"MediaFile broken-a", "Play", "all", "post", "ends=1"});
}

// What the window does with continuous play on: each end opens the next file, from inside the
// handler. However many files fail in a row, each end is posted, never raised from inside the
// calls, so nothing nests.
void TestPlaybackModel::longChainOfFailuresDoesNotNest()
{
    // Turns off warnings for the "replay.mpv" category while a thousand failures run; the scope
    // guard clears the rules again when the test returns.
    QLoggingCategory::setFilterRules(QStringLiteral("replay.mpv.warning=false"));
    const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });

    const QList<QByteArray> kinds = {"missing", "fifo", "broken", "refused", "empty"};
    Model model;
    FakePlayer player(model);
    int next = 0;
    bool inHandler = false;
    bool nested = false;
    // Each end the handler raises names the next recording, cycling through five kinds that fail:
    // "missing-0", "fifo-1", "broken-2", "refused-3", "empty-4", "missing-5", and so on.
    player.onEnded = [&] {
        // `nested` becomes true if this handler is ever entered while an earlier call of it is
        // still running.
        nested = nested || inHandler;
        inHandler = true;
        if (next < 1000) {
            player.carryOut(model.LoadFlag(false));
            player.carryOut(
                model.MediaFile(kinds.at(next % kinds.size()) + '-' + QByteArray::number(next)));
            player.carryOut(model.Play());
            player.carryOut(model.ContinuousPlay(true));
            ++next;
        }
        inHandler = false;
        QVERIFY(model.isConsistent());
    };
    player.carryOut(model.MediaFile("missing-first"));
    player.carryOut(model.Play());
    player.carryOut(model.ContinuousPlay(true));
    // settle runs the player for the broken and refused kinds and raises each posted end, which
    // names the next recording.
    player.settle();

    QCOMPARE(next, 1000);
    // The first recording plus 1000 named from the handler gives 1001 ends.
    QCOMPARE(player.ends, 1001);
    QVERIFY(!nested);
    // At most one end was ever waiting to be raised, so the ends did not pile up.
    QCOMPARE(player.mostPosted, 1);
    QVERIFY(player.faults.isEmpty());
    QCOMPARE(player.openDescriptors(), 0);
    QVERIFY(model.isConsistent());
}

// The handler of an end opens the next file before it returns; the last one closes it, as
// deleting from the handler would.
void TestPlaybackModel::callsFromInsideTheEndHandler()
{
    Model model;
    FakePlayer player(model);
    int handled = 0;
    // The first two ends open good-1 and good-2. The third stops and closes, and held=0 is checked
    // while still inside the handler, before anything else runs.
    player.onEnded = [&] {
        if (++handled < 3) {
            player.carryOut(model.MediaFile("good-" + QByteArray::number(handled)));
            player.carryOut(model.Play());
        } else {
            player.carryOut(model.Stop());
            player.carryOut(model.MediaFile(QByteArray()));
            QCOMPARE(player.heldDescriptors(), 0);
        }
    };
    player.carryOut(model.MediaFile("good-0"));
    player.carryOut(model.Play());
    // Each round plays the current file, ends it and settles, which raises its end and lets the
    // handler react.
    for (int i = 0; i < 3; ++i) {
        player.deliverAll();
        player.endOfFile();
        player.settle();
        QVERIFY(model.isConsistent());
    }
    QCOMPARE(handled, 3);
    QCOMPARE(player.ends, 3);
    QCOMPARE(model.state(), Model::State::Closed);
    QCOMPARE(player.openDescriptors(), 0);
    QVERIFY(player.faults.isEmpty());
}

// Calls, presses and the player's events in random order (the player's own events in its order):
// after every step the rules hold and no descriptor is closed while the player may read it; once
// the player is done with every file, every descriptor is closed.
void TestPlaybackModel::randomCallsKeepTheRules()
{
    QLoggingCategory::setFilterRules(QStringLiteral("replay.mpv.warning=false"));
    const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });

    const QStringList names = {"good-a", "good-b", "broken-c", "refused-d", "missing-e", "good-f"};
    // An empty step delivers the player's next event.
    const QStringList choices =
        QStringLiteral("MediaFile good-a,MediaFile broken-c,MediaFile refused-d,"
                       "MediaFile missing-e,MediaFile good-f,MediaFile,Play,Play,Stop,"
                       "ContinuousPlay true,ContinuousPlay false,pause,seekBy -5,step 1,step -1,"
                       "run,run,eof,post,post,,,,,,,")
            .split(QLatin1Char(','));
    // A fixed seed makes every run repeat the same steps, so a failure reported with its step list
    // can be replayed.
    QRandomGenerator random(20261212);
    for (int run = 0; run < 200; ++run) {
        Model model;
        FakePlayer player(model);
        // On half of the ends the handler names a random recording from `names` and presses Play,
        // so handler calls mix with the random steps.
        player.onEnded = [&] {
            if (random.bounded(2) == 0) {
                player.carryOut(model.MediaFile(names.at(random.bounded(names.size())).toUtf8()));
                player.carryOut(model.Play());
            }
        };
        QStringList steps;
        for (int i = 0; i < 400; ++i) {
            const QString step = choices.at(random.bounded(choices.size()));
            steps.append(step.isEmpty() ? QStringLiteral("(next event)") : step);
            if (step.isEmpty())
                player.deliverNext();
            else
                QVERIFY(runStep(player, step).isEmpty());
            QVERIFY2(model.isConsistent(), qPrintable(steps.join(QStringLiteral(", "))));
            QVERIFY2(player.faults.isEmpty(),
                     qPrintable(player.faults.join(QStringLiteral("; ")) +
                                QStringLiteral(" after ") + steps.join(QStringLiteral(", "))));
        }
        // Once the player has finished with every file, no descriptor is left.
        player.onEnded = nullptr;
        player.settle();
        player.endOfFile();
        player.settle();
        QVERIFY(model.isConsistent());
        QVERIFY(player.faults.isEmpty());
        QVERIFY2(player.openDescriptors() == 0,
                 qPrintable(QStringLiteral("%1 open after ").arg(player.openDescriptors()) +
                            steps.join(QStringLiteral(", "))));
        QCOMPARE(model.filesHandedOver(), 0);
    }
}

// No QApplication and no event loop are created; posted ends are run only by runPosted.
QTEST_APPLESS_MAIN(TestPlaybackModel)
#include "test_playbackmodel.moc"
