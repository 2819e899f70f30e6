// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/fsutil.h"
#include "core/playback/snapshot.h"

#include "support/tempfolder.h"
#include "support/unprivileged.h"

#include <QFile>
#include <QTest>

#include <cerrno>
#include <cmath>

#include <algorithm>
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

class TestSnapshot : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void names_data();
    void names();
    void textFields();
    void savesNewFilesOnly();
    void savesLongNames();
    void keepsRawNameBytes();
    void failsWithoutPartialFile_data();
    void failsWithoutPartialFile();
};

void TestSnapshot::names_data()
{
    QTest::addColumn<QByteArray>("recording");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("copy");
    QTest::addColumn<QByteArray>("name");

    // The name is the recording's base name without its last extension, then an underscore, then
    // minutes and seconds to the millisecond with a dash between them. Copies above 1 add -N, and
    // .png ends it.
    QTest::newRow("recording") << QByteArray("/rec/261212-093012AR.hgd") << 3.52 << 1
                               << QByteArray("261212-093012AR_00-03.520.png");
    QTest::newRow("second copy") << QByteArray("/rec/261212-093012AR.hgd") << 3.52 << 2
                                 << QByteArray("261212-093012AR_00-03.520-2.png");
    // Minutes are not wrapped into hours: 4500 s is 75 minutes.
    QTest::newRow("minutes past the hour")
        << QByteArray("a.hgd") << 4500.0004 << 1 << QByteArray("a_75-00.000.png");
    // Rounding to the millisecond carries over: 59.9996 becomes 60.000 s and so 01-00.000.
    QTest::newRow("rounded to the millisecond")
        << QByteArray("a.hgd") << 59.9996 << 1 << QByteArray("a_01-00.000.png");
    QTest::newRow("no extension") << QByteArray("/rec/clip") << 1.0 << 1
                                  << QByteArray("clip_00-01.000.png");
    // A name that starts with a dot keeps it, so .hgd is not taken as an empty name with an
    // extension.
    QTest::newRow("hidden name keeps its dot")
        << QByteArray("/rec/.hgd") << 0.0 << 1 << QByteArray(".hgd_00-00.000.png");
    QTest::newRow("dots in the folder only")
        << QByteArray("/r.e.c/name") << 0.04 << 1 << QByteArray("name_00-00.040.png");
    // Negative and unknown times give the zero position.
    QTest::newRow("negative time")
        << QByteArray("a.hgd") << -2.0 << 1 << QByteArray("a_00-00.000.png");
    QTest::newRow("unknown time") << QByteArray("a.hgd") << std::nan("") << 1
                                  << QByteArray("a_00-00.000.png");
    QTest::newRow("bytes that are not UTF-8 kept")
        << QByteArray("/rec/\xb0\xea.hgd") << 1.5 << 3 << QByteArray("\xb0\xea_00-01.500-3.png");
    // A name too long for a folder entry (255 bytes) is cut before the position, whole
    // characters only. "_00-01.000.png" is 14 bytes: 241 are left for the name.
    QTest::newRow("long ASCII name cut") << "/rec/" + QByteArray(250, 'a') + ".hgd" << 1.0 << 1
                                         << QByteArray(241, 'a') + "_00-01.000.png";
    // The -12 makes the suffix 17 bytes long, so 255 − 17 = 238 bytes are left for the name.
    QTest::newRow("long name, copy number kept")
        << "/rec/" + QByteArray(250, 'a') + ".hgd" << 1.0 << 12
        << QByteArray(238, 'a') + "_00-01.000-12.png";
    // 241 + 14 = 255, the limit itself, so nothing is cut.
    QTest::newRow("exactly 255 bytes kept") << "/rec/" + QByteArray(241, 'a') + ".hgd" << 1.0 << 1
                                            << QByteArray(241, 'a') + "_00-01.000.png";
    // "錄" is 3 bytes: 80 of them are 240 bytes, the 81st would end at 243.
    QTest::newRow("CJK cut between characters")
        << "/rec/" + QString(90, QChar(0x9304)).toUtf8() + ".hgd" << 1.0 << 1
        << QString(80, QChar(0x9304)).toUtf8() + "_00-01.000.png";
    // 1 + 80 × 3 = 241 bytes, which fits exactly.
    QTest::newRow("CJK after one ASCII byte")
        << "/rec/a" + QString(90, QChar(0x9304)).toUtf8() << 1.0 << 1
        << "a" + QString(80, QChar(0x9304)).toUtf8() + "_00-01.000.png";
    QTest::newRow("invalid bytes count one each") << "/rec/" + QByteArray(250, '\xb0') << 1.0 << 1
                                                  << QByteArray(241, '\xb0') + "_00-01.000.png";
    // 239 invalid bytes leave room for 2 more, too few for a 3-byte character, so the name ends
    // after the invalid bytes.
    QTest::newRow("a valid character after invalid bytes is not split")
        << "/rec/" + QByteArray(239, '\xb0') + QString(5, QChar(0x9304)).toUtf8() << 1.0 << 1
        << QByteArray(239, '\xb0') + "_00-01.000.png";
}

