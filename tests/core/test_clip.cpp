// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/export/clip.h"

#include "core/files/fsutil.h"
#include "support/hostilefiles.h"
#include "support/tempfolder.h"
#include "support/unprivileged.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>

// Clips cut from real recordings made with ffmpeg, compared packet by packet with the recording
// and with what `ffmpeg -ss IN -to OUT -i RECORDING -c copy` writes.

namespace {

using clip::Problem;

// Runs a tool; its standard output, or a failure of the test.
QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program + QLatin1Char(' ') + arguments.join(' ')),
               process.readAllStandardError().constData());
    return process.readAllStandardOutput();
}

// Makes a recording with ffmpeg's test pattern: `seconds` long, 25 pictures a second, a key
// frame every 2 s, then `encoder` (and audio, when `audio`).
void makeRecording(const QString& path, const QString& size, int seconds,
                   const QStringList& encoder, bool audio = false)
{
    QStringList arguments = {
        "-nostdin", "-v",    "error", "-y",
        "-f",       "lavfi", "-i",    QStringLiteral("testsrc2=size=%1:rate=25").arg(size)};
    if (audio)
        arguments << "-f"
                  << "lavfi"
                  << "-i"
                  << "sine=frequency=440:sample_rate=48000"
                  << "-c:a"
                  << "aac";
    arguments << "-t" << QString::number(seconds) << "-c:v"
              << "libx264"
              << "-g"
              << "50"
              << "-pix_fmt"
              << "yuv420p" << encoder << path;
    run(QStringLiteral("ffmpeg"), arguments);
}

QString playbackClip(const QString& name)
{
    return qEnvironmentVariable("REPLAY_PLAYBACK_CLIPS") + QLatin1Char('/') + name;
}

QByteArray copyInto(const TempFolder& folder, const QString& source, const QString& name)
{
    const QString target = folder.filePath(name);
    if (!QFile::copy(source, target))
        qFatal("cannot copy %s; build the playback_test_clips target", qPrintable(source));
    return QFile::encodeName(target);
}

// One video packet as ffprobe shows it.
struct Packet
{
    double pts = 0;
    double dts = 0;
    double duration = 0;
    bool key = false;
    QByteArray hash; // MD5 of its bytes
};

// The packets of the first video stream as a reader of the recording sees them: times missing
// in the file are filled in as libavformat does with "genpts", and a raw stream without any is
// timed by the pictures' durations in the order they are read.
QList<Packet> videoPackets(const QByteArray& path)
{
    const QByteArray out = run(QStringLiteral("ffprobe"),
                               {"-v", "error", "-fflags", "+genpts", "-select_streams", "v:0",
                                "-show_packets", "-show_data_hash", "MD5", "-show_entries",
                                "packet=pts_time,dts_time,duration_time,flags,data_hash", "-of",
                                "json", QFile::decodeName(path)});
    const auto number = [](const QJsonValue& value) {
        return value.isString() ? value.toString().toDouble() : qQNaN();
    };
    QList<Packet> packets;
    double untimed = 0;
    for (const QJsonValue& each : QJsonDocument::fromJson(out)["packets"].toArray()) {
        Packet packet;
        packet.pts = number(each["pts_time"]);
        packet.dts = number(each["dts_time"]);
        packet.duration = number(each["duration_time"]);
        packet.key = each["flags"].toString().startsWith(QLatin1Char('K'));
        packet.hash = each["data_hash"].toString().toLatin1();
        if (std::isnan(packet.pts) && std::isnan(packet.dts))
            packet.pts = packet.dts = untimed;
        untimed += packet.duration;
        if (std::isnan(packet.pts))
            packet.pts = packet.dts;
        if (std::isnan(packet.dts))
            packet.dts = packet.pts;
        packets.append(packet);
    }
    return packets;
}

// A property of a file as ffprobe shows it ("format=duration", "format_tags=creation_time").
QString probe(const QByteArray& path, const QString& entry)
{
    return QString::fromUtf8(
               run(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", entry, "-of",
                                               "default=nw=1:nk=1", QFile::decodeName(path)}))
        .trimmed();
}

// What a clip of the recording from `in` to `out` holds, worked out from ffprobe's view of the
// recording: its video packets from the last key frame at or before `in` to the first packet
// decoded at or after `out` (without those shown before the key frame), and the offsets they
// cover from the recording's start.
struct Expected
{
    QList<QByteArray> hashes;
    double start = 0;
    double end = 0;
    bool endsAtOut = false; // the last packet is the first at or after `out`, not the last one
};

