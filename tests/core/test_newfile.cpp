// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/newfile.h"
#include "support/tempfolder.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

// A file the program writes for the user appears only complete, under a name that was free, and
// leaves nothing behind otherwise: both ways of making it (unnamed, and under a hidden name where
// the file system has no unnamed files), on real files.
class TestNewFile : public QObject
{
    Q_OBJECT

    // Every entry of the folder, hidden ones included.
    static QStringList entries(const TempFolder& folder)
    {
        return QDir(folder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }

private Q_SLOTS:
    void publish_data()
    {
        QTest::addColumn<bool>("unnamed");
        QTest::addColumn<bool>("nameTaken");
        QTest::addColumn<bool>("publishes");
        QTest::newRow("unnamed, name free") << true << false << true;
        QTest::newRow("unnamed, name taken") << true << true << false;
        QTest::newRow("hidden name, name free") << false << false << true;
        QTest::newRow("hidden name, name taken") << false << true << false;
        QTest::newRow("unnamed, never published") << true << false << false;
        QTest::newRow("hidden name, never published") << false << false << false;
    }
    void publish()
    {
        QFETCH(bool, unnamed);
        QFETCH(bool, nameTaken);
        QFETCH(bool, publishes);
        TempFolder folder;
        if (nameTaken)
            folder.createFile(QStringLiteral("shot.png"), "kept");
        const int dir = ::open(QFile::encodeName(folder.path()).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(dir >= 0);
        {
            fsutil::NewFile file;
            QCOMPARE(file.create(dir, "test-", 0644, unnamed).error(), 0);
            QCOMPARE(file.isUnnamed(), unnamed);
            // Nothing under the final name while it is written; a hidden name at most.
            QCOMPARE(fsutil::writeAll(file.fd(), "complete", 8).error(), 0);
            QVERIFY(!entries(folder).contains(QStringLiteral("shot.png")) || nameTaken);
            if (publishes || nameTaken) {
                const int result = file.publish("shot.png").error();
                QCOMPARE(result, nameTaken ? EEXIST : 0);
            }
        }
        ::close(dir);
        const bool shown = publishes && !nameTaken;
        QCOMPARE(entries(folder),
                 shown || nameTaken ? QStringList{QStringLiteral("shot.png")} : QStringList{});
        if (shown || nameTaken) {
            QFile result(folder.filePath(QStringLiteral("shot.png")));
            QVERIFY(result.open(QIODevice::ReadOnly));
            QCOMPARE(result.readAll(), QByteArray(nameTaken ? "kept" : "complete"));
        }
    }

    // The object can be moved (the exporter keeps pending copies in a vector); the moved-from one
    // neither removes nor names anything.
    void move()
    {
        TempFolder folder;
        const int dir = ::open(QFile::encodeName(folder.path()).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(dir >= 0);
        {
            fsutil::NewFile first;
            QCOMPARE(first.create(dir, "test-", 0644, false).error(), 0);
            fsutil::NewFile second(std::move(first));
            QVERIFY(!first);
            QCOMPARE(first.publish("a").error(), EBADF);
            QCOMPARE(second.publish("b").error(), 0);
            QCOMPARE(second.publish("c").error(), EBADF); // one name only
        }
        ::close(dir);
        QCOMPARE(entries(folder), QStringList{QStringLiteral("b")});
    }

    // Where nothing can be made, the errno comes back and the object holds nothing (folders
    // without write permission are tried by the exporter's and the snapshot's tests, as an
    // ordinary user).
    void notAFolder()
    {
        const int notAFolder = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        QVERIFY(notAFolder >= 0);
        fsutil::NewFile file;
        QCOMPARE(file.create(notAFolder, "test-", 0644, false).error(), ENOTDIR);
        QVERIFY(!file);
        QCOMPARE(file.publish("a").error(), EBADF);
        ::close(notAFolder);
    }
};

QTEST_APPLESS_MAIN(TestNewFile)
#include "test_newfile.moc"
