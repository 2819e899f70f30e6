// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/mpvplayback.h"

#include "playbackfixture.h"
#include "support/hostilefiles.h"
#include "support/tempfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

// A recording is data: the engine reads the file it is given and nothing it names, within bounded
// memory, and lets go of it at once when it is closed.

namespace {

using namespace playbacktest;

int descriptorCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)
                   .size());
}

// Whether a write lease can be taken on the file: the kernel grants it only while no other
// descriptor on the file is open anywhere, which is what deleting a recording relies on.
bool nothingElseHolds(const QByteArray& path)
{
    std::signal(SIGIO, SIG_IGN); // a lease broken by an open elsewhere must not end the test
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool granted = ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
    if (granted)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    return granted;
}

// Whether a good part of the picture is the marker clip's magenta.
bool showsMarker(const QImage& image)
{
    if (image.isNull())
        return false;
    qint64 magenta = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            magenta += qRed(line[x]) > 180 && qGreen(line[x]) < 90 && qBlue(line[x]) > 180;
    }
    return magenta * 10 > qint64(image.width()) * image.height();
}

// Resident memory of the process in KiB: now, and the peak since resetPeakMemory().
qint64 memoryKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        qFatal("cannot reset the peak memory figure");
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer keeps freed memory aside for a while, so resident memory says little there.
constexpr bool kMemoryIsMeasurable = false;
#else
constexpr bool kMemoryIsMeasurable = true;
#endif

} // namespace

class TestPlaybackSafety : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fileNamingOtherSourcesIsNotFollowed_data();
    void fileNamingOtherSourcesIsNotFollowed();
    void pathIsAlwaysAFile_data();
    void pathIsAlwaysAFile();
    void pictureTooLargeIsRefused();
    void closingLetsGoAtOnce_data();
    void closingLetsGoAtOnce();
    void noDescriptorLeftBehind();
};

void TestPlaybackSafety::fileNamingOtherSourcesIsNotFollowed_data()
{
    hostilefiles::addRows();
}

// A file in the recording folder that names other files or addresses is not a recording: the
// player opens nothing it names, contacts no address, shows none of it, and the file ends as
// unplayable, as a file of unknown format does.
void TestPlaybackSafety::fileNamingOtherSourcesIsNotFollowed()
{
    QFETCH(QByteArray, content);

    TempFolder recordings;
    TempFolder elsewhere;
    copyClip(elsewhere, QStringLiteral("marker-2s.mp4"), QStringLiteral("marker.mp4"));
    copyClip(elsewhere, QStringLiteral("marker-2s.ts"), QStringLiteral("marker.ts"));
    copyClip(recordings, QStringLiteral("marker-2s.mp4"), QStringLiteral("beside.mp4"));
    copyClip(recordings, QStringLiteral("marker-2s.ts"), QStringLiteral("beside.ts"));
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    content = hostilefiles::fill(content, elsewhere.path(), listener.serverPort());
    const QByteArray path =
        QFile::encodeName(recordings.createFile(QStringLiteral("261212-011500AR.hgd"), content));

    Area area;
    hostilefiles::OpenWatch watch({elsewhere.path(),
                                   recordings.filePath(QStringLiteral("beside.mp4")),
                                   recordings.filePath(QStringLiteral("beside.ts"))});
    const int socketsBefore = hostilefiles::socketCount();
    int mostSockets = socketsBefore;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &poll,
            [&] { mostSockets = std::max(mostSockets, hostilefiles::socketCount()); });
    poll.start(2);
    bool markerShown = false;
    connect(&area.widget, &MpvPlayback::frameRendered, &area.widget,
            [&] { markerShown = markerShown || showsMarker(area.widget.frame()); });

    area.open(path);
    QTRY_COMPARE_WITH_TIMEOUT(area.ended.count(), 1, kWaitMs);
    QTest::qWait(500); // whatever the player started late would show meanwhile
    QCOMPARE(area.ended.count(), 1);
    QVERIFY2(!area.widget.message().isEmpty(), "not shown as unplayable");
    QVERIFY(area.widget.frame().isNull());
    QVERIFY(!markerShown);
    QCOMPARE(watch.count(), 0);
    QVERIFY(!listener.hasPendingConnections());
    QCOMPARE(mostSockets, socketsBefore);

    // Continuous play moves on to the next recording, which plays.
    area.open(copyClip(recordings, QStringLiteral("h264-2s.mp4"), QStringLiteral("good.hgd")));
    QVERIFY(area.frames.wait(kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(area.ended.count(), 2, kWaitMs);
}

void TestPlaybackSafety::pathIsAlwaysAFile_data()
{
    QTest::addColumn<QString>("name"); // relative to the working folder; {PORT}: the listener
    QTest::newRow("relative name that reads as an http:// URL")
        << "http://127.0.0.1:{PORT}/261212-011500AR.hgd";
    QTest::newRow("relative name that reads as an option") << "--playlist=261212-011500AR.hgd";
    QTest::newRow("relative name that reads as an edl:// URL") << "edl://261212-011500AR.hgd";
}

// The control is handed a path and plays the file at that path, whatever the path looks like.
void TestPlaybackSafety::pathIsAlwaysAFile()
{
    QFETCH(QString, name);
    TempFolder folder;
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    name.replace(QStringLiteral("{PORT}"), QString::number(listener.serverPort()));
    QVERIFY(QDir(folder.path()).mkpath(QFileInfo(name).path()));
    copyClip(folder, QStringLiteral("h264-2s.mp4"), name);
    const QString workingFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(workingFolder); });

    Area area;
    area.open(QFile::encodeName(name));
    QVERIFY(area.frames.wait(kWaitMs));
    QVERIFY(litShare(area.widget.frame()) > 0.5);
    QTRY_COMPARE_WITH_TIMEOUT(area.ended.count(), 1, kWaitMs);
    QVERIFY(area.widget.message().isEmpty());
    QVERIFY(!listener.hasPendingConnections());
}