Expected expectedClip(const QByteArray& recording, double in, double out)
{
    const QList<Packet> packets = videoPackets(recording);
    const QString startTime = probe(recording, QStringLiteral("format=start_time"));
    const double origin = startTime == QLatin1String("N/A") ? 0 : startTime.toDouble();
    const double slack = 1e-6;
    qsizetype first = -1;
    for (qsizetype i = 0; i < packets.size(); ++i) {
        if (packets[i].key && packets[i].pts - origin <= in + slack)
            first = i;
        if (packets[i].dts - origin > in + slack)
            break;
    }
    Expected expected;
    if (first < 0)
        return expected;
    qsizetype last = first;
    while (last + 1 < packets.size() && packets[last].dts - origin < out - slack)
        ++last;
    for (qsizetype i = first; i <= last; ++i) {
        if (packets[i].pts < packets[first].pts)
            continue; // shown before the key frame: a leading picture of an open group
        expected.hashes.append(packets[i].hash);
        expected.end = std::max(expected.end, packets[i].pts + packets[i].duration - origin);
    }
    expected.start = packets[first].pts - origin;
    expected.endsAtOut = last + 1 < packets.size();
    return expected;
}

QList<QByteArray> hashes(const QList<Packet>& packets)
{
    QList<QByteArray> list;
    for (const Packet& packet : packets)
        list.append(packet.hash);
    return list;
}

// Size and MD5 of each packet of the first video stream, as `ffmpeg -f framemd5 -c copy` gives
// them.
QList<QByteArray> frameMd5(const QByteArray& path)
{
    const QByteArray out =
        run(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-i", QFile::decodeName(path),
                                       "-map", "0:v:0", "-c", "copy", "-f", "framemd5", "-"});
    QList<QByteArray> frames;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(',');
        frames.append(fields.value(4).trimmed() + ' ' + fields.value(5).trimmed());
    }
    return frames;
}

// The MD5 of each picture of the first video stream, decoded.
QList<QByteArray> decodedPictures(const QByteArray& path)
{
    QList<QByteArray> pictures;
    for (const QByteArray& line :
         run(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-i", QFile::decodeName(path),
                                        "-map", "0:v:0", "-f", "framemd5", "-"})
             .split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#'))
            pictures.append(line.mid(line.lastIndexOf(',') + 1).trimmed());
    }
    return pictures;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// Each entry of a folder with its size and modification time: what reading may not change.
QStringList state(const QString& folder)
{
    QStringList lines;
    for (const QString& name : entries(folder)) {
        struct stat info;
        ::lstat(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &info);
        lines << QStringLiteral("%1 %2 %3.%4")
                     .arg(name)
                     .arg(info.st_size)
                     .arg(info.st_mtim.tv_sec)
                     .arg(info.st_mtim.tv_nsec);
    }
    return lines;
}

// A TCP listener on the loopback address that nothing may reach.
class Listener
{
public:
    Listener() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_fd, 4) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            qFatal("cannot listen on the loopback address");
        m_port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(m_fd); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    quint16 port() const { return m_port; }
    // Whether a connection is waiting, after `ms` milliseconds at most.
    bool reached(int ms) const
    {
        pollfd waiting{m_fd, POLLIN, 0};
        return ::poll(&waiting, 1, ms) > 0;
    }

private:
    int m_fd;
    quint16 m_port = 0;
};

} // namespace

class TestClip : public QObject
{
    Q_OBJECT

    // The recordings made once for every case, and the folder that holds them.
    TempFolder m_made;
    QString m_plainMp4, m_plainMkv, m_bframes, m_audio;

    struct Cut
    {
        TempFolder recordings;
        TempFolder destination;
        QByteArray recording;
        clip::Request request(double in, double out) const
        {
            clip::Request r;
            r.recording = recording;
            r.in = in;
            r.out = out;
            r.destination = QFile::encodeName(destination.path());
            return r;
        }
    };

    // A recording named `name` made from `source`, and an empty destination.
    static void prepare(Cut& cut, const QString& source, const QString& name)
    {
        cut.recording = copyInto(cut.recordings, source, name);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Small and quick to make; bench/clip cuts from ten minutes of 1080p.
        m_plainMp4 = m_made.filePath(QStringLiteral("plain.mp4"));
        makeRecording(m_plainMp4, QStringLiteral("640x360"), 60, {"-preset", "ultrafast"});
        m_plainMkv = m_made.filePath(QStringLiteral("plain.mkv"));
        run(QStringLiteral("ffmpeg"),
            {"-nostdin", "-v", "error", "-i", m_plainMp4, "-c", "copy", m_plainMkv});
        m_bframes = m_made.filePath(QStringLiteral("bframes.mp4"));
        makeRecording(m_bframes, QStringLiteral("320x240"), 20,
                      {"-preset", "veryfast", "-bf", "3"});
        m_audio = m_made.filePath(QStringLiteral("audio.mkv"));
        makeRecording(m_audio, QStringLiteral("320x240"), 20, {"-preset", "ultrafast"}, true);
    }

