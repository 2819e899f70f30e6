// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/mpvplayback.h"
#include "playback/mpvsession.h"
#include "playback/transportbar.h"

#include "playbackfixture.h"
#include "support/tempfolder.h"
#include "support/unprivileged.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace {

using namespace playbacktest;

bool isBlack(QRgb pixel)
{
    return qRed(pixel) + qGreen(pixel) + qBlue(pixel) < 30;
}

// A file with bytes that are no known format (fixed seed: the same bytes every run).
QByteArray garbage(int size)
{
    QRandomGenerator random(20260315);
    QByteArray bytes(size, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// Collects what reaches the category "replay.mpv" while it lives, and passes everything on.
class MpvLog
{
public:
    MpvLog() { s_previous = qInstallMessageHandler(&MpvLog::handle); }
    ~MpvLog() { qInstallMessageHandler(s_previous); }
    MpvLog(const MpvLog&) = delete;
    MpvLog& operator=(const MpvLog&) = delete;

    static QStringList& lines()
    {
        static QStringList collected;
        return collected;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (qstrcmp(context.category, "replay.mpv") == 0)
            lines().append(text);
        s_previous(type, context, text);
    }
    static inline QtMessageHandler s_previous = nullptr;
};

// How far the files played through: the furthest position the player reports from now until the
// area raises its next end (reports of a file are its own state, as the player goes through it).
class PositionBeforeEnd
{
public:
    explicit PositionBeforeEnd(Area& area) : m_area(area), m_ends(area.ended.count())
    {
        auto* session = area.widget.findChild<MpvSession*>();
        if (!session)
            qFatal("the playback area has no player session");
        QObject::connect(session, &MpvSession::positionChanged, &m_receiver, [this](double s) {
            if (m_area.ended.count() == m_ends)
                m_furthest = std::max(m_furthest, s);
        });
    }
    double furthest() const { return m_furthest; }

private:
    Area& m_area;
    const qsizetype m_ends;
    double m_furthest = 0;
    QObject m_receiver;
};

} // namespace

class TestMpvPlayback : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void playsEachContainerToItsEndOnce_data();
    void playsEachContainerToItsEndOnce();
    void speed_data();
    void speed();
    void unplayableFile_data();
    void unplayableFile();
    void unplayableFileIsLogged();
    void longChainOfUnplayableFilesDoesNotNest();
    void chainMixingPlayableAndUnplayableFiles();
    void closingReleasesTheFile_data();
    void closingReleasesTheFile();
    void replacedFileRaisesNoEnd();
    void callsFromInsideTheEndHandler();
    void continuousPlayChoice_data();
    void continuousPlayChoice();
    void playAgainAfterEndAndAfterStop();
    void afterTheEnd();
    void keys();
    void pictureFollowsTheAreaAndKeepsItsShape();
};

void TestMpvPlayback::playsEachContainerToItsEndOnce_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("total"); // as the bar shows it
    QTest::newRow("H.264 in MP4") << "h264-2s.mp4"
                                  << "0:02";
    QTest::newRow("H.264 in Matroska") << "h264-2s.mkv"
                                       << "0:02";
    QTest::newRow("H.264 in AVI") << "h264-2s.avi"
                                  << "0:02";
    QTest::newRow("raw H.264 stream") << "h264-2s.h264"
                                      << "0:00"; // a raw stream has no length
    QTest::newRow("MJPEG in AVI") << "mjpeg-2s.avi"
                                  << "0:02";
    QTest::newRow("MJPEG in Matroska") << "mjpeg-2s.mkv"
                                       << "0:02";
    // The length of these raw streams is estimated from their pictures (1.96 s).
    QTest::newRow("raw MJPEG stream") << "mjpeg-2s.mjpeg"
                                      << "0:01";
    QTest::newRow("H.264 in MPEG-TS") << "h264-2s.ts"
                                      << "0:02";
    QTest::newRow("H.265 in MP4") << "h265-2s.mp4"
                                  << "0:02";
    QTest::newRow("H.265 in Matroska") << "h265-2s.mkv"
                                       << "0:02";
    QTest::newRow("H.265 in MPEG-TS") << "h265-2s.ts"
                                      << "0:02";
    QTest::newRow("raw H.265 stream") << "h265-2s.hevc"
                                      << "0:00";
    QTest::newRow("MPEG-4 part 2 in AVI") << "mpeg4-2s.avi"
                                          << "0:02";
    QTest::newRow("MPEG-4 part 2 in MP4") << "mpeg4-2s.mp4"
                                          << "0:02";
    QTest::newRow("raw MPEG-4 part 2 stream") << "mpeg4-2s.m4v"
                                              << "0:01";
    QTest::newRow("H.264 4K (3840x2160) in MP4") << "h264-4k-2s.mp4"
                                                 << "0:02";
}

