// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/playback/recordingcheck.h"

#include "support/tempfolder.h"
#include "support/unprivileged.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Registering the enum as a metatype lets it serve as a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(RecordingProblem)

// The check of a recording before it is handed to the player: what each kind of path is refused
// for, looked at with an ordinary user's rights.
class TestRecordingCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void checkRecording_data();
    void checkRecording();
};

void TestRecordingCheck::checkRecording_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<RecordingProblem>("expected");

    QTest::newRow("video file") << "file" << RecordingProblem::None;
    QTest::newRow("link to a video file") << "link-to-file" << RecordingProblem::None;
    // A link passes when it leads to a regular file in the same folder. One leading into the
    // subfolder out/, or to a system file, is reported as NotAFile.
    QTest::newRow("link to a file outside") << "link-outside" << RecordingProblem::NotAFile;
    QTest::newRow("link to /etc/passwd") << "link-passwd" << RecordingProblem::NotAFile;
    QTest::newRow("empty file") << "empty" << RecordingProblem::Empty;
    QTest::newRow("missing") << "missing" << RecordingProblem::Missing;
    // A path that runs through a regular file counts as missing, and so does a link whose target
    // is gone.
    QTest::newRow("below a file") << "below-file" << RecordingProblem::Missing;
    QTest::newRow("dangling link") << "dangling" << RecordingProblem::Missing;
    QTest::newRow("folder") << "folder" << RecordingProblem::NotAFile;
    QTest::newRow("FIFO") << "fifo" << RecordingProblem::NotAFile;
    QTest::newRow("link to a FIFO") << "link-to-fifo" << RecordingProblem::NotAFile;
    // /dev/null is a character device, and it is refused like a folder or a FIFO.
    QTest::newRow("device") << "device" << RecordingProblem::NotAFile;
    QTest::newRow("no read permission") << "unreadable" << RecordingProblem::NoPermission;
    // No branch below matches empty-path, so the path stays an empty byte array.
    QTest::newRow("empty path") << "empty-path" << RecordingProblem::Missing;
}

void TestRecordingCheck::checkRecording()
{
    QFETCH(QString, kind);
    QFETCH(RecordingProblem, expected);

    TempFolder folder;
    // The file has content, because an empty file is reported on its own as Empty.
    const QString file = folder.createFile(QStringLiteral("260315-093012AR.hgd"), "not empty");
    QByteArray path;
    if (kind == QLatin1String("file")) {
        path = QFile::encodeName(file);
    } else if (kind == QLatin1String("link-to-file")) {
        path = QFile::encodeName(folder.createSymlink(file, QStringLiteral("l.hgd")));
    } else if (kind == QLatin1String("link-outside")) {
        // The target is a regular file one level down, in the subfolder out that this call
        // creates.
        const QString outside = folder.createFile(QStringLiteral("out/x.hgd"), "another video");
        path = QFile::encodeName(folder.createSymlink(outside, QStringLiteral("lo.hgd")));
    } else if (kind == QLatin1String("link-passwd")) {
        path = QFile::encodeName(folder.createSymlink("/etc/passwd", QStringLiteral("pw.hgd")));
    } else if (kind == QLatin1String("empty")) {
        path = QFile::encodeName(folder.createFile(QStringLiteral("e.hgd")));
    } else if (kind == QLatin1String("missing")) {
        path = QFile::encodeName(folder.filePath(QStringLiteral("gone.hgd")));
    } else if (kind == QLatin1String("below-file")) {
        path = QFile::encodeName(file + QStringLiteral("/x.hgd"));
    } else if (kind == QLatin1String("dangling")) {
        path = QFile::encodeName(
            folder.createSymlink(folder.filePath(QStringLiteral("gone")), QStringLiteral("d.hgd")));
    } else if (kind == QLatin1String("folder")) {
        path = QFile::encodeName(folder.createFolder(QStringLiteral("f.hgd")));
    } else if (kind == QLatin1String("fifo")) {
        path = QFile::encodeName(folder.createFifo(QStringLiteral("p.hgd")));
    } else if (kind == QLatin1String("link-to-fifo")) {
        const QString fifo = folder.createFifo(QStringLiteral("p2"));
        path = QFile::encodeName(folder.createSymlink(fifo, QStringLiteral("lp.hgd")));
    } else if (kind == QLatin1String("device")) {
        path = "/dev/null";
    } else if (kind == QLatin1String("unreadable")) {
        path = QFile::encodeName(file);
        // Mode 0 takes every permission from the file while the folder stays searchable, so the
        // file is found but cannot be read.
        QCOMPARE(::chmod(path.constData(), 0), 0);
    }

    // Checked with an ordinary user's rights, also as root.
    QCOMPARE(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    // The folder was just made 0755 so that this user can reach every entry, and the rows then
    // differ only by the entry itself. The object is held until the test ends so the check runs
    // with its rights.
    const Unprivileged unprivileged;
    QCOMPARE(recordingcheck::checkRecording(path), expected);
}

QTEST_GUILESS_MAIN(TestRecordingCheck)
#include "test_recordingcheck.moc"