    // The rules of a clip's name.
    void fileName_data()
    {
        QTest::addColumn<QByteArray>("recording");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<QByteArray>("extension");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("recording in a folder")
            << QByteArray("/rec/261213-093012AR.hgd") << 12.4 << 32.0 << QByteArray(".mkv")
            << QByteArray("261213-093012AR_0012.400-0032.000.mkv");
        QTest::newRow("upper-case extension")
            << QByteArray("261213-093012AR.HGD") << 0.0 << 2.04 << QByteArray(".mp4")
            << QByteArray("261213-093012AR_0000.000-0002.040.mp4");
        QTest::newRow("other extension stays")
            << QByteArray("/rec/door.mp4") << 1.0 << 3.0 << QByteArray(".mp4")
            << QByteArray("door.mp4_0001.000-0003.000.mp4");
        QTest::newRow("name only \".hgd\" stays")
            << QByteArray("/rec/.hgd") << 1.0 << 3.0 << QByteArray(".mkv")
            << QByteArray(".hgd_0001.000-0003.000.mkv");
        QTest::newRow("milliseconds rounded")
            << QByteArray("a.hgd") << 0.0004 << 59.9996 << QByteArray(".mkv")
            << QByteArray("a_0000.000-0060.000.mkv");
        QTest::newRow("more than 9999 s")
            << QByteArray("a.hgd") << 9999.5 << 12345.25 << QByteArray(".mkv")
            << QByteArray("a_9999.500-12345.250.mkv");
        QTest::newRow("negative and unknown offsets")
            << QByteArray("a.hgd") << -1.0 << qQNaN() << QByteArray(".mkv")
            << QByteArray("a_0000.000-0000.000.mkv");
        QTest::newRow("bytes that are not UTF-8 kept")
            << QByteArray("/rec/\xff\xfe-1.hgd") << 1.0 << 2.0 << QByteArray(".mkv")
            << QByteArray("\xff\xfe-1_0001.000-0002.000.mkv");
    }
    void fileName()
    {
        QFETCH(QByteArray, recording);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(QByteArray, extension);
        QFETCH(QByteArray, expected);
        QCOMPARE(clip::fileName(recording, start, end, extension), expected);
    }

    // The clip's date: the recording's date and time from its name in the local time zone, plus
    // the start offset, as UTC.
    void creationTime_data()
    {
        QTest::addColumn<QByteArray>("recording");
        QTest::addColumn<double>("start");
        QTest::addColumn<int>("zoneOffset"); // seconds east of UTC
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("UTC") << QByteArray("/rec/261213-093012AR.hgd") << 12.4 << 0
                             << QByteArray("2026-12-13T09:30:24.400000Z");
        QTest::newRow("UTC+8 goes back a day")
            << QByteArray("261213-063012AR.hgd") << 0.0 << 8 * 3600
            << QByteArray("2026-12-12T22:30:12.000000Z");
        QTest::newRow("offset over a minute and an hour")
            << QByteArray("261213-235930MD.hgd") << 45.25 << 0
            << QByteArray("2026-12-14T00:00:15.250000Z");
        QTest::newRow("UTC-5") << QByteArray("000101-000000AR.hgd") << 1.5 << -5 * 3600
                               << QByteArray("2000-01-01T05:00:01.500000Z");
        QTest::newRow("leap day") << QByteArray("280229-120000AE.hgd") << 0.0 << 0
                                  << QByteArray("2028-02-29T12:00:00.000000Z");
        QTest::newRow("no such day")
            << QByteArray("270229-120000AE.hgd") << 0.0 << 0 << QByteArray();
        QTest::newRow("no such hour")
            << QByteArray("261213-250000AE.hgd") << 0.0 << 0 << QByteArray();
        QTest::newRow("no dash") << QByteArray("261213_093012AR.hgd") << 0.0 << 0 << QByteArray();
        QTest::newRow("not digits")
            << QByteArray("26121x-093012AR.hgd") << 0.0 << 0 << QByteArray();
        QTest::newRow("too short") << QByteArray("261213-0930.hgd") << 0.0 << 0 << QByteArray();
        QTest::newRow("other name") << QByteArray("/rec/door.mp4") << 0.0 << 0 << QByteArray();
    }
    void creationTime()
    {
        QFETCH(QByteArray, recording);
        QFETCH(double, start);
        QFETCH(int, zoneOffset);
        QFETCH(QByteArray, expected);
        QCOMPARE(clip::creationTime(recording, start, QTimeZone(zoneOffset)), expected);
    }

