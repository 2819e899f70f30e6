// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/fsutil.h"

#include "support/tempfolder.h"
#include "support/unprivileged.h"

#include <QFile>
#include <QTest>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// What `fd` reads from its start, up to 64 bytes.
QByteArray readFrom(int fd)
{
    char buffer[64];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    return n < 0 ? QByteArray("<error>") : QByteArray(buffer, n);
}

QString outcome(const fsutil::OpenedFile& file)
{
    if (file.fd)
        return QStringLiteral("open");
    if (file.notAFile)
        return QStringLiteral("not a file");
    switch (file.error) {
    case ENOENT:
        return QStringLiteral("ENOENT");
    case EACCES:
        return QStringLiteral("EACCES");
    case ENOTDIR:
        return QStringLiteral("ENOTDIR");
    default:
        return QString::number(file.error);
    }
}

} // namespace

// A descriptor is owned from the open to the close: files opened inside a folder held open,
// folders opened to work in, and files let go of while a player still holds their number.
class TestDescriptors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An entry of a folder held open: only a regular file, never through a link, never a path
    // of more than one name. Rows marked "unprivileged" run with an ordinary user's rights.
    void openInFolder_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("unprivileged");
        QTest::addColumn<QString>("expected");
        QTest::newRow("file") << QByteArray("a.hgd") << false << "open";
        QTest::newRow("hidden file") << QByteArray(".a.hgd") << false << "open";
        QTest::newRow("link to a file") << QByteArray("link.hgd") << false << "not a file";
        QTest::newRow("dangling link") << QByteArray("dead.hgd") << false << "not a file";
        QTest::newRow("folder") << QByteArray("dir.hgd") << false << "not a file";
        QTest::newRow("FIFO, never opened") << QByteArray("pipe.hgd") << false << "not a file";
        QTest::newRow("missing") << QByteArray("none.hgd") << false << "ENOENT";
        QTest::newRow("no permission") << QByteArray("locked.hgd") << true << "EACCES";
        QTest::newRow("a path, not a name") << QByteArray("dir.hgd/b.hgd") << false << "ENOENT";
        QTest::newRow("a step up") << QByteArray("../a.hgd") << false << "ENOENT";
        QTest::newRow("a NUL inside") << QByteArray("a.hgd\0x", 7) << false << "ENOENT";
        QTest::newRow("empty") << QByteArray() << false << "ENOENT";
    }
    void openInFolder()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, unprivileged);
        QFETCH(QString, expected);
        TempFolder folder;
        folder.createFile("a.hgd", "video");
        folder.createFile(".a.hgd", "video");
        folder.createFile("locked.hgd", "video");
        folder.createFile("dir.hgd/b.hgd", "video");
        folder.createFifo("pipe.hgd");
        folder.createSymlink(folder.filePath("a.hgd"), "link.hgd");
        folder.createSymlink(folder.filePath("gone"), "dead.hgd");
        QCOMPARE(::chmod(native(folder.filePath("locked.hgd")).constData(), 0), 0);
        folder.openToOthers();
        const fsutil::Result<fsutil::Descriptor> dir =
            fsutil::openFolderDescriptor(native(folder.path()));
        QVERIFY(dir);

        std::optional<Unprivileged> guard;
        if (unprivileged)
            guard.emplace();
        const fsutil::OpenedFile file = fsutil::openRegularFile(*dir, name);
        guard.reset();
        QCOMPARE(outcome(file), expected);
        if (!file.fd)
            return;
        QCOMPARE(file.size, qint64(5));
        QVERIFY(::fcntl(file.fd.get(), F_GETFD) & FD_CLOEXEC);
        QCOMPARE(::fcntl(file.fd.get(), F_GETFL) & O_ACCMODE, O_RDONLY);
    }

    // What is read is in the folder opened, whatever its path names by then.
    void openInFolderReplacedMeanwhile()
    {
        TempFolder base;
        base.createFile("usb/a.hgd", "first");
        const fsutil::Result<fsutil::Descriptor> dir =
            fsutil::openFolderDescriptor(native(base.filePath("usb")));
        QVERIFY(dir);
        QCOMPARE(::rename(native(base.filePath("usb")).constData(),
                          native(base.filePath("usb-old")).constData()),
                 0);
        base.createFile("usb/a.hgd", "another");
        const fsutil::OpenedFile file = fsutil::openRegularFile(*dir, "a.hgd");
        QVERIFY(file.fd);
        QCOMPARE(readFrom(file.fd.get()), QByteArray("first"));
    }

    // A folder to work in: opened without blocking (a FIFO fails at once), closed on exec.
    void openFolder_data()
    {
        QTest::addColumn<QString>("relative"); // "" for an empty path
        QTest::addColumn<bool>("unprivileged");
        QTest::addColumn<int>("error");
        QTest::newRow("folder") << "dir" << false << 0;
        QTest::newRow("link to a folder") << "linkdir" << false << 0;
        QTest::newRow("file") << "file" << false << ENOTDIR;
        QTest::newRow("FIFO, never waited for") << "pipe" << false << ENOTDIR;
        QTest::newRow("missing") << "gone" << false << ENOENT;
        QTest::newRow("no permission") << "locked" << true << EACCES;
        QTest::newRow("a NUL inside") << QStringLiteral("dir") + QChar(0) << false << ENOENT;
        QTest::newRow("empty path") << "" << false << ENOENT;
    }
    void openFolder()
    {
        QFETCH(QString, relative);
        QFETCH(bool, unprivileged);
        QFETCH(int, error);
        TempFolder folder;
        folder.createFolder("dir");
        folder.createFolder("locked");
        folder.createFile("file", "x");
        folder.createFifo("pipe");
        folder.createSymlink(folder.filePath("dir"), "linkdir");
        QCOMPARE(::chmod(native(folder.filePath("locked")).constData(), 0), 0);
        folder.openToOthers();
        const QByteArray path =
            relative.isEmpty() ? QByteArray() : fsutil::nativePath(folder.filePath(relative));
        std::optional<Unprivileged> guard;
        if (unprivileged)
            guard.emplace();
        const fsutil::Result<fsutil::Descriptor> dir = fsutil::openFolderDescriptor(path);
        guard.reset();
        QCOMPARE(dir.error(), error);
        if (!dir)
            return;
        QVERIFY(::fcntl(dir->get(), F_GETFD) & FD_CLOEXEC);
        struct stat opened, named;
        QCOMPARE(::fstat(dir->get(), &opened), 0);
        QCOMPARE(::stat(native(folder.filePath("dir")).constData(), &named), 0);
        QVERIFY(fsutil::isSameFile(opened, named));
    }

    // A file let go of: its descriptor's number stays valid (a player may still read it) but
    // reads nothing more, and no descriptor on the file is left, so a recording can be deleted
    // at once. The number stays closed on exec.
    void letGoOfAFile()
    {
        TempFolder folder;
        const QString path = folder.createFile("260315-093012AR.hgd", "video");
        fsutil::OpenedFile file = fsutil::openRegularFile(native(path));
        QVERIFY(file.fd);
        const int number = file.fd.get();
        QCOMPARE(readFrom(number), QByteArray("video"));
        // Held open: the one removal keeps a file in use.
        QCOMPARE(fsutil::removeRecording(native(path)).removal, fsutil::Removal::InUse);

        QVERIFY(fsutil::pointAtEmptyDevice(file.fd));
        QCOMPARE(file.fd.get(), number);
        QCOMPARE(readFrom(number), QByteArray());
        QVERIFY(::fcntl(number, F_GETFD) & FD_CLOEXEC);
        struct stat opened, empty;
        QCOMPARE(::fstat(number, &opened), 0);
        QCOMPARE(::stat("/dev/null", &empty), 0);
        QVERIFY(fsutil::isSameFile(opened, empty));
        QCOMPARE(fsutil::removeRecording(native(path)).removal, fsutil::Removal::Removed);

        // Nothing to let go of.
        QCOMPARE(fsutil::pointAtEmptyDevice(fsutil::Descriptor()).error(), EBADF);
    }
};

QTEST_APPLESS_MAIN(TestDescriptors)
#include "test_descriptors.moc"
