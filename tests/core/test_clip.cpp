#include "core/export/clip.h"

#include <QTest>

// The rules of a clip's name, date, title and container.

class TestClip : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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

};

QTEST_APPLESS_MAIN(TestClip)
#include "test_clip.moc"