    void title_data()
    {
        QTest::addColumn<QByteArray>("recording");
        QTest::addColumn<QString>("expected");
        QTest::newRow("door bell")
            << QByteArray("/rec/261213-093012AR.hgd") << QStringLiteral("26/12/13 09:30:12 門鈴");
        QTest::newRow("motion") << QByteArray("261213-093012AM.hgd")
                                << QStringLiteral("26/12/13 09:30:12 移動偵測");
        QTest::newRow("card") << QByteArray("261213-093012AC.hgd")
                              << QStringLiteral("26/12/13 09:30:12 刷卡錄影");
        QTest::newRow("letter unknown")
            << QByteArray("261213-093012AX.hgd") << QStringLiteral("26/12/13 09:30:12 X");
        QTest::newRow("no date: the name") << QByteArray("/rec/door.hgd") << QStringLiteral("door");
    }
    void title()
    {
        QFETCH(QByteArray, recording);
        QFETCH(QString, expected);
        QCOMPARE(clip::title(recording), expected);
    }

    void container_data()
    {
        QTest::addColumn<QByteArray>("demuxer");
        QTest::addColumn<QByteArray>("brand");
        QTest::addColumn<QByteArray>("muxer");
        QTest::addColumn<QByteArray>("extension");
        const QByteArray mov = "mov,mp4,m4a,3gp,3g2,mj2";
        QTest::newRow("MP4") << mov << QByteArray("isom") << QByteArray("mp4")
                             << QByteArray(".mp4");
        QTest::newRow("MP4 without a brand")
            << mov << QByteArray() << QByteArray("mp4") << QByteArray(".mp4");
        QTest::newRow("QuickTime")
            << mov << QByteArray("qt  ") << QByteArray("mov") << QByteArray(".mov");
        QTest::newRow("Matroska") << QByteArray("matroska,webm") << QByteArray()
                                  << QByteArray("matroska") << QByteArray(".mkv");
        // These carry no creation time or title: Matroska.
        for (const char* other : {"avi", "mpegts", "mpeg", "h264", "hevc", "m4v", "mjpeg"})
            QTest::newRow(other) << QByteArray(other) << QByteArray() << QByteArray("matroska")
                                 << QByteArray(".mkv");
    }
    void container()
    {
        QFETCH(QByteArray, demuxer);
        QFETCH(QByteArray, brand);
        QFETCH(QByteArray, muxer);
        QFETCH(QByteArray, extension);
        const clip::Container container = clip::containerFor(demuxer, brand);
        QCOMPARE(QByteArray(container.muxer), muxer);
        QCOMPARE(QByteArray(container.extension), extension);
    }