// A picture far over the decoder's limit (16000x16000 pixels, one grey PNG in Matroska) is
// refused before it is decoded: the area shows why, no memory is spent on it, and the next
// recording plays, whether it replaces the picture after its end or while it is being opened.
void TestPlaybackSafety::pictureTooLargeIsRefused()
{
    TempFolder folder;
    const QByteArray large = copyClip(folder, QStringLiteral("picture-16000x16000.mkv"),
                                      QStringLiteral("261212-011500AR.hgd"));
    const QByteArray good =
        copyClip(folder, QStringLiteral("h264-2s.mp4"), QStringLiteral("261212-011600AR.hgd"));

    Area area;
    resetPeakMemory();
    const qint64 before = memoryKiB("VmRSS:");
    area.open(large);
    QTRY_COMPARE_WITH_TIMEOUT(area.ended.count(), 1, kWaitMs);
    QVERIFY(!area.widget.message().isEmpty());
    QVERIFY(area.widget.frame().isNull());
    QCOMPARE(area.frames.count(), 0);

    area.open(good);
    QVERIFY(area.frames.wait(kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(area.ended.count(), 2, kWaitMs);

    area.open(large);
    area.open(good); // replaced while it is being opened
    area.frames.clear();
    QVERIFY(area.frames.wait(kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(area.ended.count(), 3, kWaitMs);
    QVERIFY(area.widget.message().isEmpty());

    // Decoded, the picture alone would take 244 MiB (one byte a pixel), twice that as the
    // player's output; refused, the whole run stays far below one such picture.
    const qint64 growth = memoryKiB("VmHWM:") - before;
    if (kMemoryIsMeasurable)
        QVERIFY2(growth < 96 * 1024, qPrintable(QStringLiteral("%1 KiB").arg(growth)));
}

void TestPlaybackSafety::closingLetsGoAtOnce_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<bool>("waitForPicture");
    QTest::newRow("a recording playing") << "h264-8s.mkv" << true;
    QTest::newRow("a recording being opened") << "h264-8s.mkv" << false;
    QTest::newRow("a raw stream being probed") << "h265-2s.hevc" << false;
    QTest::newRow("a picture too large being opened") << "picture-16000x16000.mkv" << false;
}

// What deleting relies on: when MediaFile("") returns, no descriptor on the file is left open,
// in this process or anywhere (the kernel grants a write lease only then), without waiting for
// the player to finish whatever it was doing with the file.
void TestPlaybackSafety::closingLetsGoAtOnce()
{
    QFETCH(QString, clip);
    QFETCH(bool, waitForPicture);
    TempFolder folder;
    const QByteArray path = copyClip(folder, clip, QStringLiteral("261212-011500AR.hgd"));
    const QByteArray canonical =
        QFile::encodeName(QFileInfo(QFile::decodeName(path)).canonicalFilePath());

    Area area;
    area.open(path);
    QVERIFY(hasDescriptorOn(canonical)); // the player has it
    if (waitForPicture)
        QVERIFY(area.frames.wait(kWaitMs));
    area.widget.Stop();
    area.widget.MediaFile(QByteArray());
    QVERIFY(!hasDescriptorOn(canonical));
    QVERIFY(nothingElseHolds(path));
    QVERIFY(QFile::remove(QFile::decodeName(path)));
    QTest::qWait(300);
    QCOMPARE(area.ended.count(), 0);
}

// Files replaced before the player even started them, stopped, played to their end or refused:
// every descriptor handed to the player is closed once the player is done with it.
void TestPlaybackSafety::noDescriptorLeftBehind()
{
    TempFolder folder;
    QList<QByteArray> paths;
    const QStringList clips = {QStringLiteral("h264-2s.mp4"), QStringLiteral("h265-2s.ts"),
                               QStringLiteral("picture-16000x16000.mkv")};
    for (int i = 0; i < 30; ++i)
        paths.append(copyClip(folder, clips.at(i % clips.size()), QStringLiteral("%1.hgd").arg(i)));
    paths.append(QFile::encodeName(folder.createFile(QStringLiteral("text.hgd"), "#EXTM3U\n")));

    Area area;
    area.widget.PlaySpeed(16);
    const int before = descriptorCount();
    for (const QByteArray& path : paths)
        area.open(path); // each replaces the one before at once
    QTRY_COMPARE_WITH_TIMEOUT(area.ended.count(), 1, kWaitMs); // the last one, unplayable
    area.open(paths.first());
    QTRY_COMPARE_WITH_TIMEOUT(area.ended.count(), 2, kWaitMs); // played to its end
    area.open(paths.at(1));
    QVERIFY(area.frames.wait(kWaitMs));
    area.widget.Stop();
    QTRY_COMPARE_WITH_TIMEOUT(descriptorCount(), before, kWaitMs);
}

QTEST_MAIN(TestPlaybackSafety)
#include "test_playbacksafety.moc"