void TestSnapshot::names()
{
    QFETCH(QByteArray, recording);
    QFETCH(double, seconds);
    QFETCH(int, copy);
    QFETCH(QByteArray, name);
    QCOMPARE(snapshot::fileName(recording, seconds, copy), name);
}

void TestSnapshot::textFields()
{
    // There are three pairs of label and text. They hold the source path, the position with a
    // colon where the file name has a dash, and the date and time read from the name.
    const auto fields = snapshot::textFields("/rec/261212-093012AR.hgd", 3.52);
    QCOMPARE(fields.size(), 3u);
    QCOMPARE(fields[0].first, QStringLiteral("Source"));
    QCOMPARE(fields[0].second, QStringLiteral("/rec/261212-093012AR.hgd"));
    QCOMPARE(fields[1].second, QStringLiteral("00:03.520"));
    QCOMPARE(fields[2].second, QStringLiteral("26/12/12 09:30:12"));
    // A short name still gives the fields it has.
    const auto shortName = snapshot::textFields("/rec/\xff.hgd", 0);
    QCOMPARE(shortName[0].second, QStringLiteral("/rec/\uFFFD.hgd"));
}

void TestSnapshot::savesNewFilesOnly()
{
    TempFolder folder;
    const QByteArray recording = "/rec/261212-093012AR.hgd";
    // Someone's own file of the second name is there already: it is left alone.
    folder.createFile("261212-093012AR_00-03.520-2.png", "theirs");

    // Result holds error 0 on success and dereferences to the saved file's path.
    const fsutil::Result<QString> first = snapshot::save(folder.path(), recording, 3.52, "one");
    QCOMPARE(first.error(), 0);
    QCOMPARE(*first, folder.filePath("261212-093012AR_00-03.520.png"));
    // The first save takes copy 1 and the existing file holds copy 2, so the second save skips to
    // copy 3 instead of overwriting.
    const fsutil::Result<QString> again = snapshot::save(folder.path(), recording, 3.52, "two");
    QCOMPARE(again.error(), 0);
    QCOMPARE(*again, folder.filePath("261212-093012AR_00-03.520-3.png"));

    // A file that cannot be opened reads as (missing), which no expected content equals.
    const auto content = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    };
    QCOMPARE(content(*first), QByteArray("one"));
    QCOMPARE(content(*again), QByteArray("two"));
    QCOMPARE(content(folder.filePath("261212-093012AR_00-03.520-2.png")), QByteArray("theirs"));
    // Nothing else: no temporary file left behind.
    QCOMPARE(entriesBelow(folder.path()),
             (QSet<QString>{"261212-093012AR_00-03.520.png", "261212-093012AR_00-03.520-2.png",
                            "261212-093012AR_00-03.520-3.png"}));
}

// A recording whose name is near the longest a folder entry may have is saved under a shortened
// name, and the picture names the recording in full.
void TestSnapshot::savesLongNames()
{
    TempFolder folder;
    // 82 characters of 3 bytes plus .hgd make 250 bytes. 81 characters would end at 243, past the
    // 241 allowed, so the picture keeps 80.
    const QByteArray longName = QString(82, QChar(0x9304)).toUtf8() + ".hgd"; // 250 bytes
    const QByteArray recording = "/rec/" + longName;
    const fsutil::Result<QString> saved = snapshot::save(folder.path(), recording, 2.0, "png");
    QVERIFY2(saved, qPrintable(fsutil::errorText(saved.error())));
    QCOMPARE(fsutil::nativePath(*saved), QFile::encodeName(folder.path()) + '/' +
                                             QString(80, QChar(0x9304)).toUtf8() +
                                             "_00-02.000.png");
    // The text field carries the recording's full path, not the shortened name.
    QCOMPARE(snapshot::textFields(recording, 2.0).at(0),
             std::pair(QStringLiteral("Source"), QString::fromUtf8(recording)));
}