    // The clip's packets are the recording's, from the key frame at or before the in mark to the
    // first packet at or after the out mark, and ffmpeg's stream copy of the same marks gives the
    // same packets but the last: `-to` stops before the first packet at the out mark.
    void matchesRecordingAndFfmpeg_data()
    {
        QTest::addColumn<QString>("source"); // a member's name
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::addColumn<QByteArray>("extension");
        QTest::newRow("MP4, 20 s between key frames")
            << "plain.mp4" << 13.1 << 33.0 << QByteArray(".mp4");
        QTest::newRow("Matroska, 20 s between key frames")
            << "plain.mkv" << 13.1 << 33.0 << QByteArray(".mkv");
        QTest::newRow("MP4, marks off the pictures")
            << "plain.mp4" << 21.987 << 42.013 << QByteArray(".mp4");
        QTest::newRow("in on a key frame") << "plain.mkv" << 14.0 << 20.0 << QByteArray(".mkv");
        QTest::newRow("in and out at one place")
            << "plain.mkv" << 15.5 << 15.5 << QByteArray(".mkv");
        QTest::newRow("out past the end") << "plain.mp4" << 55.0 << 70.0 << QByteArray(".mp4");
        QTest::newRow("from the start") << "plain.mkv" << 0.0 << 1.0 << QByteArray(".mkv");
        QTest::newRow("MP4 with B-frames") << "bframes.mp4" << 6.3 << 9.5 << QByteArray(".mp4");
        QTest::newRow("Matroska with audio") << "audio.mkv" << 5.5 << 11.0 << QByteArray(".mkv");
    }
    void matchesRecordingAndFfmpeg()
    {
        QFETCH(QString, source);
        QFETCH(double, in);
        QFETCH(double, out);
        QFETCH(QByteArray, extension);
        Cut cut;
        prepare(cut, m_made.filePath(source), QStringLiteral("261213-093012AR.hgd"));
        const QStringList before = state(cut.recordings.path());

        const clip::Result result = clip::cut(cut.request(in, out));
        QCOMPARE(result.problem, Problem::None);
        QCOMPARE(state(cut.recordings.path()), before);
        QCOMPARE(entries(cut.destination.path()), QStringList{QFile::decodeName(result.name)});
        const QByteArray written = QFile::encodeName(cut.destination.filePath(result.name));
        QCOMPARE(result.path, QFile::decodeName(written));

        // What the clip must hold, read from the recording itself.
        const Expected expected = expectedClip(cut.recording, in, out);
        QVERIFY(!expected.hashes.isEmpty());
        const QList<Packet> clipped = videoPackets(written);
        QCOMPARE(hashes(clipped), expected.hashes);
        QCOMPARE(result.packets, qint64(expected.hashes.size()));
        QVERIFY(clipped.first().key);

        // Offsets, name, length, date and title.
        QCOMPARE(qRound(result.start * 1000), qRound(expected.start * 1000));
        QCOMPARE(qRound(result.end * 1000), qRound(expected.end * 1000));
        QCOMPARE(result.name,
                 clip::fileName(cut.recording, expected.start, expected.end, extension));
        QVERIFY(result.name.startsWith("261213-093012AR_"));
        // The container's length is the video's; audio may end within one of its packets after.
        const double span = expected.end - expected.start;
        const double duration = probe(written, QStringLiteral("format=duration")).toDouble();
        const double audioAfter = source == "audio.mkv" ? 0.03 : 0;
        QVERIFY2(duration > span - 0.0015 && duration < span + audioAfter + 0.0015,
                 qPrintable(QString::number(duration)));
        QCOMPARE(probe(written, QStringLiteral("format_tags=title")),
                 QStringLiteral("26/12/13 09:30:12 門鈴"));
        // MP4 keeps whole seconds of the date, Matroska nanoseconds.
        QDateTime created = QDateTime::fromString(clip::creationTime(cut.recording, expected.start),
                                                  Qt::ISODateWithMs);
        if (extension == ".mp4")
            created = created.addMSecs(-created.time().msec());
        QCOMPARE(QDateTime::fromString(probe(written, QStringLiteral("format_tags=creation_time")),
                                       Qt::ISODateWithMs),
                 created);

        // ffmpeg's own stream copy of the same marks (ffmpeg refuses an empty range).
        if (in == out)
            return;
        const QString ffmpegClip = cut.destination.filePath(QStringLiteral("ffmpeg") + extension);
        run(QStringLiteral("ffmpeg"),
            {"-nostdin", "-v", "error", "-ss", QString::number(in), "-to", QString::number(out),
             "-i", QFile::decodeName(cut.recording), "-c", "copy", ffmpegClip});
        QList<QByteArray> ours = frameMd5(written);
        if (expected.endsAtOut)
            ours.removeLast(); // the first packet at the out mark, which ffmpeg leaves out
        QCOMPARE(frameMd5(QFile::encodeName(ffmpegClip)), ours);

        if (source == "audio.mkv") {
            // The audio of the same stretch comes along: from the key frame to the video's end.
            const QList<QByteArray> audio =
                run(QStringLiteral("ffprobe"),
                    {"-v", "error", "-select_streams", "a:0", "-show_entries",
                     "packet=pts_time,duration_time", "-of", "csv=p=0", QFile::decodeName(written)})
                    .trimmed()
                    .split('\n');
            const double audioStart = audio.first().split(',').value(0).toDouble();
            const QList<QByteArray> lastAudio = audio.last().split(',');
            const double audioEnd = lastAudio.value(0).toDouble() + lastAudio.value(1).toDouble();
            QVERIFY2(audioStart >= 0 && audioStart < 0.03, audio.first().constData());
            QVERIFY2(audioEnd >= span && audioEnd < span + 0.03, audio.last().constData());
        }
    }