void TestMpvPlayback::playsEachContainerToItsEndOnce()
{
    QFETCH(QString, clip);
    QFETCH(QString, total);
    TempFolder folder;
    const QByteArray path = copyClip(folder, clip, QStringLiteral("260315-093012AR.hgd"));

    Area area;
    const PositionBeforeEnd played(area);
    area.open(path);

    QVERIFY(area.frames.wait(kWaitMs));
    QVERIFY2(litShare(area.widget.frame()) > 0.5, "the picture stays black");
    QVERIFY(area.widget.message().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(area.widget.isPlaying(), kWaitMs);
    QCOMPARE(area.widget.playerProperty("speed"), 1.0);
    QCOMPARE(area.widget.transportBar()->speedText(), QStringLiteral("x1"));
    QTRY_VERIFY_WITH_TIMEOUT(
        area.widget.transportBar()->timeText().endsWith(QStringLiteral(" / ") + total), kWaitMs);

    QTRY_COMPARE_WITH_TIMEOUT(area.ended.count(), 1, kWaitMs);
    // The end came once the player had gone through the two-second clip, not sooner. (The last
    // picture's position is not reported before the end: the last but one is, 1.92 s at 25
    // pictures a second, 1.6 s for the 4K clip's five.)
    QVERIFY2(played.furthest() > 1.5, qPrintable(QString::number(played.furthest())));
    QTest::qWait(500);
    QCOMPARE(area.ended.count(), 1);
    QVERIFY(!area.widget.isPlaying());
}

void TestMpvPlayback::speed_data()
{
    QTest::addColumn<bool>("beforeOpening");
    QTest::newRow("picked before the file is opened") << true;
    QTest::newRow("picked while the file plays") << false;
}

// The speed picked is the player's own, for the file open and for the next one too.
void TestMpvPlayback::speed()
{
    QFETCH(bool, beforeOpening);
    TempFolder folder;
    const QByteArray first =
        copyClip(folder, QStringLiteral("h264-8s.mkv"), QStringLiteral("a.hgd"));
    const QByteArray second =
        copyClip(folder, QStringLiteral("h264-8s.mkv"), QStringLiteral("b.hgd"));

    Area area;
    if (beforeOpening)
        area.widget.PlaySpeed(16);
    area.open(first);
    QVERIFY(area.frames.wait(kWaitMs));
    if (!beforeOpening)
        area.widget.PlaySpeed(16);
    QTRY_COMPARE_WITH_TIMEOUT(area.widget.playerProperty("speed"), 16.0, kWaitMs);
    QCOMPARE(area.widget.transportBar()->speedText(), QStringLiteral("x16"));
    QTRY_COMPARE_WITH_TIMEOUT(area.ended.count(), 1, kWaitMs);
    QCOMPARE(area.widget.transportBar()->speedText(), QStringLiteral("x16"));

    // The next file plays at the speed picked, without it being set again.
    area.frames.clear();
    area.open(second);
    QVERIFY(area.frames.wait(kWaitMs));
    QVERIFY(area.widget.isPlaying());
    QCOMPARE(area.widget.playerProperty("speed"), 16.0);
    QCOMPARE(area.widget.transportBar()->speedText(), QStringLiteral("x16"));
    QTRY_COMPARE_WITH_TIMEOUT(area.ended.count(), 2, kWaitMs);
    QCOMPARE(area.widget.playerProperty("speed"), 16.0);
}

void TestMpvPlayback::unplayableFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("showsReason");

    QTest::newRow("empty") << "empty" << true;
    QTest::newRow("random bytes") << "garbage" << true;
    QTest::newRow("text") << "text" << true;
    QTest::newRow("MP4 cut in half (index lost)") << "truncated-mp4" << true;
    // Matroska cut in half still plays its first half, then ends as usual.
    QTest::newRow("Matroska cut in half") << "truncated-mkv" << false;
    QTest::newRow("missing") << "missing" << true;
    QTest::newRow("dangling link") << "dangling" << true;
    QTest::newRow("folder") << "folder" << true;
    QTest::newRow("FIFO") << "fifo" << true;
    QTest::newRow("FIFO with a writer that never writes") << "fifo-open" << true;
    QTest::newRow("no read permission") << "unreadable" << true;
}