void TestSnapshot::keepsRawNameBytes()
{
    TempFolder folder;
    // The folder and recording names hold bytes that are not valid UTF-8, and the saved path must
    // keep them exactly.
    const QByteArray rawFolder = folder.createRawFolder("\xa4\xe5");
    // The comparison below requires pathFromNative and nativePath to turn the raw folder path back
    // into the same bytes.
    const fsutil::Result<QString> saved =
        snapshot::save(fsutil::pathFromNative(rawFolder), "/rec/\xb0\xea.hgd", 1, "x");
    QCOMPARE(saved.error(), 0);
    const QByteArray expected = rawFolder + "/\xb0\xea_00-01.000.png";
    QCOMPARE(fsutil::nativePath(*saved), expected);
    struct stat info;
    // stat on the expected raw bytes shows that the file exists under exactly that name.
    QCOMPARE(::stat(expected.constData(), &info), 0);
}

namespace {

// snapshot::save() of 100,000 bytes in a child process that is the user "nobody" (root writes
// anyway), with files limited to `sizeLimit` bytes when it is not 0. Returns the error the child
// saw (0: saved), kCannotBecomeNobody, or -1 when the child did not run as it should.
int saveInChild(const QString& folder, rlim_t sizeLimit)
{
    // 254 is kept for the child's own trouble: a limit it could not set, or a success with an
    // empty path.
    const int code = runAsNobody([&] {
        if (sizeLimit != 0) {
            // A write cut off partway, as on a full disk: the write fails instead of a signal.
            ::signal(SIGXFSZ, SIG_IGN);
            // The soft and hard limits are both set, so the child cannot raise its own.
            const rlimit limit{sizeLimit, sizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 254;
        }
        const fsutil::Result<QString> saved =
            snapshot::save(folder, "/rec/a.hgd", 1, QByteArray(100000, 'x'));
        // Errors are capped at 253, so they stay clear of 254 and fit in an exit code.
        return saved ? (saved->isEmpty() ? 254 : 0) : std::min(saved.error(), 253);
    });
    // kCannotBecomeNobody and the errors pass through unchanged.
    return code == 254 ? -1 : code;
}

} // namespace

void TestSnapshot::failsWithoutPartialFile_data()
{
    QTest::addColumn<int>("mode"); // of the folder
    QTest::addColumn<bool>("missing");
    QTest::addColumn<int>("sizeLimit");
    QTest::addColumn<int>("error");

    // 0555 lets the folder be searched but not written. 0666 lets it be read and written but not
    // searched. Both give EACCES.
    QTest::newRow("folder without write permission") << 0555 << false << 0 << EACCES;
    QTest::newRow("folder without search permission") << 0666 << false << 0 << EACCES;
    QTest::newRow("folder missing") << 0777 << true << 0 << ENOENT;
    // A 4096-byte file limit stops the 100,000-byte write partway, which the child sees as EFBIG.
    QTest::newRow("write cut off partway") << 0777 << false << 4096 << EFBIG;
}

void TestSnapshot::failsWithoutPartialFile()
{
    QFETCH(int, mode);
    QFETCH(bool, missing);
    QFETCH(int, sizeLimit);
    QFETCH(int, error);

    TempFolder folder;
    // Others need to reach the temporary folder, since the save runs as nobody.
    folder.openToOthers();
    const QString target = folder.createFolder("pictures");
    QCOMPARE(::chmod(fsutil::nativePath(target).constData(), mode_t(mode)), 0);
    // A missing row points at gone, which is never created, while target keeps its mode.
    const QString path = missing ? folder.filePath("gone") : target;

    const int saved = saveInChild(path, rlim_t(sizeLimit));
    // Becoming nobody needs root; without root, the row is skipped.
    if (saved == kCannotBecomeNobody)
        QSKIP("needs root, to run the child as the user nobody");
    QCOMPARE(saved, error);
    // Write and search permission come back, so the folder can be listed and written to below.
    QCOMPARE(::chmod(fsutil::nativePath(target).constData(), 0777), 0);
    // The expected set holds only pictures itself: the failed save left no partial or temporary
    // file in it.
    QCOMPARE(entriesBelow(folder.path()), QSet<QString>{"pictures"});
    // Where it can be written, the same call saves.
    QCOMPARE(saveInChild(target, 0), 0);
    QCOMPARE(entriesBelow(target), QSet<QString>{"a_00-01.000.png"});
}

QTEST_APPLESS_MAIN(TestSnapshot)
#include "test_snapshot.moc"