    // Recordings in containers that hold no date or title go into Matroska, with the same
    // pictures from the same key frame.
    void otherContainersBecomeMatroska_data()
    {
        QTest::addColumn<QString>("source"); // a playback test clip: 2 s, a key frame each second
        // H.264 and H.265 stored with start codes (AVI, MPEG-TS, raw) are framed with lengths in
        // Matroska: the muxer rewrites each packet's framing, the pictures stay the same.
        QTest::addColumn<bool>("sameBytes");
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::newRow("AVI") << "h264-2s.avi" << false << 1.3 << 1.48;
        QTest::newRow("MPEG-TS") << "h264-2s.ts" << false << 1.3 << 1.48;
        QTest::newRow("raw H.264") << "h264-2s.h264" << false << 1.3 << 1.48;
        QTest::newRow("H.265 in MPEG-TS") << "h265-2s.ts" << false << 1.3 << 1.48;
        QTest::newRow("raw H.265") << "h265-2s.hevc" << false << 1.3 << 1.48;
        QTest::newRow("MPEG-4 part 2 in AVI") << "mpeg4-2s.avi" << true << 1.3 << 1.48;
        QTest::newRow("raw MPEG-4 part 2") << "mpeg4-2s.m4v" << true << 1.3 << 1.48;
        QTest::newRow("MJPEG in AVI") << "mjpeg-2s.avi" << true << 1.3 << 1.48;
        QTest::newRow("raw MJPEG") << "mjpeg-2s.mjpeg" << true << 1.3 << 1.48;
        // MPEG-TS is reached by a search on times: a search for the start lands after the first
        // key frame (decoded before the first time shown), one for a mark past the last picture
        // finds no key frame after it.
        QTest::newRow("MPEG-TS from its first key frame") << "h264-2s.ts" << false << 0.5 << 1.5;
        QTest::newRow("MPEG-TS, marks past the end") << "h264-2s.ts" << false << 1.96 << 2.3;
        // AVI shows its key frame one picture late: the one at 1.04 s is after the in mark.
        QTest::newRow("AVI, key frame shown after the mark")
            << "h264-2s.avi" << false << 1.0 << 1.2;
    }
    void otherContainersBecomeMatroska()
    {
        QFETCH(QString, source);
        QFETCH(bool, sameBytes);
        QFETCH(double, in);
        QFETCH(double, out);
        Cut cut;
        prepare(cut, playbackClip(source), QStringLiteral("261213-093012AR.hgd"));
        const clip::Result result = clip::cut(cut.request(in, out));
        QCOMPARE(result.problem, Problem::None);
        QVERIFY2(result.name.endsWith(".mkv"), result.name.constData());
        const QByteArray written = QFile::encodeName(cut.destination.filePath(result.name));
        QCOMPARE(probe(written, QStringLiteral("format=format_name")),
                 QStringLiteral("matroska,webm"));
        // The same pictures and offsets by the same rule (from 1.3 s: the key frame at 1 s, or
        // for MJPEG the picture at 1.28 s, each one is a key frame).
        const Expected expected = expectedClip(cut.recording, in, out);
        const QList<Packet> clipped = videoPackets(written);
        QVERIFY(clipped.first().key);
        QCOMPARE(clipped.size(), expected.hashes.size());
        QCOMPARE(result.packets, qint64(expected.hashes.size()));
        QCOMPARE(qRound(result.start * 1000), qRound(expected.start * 1000));
        QCOMPARE(qRound(result.end * 1000), qRound(expected.end * 1000));
        if (sameBytes) {
            QCOMPARE(hashes(clipped), expected.hashes);
        } else {
            // Every picture of the clip, decoded, is one of the recording's, in its order,
            // beginning with the key frame's.
            const QList<QByteArray> pictures = decodedPictures(written);
            const QList<QByteArray> all = decodedPictures(cut.recording);
            QVERIFY(!pictures.isEmpty());
            qsizetype at = all.indexOf(pictures.first());
            QVERIFY(at >= 0);
            for (const QByteArray& picture : pictures) {
                at = all.indexOf(picture, at);
                QVERIFY(at >= 0);
            }
        }
        QCOMPARE(probe(written, QStringLiteral("format_tags=title")),
                 QStringLiteral("26/12/13 09:30:12 門鈴"));
        QVERIFY(!probe(written, QStringLiteral("format_tags=creation_time")).isEmpty());
    }