// The control accepts every call; the area says why it cannot play the file, and the file counts
// as played to its end, reported later from the event loop, never from inside the calls.
void TestMpvPlayback::unplayableFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, showsReason);

    TempFolder folder;
    const QString name = folder.filePath(QStringLiteral("260315-093012AR.hgd"));
    QByteArray path = QFile::encodeName(name);
    int fifoWriter = -1;
    if (kind == QLatin1String("empty")) {
        folder.createFile(QStringLiteral("260315-093012AR.hgd"));
    } else if (kind == QLatin1String("garbage")) {
        folder.createFile(QStringLiteral("260315-093012AR.hgd"), garbage(64 * 1024));
    } else if (kind == QLatin1String("text")) {
        folder.createFile(QStringLiteral("260315-093012AR.hgd"),
                          QByteArray("not a video\n").repeated(200));
    } else if (kind.startsWith(QLatin1String("truncated"))) {
        const QString clip = kind.endsWith(QLatin1String("mp4")) ? QStringLiteral("h264-2s.mp4")
                                                                 : QStringLiteral("h264-2s.mkv");
        QFile source(dataFile(clip));
        QVERIFY(source.open(QIODevice::ReadOnly));
        folder.createFile(QStringLiteral("260315-093012AR.hgd"), source.read(source.size() / 2));
    } else if (kind == QLatin1String("missing")) {
        // nothing at the path
    } else if (kind == QLatin1String("dangling")) {
        folder.createSymlink(folder.filePath(QStringLiteral("gone")),
                             QStringLiteral("260315-093012AR.hgd"));
    } else if (kind == QLatin1String("folder")) {
        folder.createFolder(QStringLiteral("260315-093012AR.hgd"));
    } else if (kind.startsWith(QLatin1String("fifo"))) {
        folder.createFifo(QStringLiteral("260315-093012AR.hgd"));
        if (kind == QLatin1String("fifo-open")) {
            // With a writer present, an open for reading would succeed and then wait for data.
            fifoWriter = ::open(path.constData(), O_RDWR | O_NONBLOCK);
            QVERIFY(fifoWriter >= 0);
        }
    } else if (kind == QLatin1String("unreadable")) {
        folder.createFile(QStringLiteral("260315-093012AR.hgd"), garbage(4096));
        QCOMPARE(::chmod(path.constData(), 0), 0);
    }
    QCOMPARE(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    const auto closeWriter = qScopeGuard([fifoWriter] {
        if (fifoWriter >= 0)
            ::close(fifoWriter);
    });

    Area area;
    {
        // The calls look at the file with an ordinary user's rights, also as root.
        const Unprivileged unprivileged;
        area.open(path);
    }
    QCOMPARE(area.ended.count(), 0); // not from inside the calls

    QTRY_COMPARE_WITH_TIMEOUT(area.ended.count(), 1, kWaitMs);
    QCOMPARE(!area.widget.message().isEmpty(), showsReason);
    QTest::qWait(300);
    QCOMPARE(area.ended.count(), 1);

    // The area stays usable: a good recording plays next.
    area.open(copyClip(folder, QStringLiteral("h264-2s.mp4"), QStringLiteral("good.hgd")));
    QVERIFY(area.frames.wait(kWaitMs));
    QVERIFY(area.widget.message().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(area.ended.count(), 2, kWaitMs);
}

// A file the player gives up on is logged with its path and the player's reason, and the
// player's own messages reach the same category.
void TestMpvPlayback::unplayableFileIsLogged()
{
    TempFolder folder;
    const QByteArray path =
        QFile::encodeName(folder.createFile(QStringLiteral("260315-093012AR.hgd"), garbage(8192)));
    MpvLog::lines().clear();
    const MpvLog log;
    Area area;
    area.open(path);
    QTRY_COMPARE_WITH_TIMEOUT(area.ended.count(), 1, kWaitMs);
    QVERIFY(MpvLog::lines().contains(QStringLiteral("cannot play ") + QString::fromUtf8(path) +
                                     QStringLiteral(": unrecognized file format")));
    QTRY_VERIFY_WITH_TIMEOUT(MpvLog::lines().contains(QStringLiteral(
                                 "player error [cplayer]: Failed to recognize file format.")),
                             kWaitMs);
}

// What the window does with continuous play on: each end opens the next file. However many files
// fail in a row, each end arrives from the event loop, not from inside the previous handler.
void TestMpvPlayback::longChainOfUnplayableFilesDoesNotNest()
{
    TempFolder folder;
    QList<QByteArray> paths;
    for (int i = 0; i < 1000; ++i) {
        const QString name = QStringLiteral("260315-09%1AR.hgd").arg(i, 4, 10, QLatin1Char('0'));
        switch (i % 5) {
        case 0: // missing
            break;
        case 1:
            folder.createFile(name);
            break;
        case 2:
            folder.createFile(name, garbage(2048));
            break;
        case 3:
            folder.createFolder(name);
            break;
        case 4:
            folder.createFifo(name);
            break;
        }
        paths.append(QFile::encodeName(folder.filePath(name)));
    }

    Area area;
    int next = 0;
    bool inHandler = false;
    bool nested = false;
    quintptr lowest = ~quintptr(0);
    quintptr highest = 0;
    QEventLoop loop;
    QObject::connect(&area.widget, &MediaPlayBack::PlaybackEnded, &loop, [&] {
        nested = nested || inHandler;
        inHandler = true;
        int marker = 0;
        const auto here = reinterpret_cast<quintptr>(&marker);
        lowest = std::min(lowest, here);
        highest = std::max(highest, here);
        if (next < paths.size())
            area.open(paths.at(next++));
        else
            loop.quit();
        inHandler = false;
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    area.open(paths.at(next++));
    loop.exec();

    QCOMPARE(next, paths.size());
    QCOMPARE(area.ended.count(), paths.size());
    QVERIFY(!nested);
    QVERIFY2(highest - lowest < 4096, qPrintable(QString::number(highest - lowest)));
}

void TestMpvPlayback::chainMixingPlayableAndUnplayableFiles()
{
    TempFolder folder;
    const QList<QByteArray> paths = {
        copyClip(folder, QStringLiteral("h264-2s.mkv"), QStringLiteral("1.hgd")),
        QFile::encodeName(folder.createFile(QStringLiteral("2.hgd"), garbage(8192))),
        QFile::encodeName(folder.filePath(QStringLiteral("3.hgd"))), // missing
        copyClip(folder, QStringLiteral("mjpeg-2s.avi"), QStringLiteral("4.hgd")),
    };

    Area area;
    area.widget.PlaySpeed(4);
    int next = 0;
    int framesOfLast = 0;
    connect(&area.widget, &MediaPlayBack::PlaybackEnded, &area.widget, [&] {
        if (next < paths.size())
            area.open(paths.at(next++));
    });
    connect(&area.widget, &MpvPlayback::frameRendered, &area.widget, [&] {
        if (next == paths.size())
            ++framesOfLast;
    });
    area.open(paths.at(next++));
    QTRY_COMPARE_WITH_TIMEOUT(area.ended.count(), paths.size(), kWaitMs);
    QVERIFY(framesOfLast > 0);
    QTest::qWait(300);
    QCOMPARE(area.ended.count(), paths.size());
}

void TestMpvPlayback::closingReleasesTheFile_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<bool>("stopFirst");

    QTest::newRow("while playing, stopped first") << "playing" << true;
    QTest::newRow("while playing, not stopped") << "playing" << false;
    QTest::newRow("while paused") << "paused" << true;
    QTest::newRow("right after opening") << "opening" << true;
    QTest::newRow("right after opening, not stopped") << "opening" << false;
    QTest::newRow("at its end") << "ended" << true;
}

// What deleting does: Stop, MediaFile(""), then delete the file at once. No descriptor may be
// left on it, and no end is reported for the file that was stopped.
void TestMpvPlayback::closingReleasesTheFile()
{
    QFETCH(QString, when);
    QFETCH(bool, stopFirst);

    TempFolder folder;
    const QByteArray path =
        copyClip(folder, QStringLiteral("h264-8s.mkv"), QStringLiteral("260315-093012AR.hgd"));
    const QByteArray canonical =
        QFile::encodeName(QFileInfo(QFile::decodeName(path)).canonicalFilePath());

    Area area;
    if (when == QLatin1String("ended"))
        area.widget.PlaySpeed(16);
    area.open(path);
    if (when != QLatin1String("opening")) {
        QVERIFY(area.frames.wait(kWaitMs));
        QVERIFY(hasDescriptorOn(canonical)); // the check below can see a descriptor
    }
    if (when == QLatin1String("paused")) {
        QTest::keyClick(&area.widget, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!area.widget.isPlaying(), kWaitMs);
    }
    if (when == QLatin1String("ended"))
        QTRY_COMPARE_WITH_TIMEOUT(area.ended.count(), 1, kWaitMs);
    const int endsBefore = area.ended.count();

    if (stopFirst)
        area.widget.Stop();
    area.widget.MediaFile(QByteArray());

    QVERIFY(!hasDescriptorOn(canonical));
    QVERIFY(QFile::remove(QFile::decodeName(path)));
    QVERIFY(area.widget.frame().isNull());
    // An eight-second clip: had it gone on playing, its end would come within this wait.
    QTest::qWait(when == QLatin1String("ended") ? 300 : 1000);
    QCOMPARE(area.ended.count(), endsBefore);
}

void TestMpvPlayback::replacedFileRaisesNoEnd()
{
    TempFolder folder;
    const QByteArray first =
        copyClip(folder, QStringLiteral("h264-2s.mp4"), QStringLiteral("a.hgd"));
    const QByteArray second =
        copyClip(folder, QStringLiteral("h264-2s.mkv"), QStringLiteral("b.hgd"));

    Area area;
    area.open(first);
    QVERIFY(area.frames.wait(kWaitMs));
    area.open(second);
    const PositionBeforeEnd played(area);
    QTRY_COMPARE_WITH_TIMEOUT(area.ended.count(), 1, kWaitMs);
    // The one end is the second file's, which the player went through first.
    QVERIFY2(played.furthest() > 1.5, qPrintable(QString::number(played.furthest())));
    QTest::qWait(500);
    QCOMPARE(area.ended.count(), 1);
}

// The window's end handler opens the next file before it returns; the last one deletes it, as
// deleting from the handler would.
void TestMpvPlayback::callsFromInsideTheEndHandler()
{
    TempFolder folder;
    const QByteArray first =
        copyClip(folder, QStringLiteral("h264-2s.mp4"), QStringLiteral("a.hgd"));
    const QByteArray second =
        copyClip(folder, QStringLiteral("mjpeg-2s.mkv"), QStringLiteral("b.hgd"));
    const QByteArray canonical =
        QFile::encodeName(QFileInfo(QFile::decodeName(second)).canonicalFilePath());

    Area area;
    area.widget.PlaySpeed(2);
    int handled = 0;
    bool removed = false;
    bool descriptorLeft = true;
    connect(&area.widget, &MediaPlayBack::PlaybackEnded, &area.widget, [&] {
        if (++handled == 1) {
            area.open(second);
        } else {
            area.widget.Stop();
            area.widget.MediaFile(QByteArray());
            descriptorLeft = hasDescriptorOn(canonical);
            removed = QFile::remove(QFile::decodeName(second));
        }
    });
    int framesOfSecond = 0;
    connect(&area.widget, &MpvPlayback::frameRendered, &area.widget,
            [&] { framesOfSecond += handled == 1; });
    area.open(first);
    QTRY_COMPARE_WITH_TIMEOUT(handled, 2, kWaitMs);
    QVERIFY(framesOfSecond > 0);
    QVERIFY(!descriptorLeft);
    QVERIFY(removed);
    QTest::qWait(300);
    QCOMPARE(handled, 2);
}

void TestMpvPlayback::continuousPlayChoice_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("ends");

    QTest::newRow("ContinuousPlay(true), plays") << "true"
                                                 << "clip" << 1;
    QTest::newRow("not called, plays") << "none"
                                       << "clip" << 1;
    QTest::newRow("ContinuousPlay(false), plays") << "false"
                                                  << "clip" << 0;
    QTest::newRow("ContinuousPlay(true), missing") << "true"
                                                   << "missing" << 1;
    QTest::newRow("not called, missing") << "none"
                                         << "missing" << 1;
    QTest::newRow("ContinuousPlay(false), missing") << "false"
                                                    << "missing" << 0;
}

// The end is reported whether ContinuousPlay was called or not (the window decides whether to move
// on); ContinuousPlay(false) silences it for the open file.
void TestMpvPlayback::continuousPlayChoice()
{
    QFETCH(QString, call);
    QFETCH(QString, kind);
    QFETCH(int, ends);

    TempFolder folder;
    const QByteArray path =
        kind == QLatin1String("clip")
            ? copyClip(folder, QStringLiteral("h264-2s.mp4"), QStringLiteral("a.hgd"))
            : QFile::encodeName(folder.filePath(QStringLiteral("gone.hgd")));
    Area area;
    area.widget.PlaySpeed(4);
    area.open(path, false);
    if (call != QLatin1String("none"))
        area.widget.ContinuousPlay(call == QLatin1String("true"));
    if (kind == QLatin1String("clip")) {
        // Playing, then paused at its end.
        QTRY_VERIFY_WITH_TIMEOUT(area.widget.isPlaying(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!area.widget.isPlaying(), kWaitMs);
    }
    QTest::qWait(300);
    QCOMPARE(area.ended.count(), ends);
}

void TestMpvPlayback::playAgainAfterEndAndAfterStop()
{
    TempFolder folder;
    const QByteArray path =
        copyClip(folder, QStringLiteral("h264-2s.mkv"), QStringLiteral("a.hgd"));
    Area area;
    area.widget.PlaySpeed(4);
    area.open(path);
    QTRY_COMPARE_WITH_TIMEOUT(area.ended.count(), 1, kWaitMs);

    area.widget.Play(); // from the start again
    QTRY_VERIFY_WITH_TIMEOUT(area.widget.isPlaying(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(area.ended.count(), 2, kWaitMs);

    area.widget.Stop();
    QVERIFY(!area.widget.isPlaying());
    area.frames.clear();
    area.widget.Play();
    QVERIFY(area.frames.wait(kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(area.ended.count(), 3, kWaitMs);
}

// At its end a file is let go of, its last picture stays, and the keys still work: going back
// opens it again at that point.
void TestMpvPlayback::afterTheEnd()
{
    TempFolder folder;
    const QByteArray path =
        copyClip(folder, QStringLiteral("h264-8s.mkv"), QStringLiteral("a.hgd"));
    const QByteArray canonical =
        QFile::encodeName(QFileInfo(QFile::decodeName(path)).canonicalFilePath());
    Area area;
    const TransportBar* bar = area.widget.transportBar();
    area.widget.PlaySpeed(16);
    area.open(path);
    QTRY_COMPARE_WITH_TIMEOUT(area.ended.count(), 1, kWaitMs);
    QVERIFY(litShare(area.widget.frame()) > 0.5);
    QVERIFY(!hasDescriptorOn(canonical));
    QCOMPARE(bar->timeText(), QStringLiteral("0:08 / 0:08"));

    // Five seconds back from the end, paused there.
    QTest::keyClick(&area.widget, Qt::Key_Left);
    QTRY_COMPARE_WITH_TIMEOUT(bar->timeText(), QStringLiteral("0:03 / 0:08"), kWaitMs);
    QVERIFY(!area.widget.isPlaying());
    QVERIFY(litShare(area.widget.frame()) > 0.5);
    QTest::keyClick(&area.widget, Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(area.ended.count(), 2, kWaitMs);

    // One frame back from the end: the last picture, paused.
    QTest::keyClick(&area.widget, Qt::Key_Comma);
    QTRY_COMPARE_WITH_TIMEOUT(bar->timeText(), QStringLiteral("0:07 / 0:08"), kWaitMs);
    QVERIFY(!area.widget.isPlaying());
    QTest::qWait(300);
    QCOMPARE(area.ended.count(), 2);
    area.widget.Play();
    QTRY_COMPARE_WITH_TIMEOUT(area.ended.count(), 3, kWaitMs);
}

void TestMpvPlayback::keys()
{
    TempFolder folder;
    const QByteArray path =
        copyClip(folder, QStringLiteral("h264-8s.mkv"), QStringLiteral("a.hgd"));
    Area area;
    area.open(path);
    QVERIFY(area.frames.wait(kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(area.widget.isPlaying(), kWaitMs);
    const TransportBar* bar = area.widget.transportBar();

    QTest::keyClick(&area.widget, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(!area.widget.isPlaying(), kWaitMs);
    QTest::keyClick(&area.widget, Qt::Key_Right);
    QTRY_VERIFY_WITH_TIMEOUT(bar->timeText().startsWith(QStringLiteral("0:05")), kWaitMs);
    QTest::keyClick(&area.widget, Qt::Key_Left);
    QTRY_VERIFY_WITH_TIMEOUT(bar->timeText().startsWith(QStringLiteral("0:00")) ||
                                 bar->timeText().startsWith(QStringLiteral("0:01")),
                             kWaitMs);
    QTest::keyClick(&area.widget, Qt::Key_Right);
    QTRY_VERIFY_WITH_TIMEOUT(bar->timeText().startsWith(QStringLiteral("0:05")) ||
                                 bar->timeText().startsWith(QStringLiteral("0:06")),
                             kWaitMs);
    // A frame step moves one picture on and leaves playback paused.
    area.frames.clear();
    QTest::keyClick(&area.widget, Qt::Key_Period);
    QVERIFY(area.frames.wait(kWaitMs));
    QTest::keyClick(&area.widget, Qt::Key_Comma);
    QVERIFY(area.frames.wait(kWaitMs));
    QVERIFY(!area.widget.isPlaying());
    QCOMPARE(area.ended.count(), 0);

    QTest::keyClick(&area.widget, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(area.widget.isPlaying(), kWaitMs);
}

// The picture fills the area above the bar and keeps the video's 4:3 shape, with black bars where
// the area's shape differs.
void TestMpvPlayback::pictureFollowsTheAreaAndKeepsItsShape()
{
    TempFolder folder;
    const QByteArray path =
        copyClip(folder, QStringLiteral("h264-8s.mkv"), QStringLiteral("a.hgd"));
    Area area;
    area.open(path);
    QVERIFY(area.frames.wait(kWaitMs));

    const TransportBar* bar = area.widget.transportBar();
    for (const QSize size : {QSize(329, 288), QSize(700, 300), QSize(300, 500)}) {
        area.widget.resize(size);
        QTRY_COMPARE_WITH_TIMEOUT(area.widget.frame().width(), size.width(), kWaitMs);
        const QImage picture = area.widget.frame();
        QCOMPARE(bar->geometry().bottom(), size.height() - 1);
        QCOMPARE(bar->width(), size.width());
        QCOMPARE(picture.height(), size.height() - bar->height());

        const QPoint centre(picture.width() / 2, picture.height() / 2);
        QVERIFY(!isBlack(picture.pixel(centre)) || !isBlack(picture.pixel(centre + QPoint(5, 5))));
        const double areaShape = double(picture.width()) / picture.height();
        if (areaShape > 4.0 / 3 + 0.05) { // wider: bars left and right
            QVERIFY(isBlack(picture.pixel(1, centre.y())));
            QVERIFY(isBlack(picture.pixel(picture.width() - 2, centre.y())));
        } else if (areaShape < 4.0 / 3 - 0.05) { // taller: bars above and below
            QVERIFY(isBlack(picture.pixel(centre.x(), 1)));
            QVERIFY(isBlack(picture.pixel(centre.x(), picture.height() - 2)));
        }
    }
}

QTEST_MAIN(TestMpvPlayback)
#include "test_mpvplayback.moc"