    // A file that names other files or addresses is no source of a clip: nothing it names is
    // opened, no address is contacted, nothing is written.
    void hostileFilesRefused_data() { hostilefiles::addRows(); }
    void hostileFilesRefused()
    {
        QFETCH(QByteArray, content);
        Cut cut;
        TempFolder elsewhere;
        copyInto(elsewhere, playbackClip(QStringLiteral("marker-2s.mp4")),
                 QStringLiteral("marker.mp4"));
        copyInto(elsewhere, playbackClip(QStringLiteral("marker-2s.ts")),
                 QStringLiteral("marker.ts"));
        copyInto(cut.recordings, playbackClip(QStringLiteral("marker-2s.mp4")),
                 QStringLiteral("beside.mp4"));
        copyInto(cut.recordings, playbackClip(QStringLiteral("marker-2s.ts")),
                 QStringLiteral("beside.ts"));
        Listener listener;
        content = hostilefiles::fill(content, elsewhere.path(), listener.port());
        cut.recording = QFile::encodeName(
            cut.recordings.createFile(QStringLiteral("261212-011500AR.hgd"), content));

        hostilefiles::OpenWatch watch({elsewhere.path(),
                                       cut.recordings.filePath(QStringLiteral("beside.mp4")),
                                       cut.recordings.filePath(QStringLiteral("beside.ts"))});
        const int sockets = hostilefiles::socketCount();
        const clip::Result result = clip::cut(cut.request(0, 1));
        QCOMPARE(result.problem, Problem::NotARecording);
        QCOMPARE(watch.count(), 0);
        QVERIFY(!listener.reached(100));
        QCOMPARE(hostilefiles::socketCount(), sockets);
        QVERIFY(entries(cut.destination.path()).isEmpty());
        QVERIFY(clip::message(result).startsWith(QStringLiteral("無法匯出片段：")));
    }

    // A picture far over the limit (16000x16000) is refused before it is decoded.
    void pictureTooLargeRefused()
    {
        Cut cut;
        prepare(cut, playbackClip(QStringLiteral("picture-16000x16000.mkv")),
                QStringLiteral("261212-011500AR.hgd"));
        const clip::Result result = clip::cut(cut.request(0, 1));
        QCOMPARE(result.problem, Problem::PictureTooLarge);
        QVERIFY(entries(cut.destination.path()).isEmpty());
    }

    // Refused before anything is written: the marks, the recording, the destination.
    void refused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Problem>("problem");
        QTest::addColumn<int>("recordingProblem");
        QTest::newRow("out before in") << "out before in" << Problem::OutBeforeIn << 0;
        QTest::newRow("missing recording")
            << "missing" << Problem::Recording << int(RecordingProblem::Missing);
        QTest::newRow("FIFO, never waited for")
            << "fifo" << Problem::Recording << int(RecordingProblem::NotAFile);
        QTest::newRow("empty recording")
            << "empty" << Problem::Recording << int(RecordingProblem::Empty);
        QTest::newRow("not a video") << "text" << Problem::NotARecording << 0;
        QTest::newRow("into the recording folder") << "same folder" << Problem::SameFolder << 0;
        QTest::newRow("into the recording folder by another path")
            << "same folder by link" << Problem::SameFolder << 0;
        QTest::newRow("destination missing") << "no destination" << Problem::Destination << 0;
    }
    void refused()
    {
        QFETCH(QString, kind);
        QFETCH(Problem, problem);
        QFETCH(int, recordingProblem);
        Cut cut;
        prepare(cut, m_plainMkv, QStringLiteral("261213-093012AR.hgd"));
        clip::Request request = cut.request(10, 20);
        if (kind == "out before in")
            request.out = 9.96;
        else if (kind == "missing")
            request.recording = QFile::encodeName(cut.recordings.filePath("gone.hgd"));
        else if (kind == "fifo")
            request.recording = QFile::encodeName(cut.recordings.createFifo("fifo.hgd"));
        else if (kind == "empty")
            request.recording = QFile::encodeName(cut.recordings.createFile("empty.hgd"));
        else if (kind == "text")
            request.recording =
                QFile::encodeName(cut.recordings.createFile("text.hgd", QByteArray(100000, 'x')));
        else if (kind == "same folder")
            request.destination = QFile::encodeName(cut.recordings.path());
        else if (kind == "same folder by link")
            request.destination = QFile::encodeName(
                cut.destination.createSymlink(cut.recordings.path(), QStringLiteral("link")));
        else if (kind == "no destination")
            request.destination += "/gone";
        const QStringList before = state(cut.recordings.path());
        const QStringList destinationBefore = entries(cut.destination.path());
        const clip::Result result = clip::cut(request);
        QCOMPARE(result.problem, problem);
        QCOMPARE(int(result.recordingProblem), recordingProblem);
        QCOMPARE(state(cut.recordings.path()), before);
        QCOMPARE(entries(cut.destination.path()), destinationBefore);
        QVERIFY(clip::message(result).startsWith(QStringLiteral("無法匯出片段：")));
        if (kind == "no destination")
            QCOMPARE(result.error, ENOENT);
    }

    // Cancelled while it is being written: nothing is left, under no name.
    void cancelLeavesNothing_data()
    {
        QTest::addColumn<bool>("unnamed");
        QTest::newRow("unnamed file") << true;
        QTest::newRow("hidden name") << false;
    }
    void cancelLeavesNothing()
    {
        QFETCH(bool, unnamed);
        Cut cut;
        prepare(cut, m_plainMp4, QStringLiteral("261213-093012AR.hgd"));
        clip::Request request = cut.request(10, 40);
        request.unnamedFiles = unnamed;
        std::atomic<bool> cancel = false;
        int calls = 0;
        QStringList during;
        const clip::Result result = clip::cut(request, &cancel, [&](double share) {
            if (++calls == 50) {
                during = entries(cut.destination.path());
                cancel = true;
            }
            QVERIFY(share >= 0 && share <= 1);
        });
        QCOMPARE(result.problem, Problem::Cancelled);
        QCOMPARE(calls, 50);
        // While it was written it had no name, or a hidden one.
        QCOMPARE(during.size(), unnamed ? 0 : 1);
        if (!unnamed)
            QVERIFY(during.first().startsWith(QLatin1String(".replay-partial-clip-")));
        QVERIFY(entries(cut.destination.path()).isEmpty());
        QCOMPARE(clip::message(result), QStringLiteral("已取消匯出片段。"));
    }

    // A file that has the clip's name stays as it is, and no clip is left beside it.
    void existingNameKept_data()
    {
        QTest::addColumn<bool>("unnamed");
        QTest::newRow("unnamed file") << true;
        QTest::newRow("hidden name") << false;
    }
    void existingNameKept()
    {
        QFETCH(bool, unnamed);
        Cut cut;
        prepare(cut, m_plainMkv, QStringLiteral("261213-093012AR.hgd"));
        clip::Request request = cut.request(3, 7);
        request.unnamedFiles = unnamed;
        const QString taken = cut.destination.createFile(
            QStringLiteral("261213-093012AR_0002.000-0007.040.mkv"), "someone else's");
        const clip::Result result = clip::cut(request);
        QCOMPARE(result.problem, Problem::Exists);
        QCOMPARE(result.name, QByteArray("261213-093012AR_0002.000-0007.040.mkv"));
        QCOMPARE(entries(cut.destination.path()),
                 QStringList{QStringLiteral("261213-093012AR_0002.000-0007.040.mkv")});
        QFile file(taken);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("someone else's"));
    }

    // A destination that cannot take the clip, as an operator meets it: not writable for the
    // user, or full. Nothing is left there.
    void destinationFails_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not writable") << "not writable";
        QTest::newRow("full") << "full";
    }
    void destinationFails()
    {
        QFETCH(QString, kind);
        Cut cut;
        prepare(cut, m_plainMp4, QStringLiteral("261213-093012AR.hgd"));
        cut.recordings.openToOthers();
        ::chmod(cut.recording.constData(), 0644);
        QByteArray target = QFile::encodeName(cut.destination.path());
        int code = 0;
        if (kind == "not writable") {
            // Reachable and readable for everyone, writable for its owner only (not "nobody").
            ::chmod(target.constData(), 0755);
            code = runAsNobody([&] {
                clip::Request request = cut.request(10, 30);
                const clip::Result result = clip::cut(request);
                return result.problem == Problem::Destination && result.error == EACCES ? 0 : 1;
            });
            if (code == kCannotBecomeNobody)
                QSKIP("needs root, to run the child as the user nobody");
        } else {
            // 1 MiB of tmpfs in a mount namespace of a child; the clip needs about 4.5 MiB.
            target += "/small";
            QVERIFY(QDir().mkdir(QFile::decodeName(target)));
            code = runInChild([&] {
                if (::unshare(CLONE_NEWNS) != 0 ||
                    ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                    ::mount("tmpfs", target.constData(), "tmpfs", 0, "size=1m") != 0)
                    return 77;
                clip::Request request = cut.request(10, 30);
                request.destination = target;
                const clip::Result result = clip::cut(request);
                if (result.problem != Problem::Destination || result.error != ENOSPC)
                    return 1;
                return entries(QFile::decodeName(target)).isEmpty() ? 0 : 2;
            });
            if (code == 77)
                QSKIP("needs a mount namespace (root) for a small tmpfs");
        }
        QCOMPARE(code, 0);
        QCOMPARE(entries(QFile::decodeName(target)), QStringList());
    }
};

QTEST_APPLESS_MAIN(TestClip)
#include "test_clip.moc"
