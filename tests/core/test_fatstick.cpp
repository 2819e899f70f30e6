// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/export/exporter.h"
#include "core/export/exporttexts.h"
#include "core/files/newfile.h"
#include "core/playback/snapshot.h"

#include "support/tempfolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// Runs `program` with `arguments`: empty when it exited with 0, otherwise what it said.
QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return program + QStringLiteral(" did not finish");
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {};
    return program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll());
}

// A FAT file system of 64 MiB mounted through FUSE, as a USB stick shows up: no unnamed files,
// no hard links, no RENAME_NOREPLACE. `why` says why there is none.
struct FatStick
{
    FatStick()
    {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            why = QStringLiteral("/dev/fuse cannot be opened here");
            return;
        }
        for (const char* tool : {"fusefat", "mkfs.vfat", "fusermount"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool),
                                               {"/usr/bin", "/usr/sbin", "/bin", "/sbin"})
                    .isEmpty()) {
                why = QStringLiteral("%1 is not installed (scripts/setup)").arg(tool);
                return;
            }
        }
        const QString image = place.filePath(QStringLiteral("stick.img"));
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(64 * kMiB)) {
            error = QStringLiteral("cannot make the image");
            return;
        }
        file.close();
        mountPoint = place.createFolder(QStringLiteral("stick"));
        error = runTool(QStringLiteral("mkfs.vfat"), {image});
        if (error.isEmpty())
            error = runTool(QStringLiteral("fusefat"),
                            {QStringLiteral("-o"), QStringLiteral("rw+"), image, mountPoint});
        mounted = error.isEmpty();
        struct statfs info;
        if (mounted && (::statfs(QFile::encodeName(mountPoint).constData(), &info) != 0 ||
                        info.f_type != 0x65735546)) // FUSE_SUPER_MAGIC
            error = QStringLiteral("the mount point shows no FUSE file system");
    }
    ~FatStick()
    {
        // Lazily: a descriptor a failed case left open would keep it busy.
        if (mounted)
            runTool(QStringLiteral("fusermount"),
                    {QStringLiteral("-u"), QStringLiteral("-z"), mountPoint});
    }
    QByteArray path(const QByteArray& name = {}) const
    {
        return QFile::encodeName(mountPoint) + (name.isEmpty() ? QByteArray() : '/' + name);
    }
    QStringList entries() const
    {
        return QDir(mountPoint)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }

    TempFolder place;
    QString mountPoint;
    QString why;   // nothing to test on: no FUSE here
    QString error; // FUSE is here, but the stick could not be made
    bool mounted = false;
};

#define REQUIRE_STICK(stick)                                                                       \
    do {                                                                                           \
        if (!(stick).why.isEmpty())                                                                \
            QSKIP(qPrintable((stick).why));                                                        \
        QVERIFY2((stick).error.isEmpty(), qPrintable((stick).error));                              \
    } while (false)

// A child process that starts a copy onto the folder at `dir` the way the exporter does (a
// hidden file of NewFile), writes part of it and is killed (SIGKILL) while it writes.
bool killedWhileWriting(const QByteArray& dir)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        fsutil::NewFile file;
        if (fd < 0 || !file.create(fd, "export-", 0644, false))
            ::_exit(1);
        const QByteArray block(int(kMiB), 'k');
        for (int i = 0; i < 3; ++i)
            (void)fsutil::writeAll(file.fd(), block.constData(), size_t(block.size()));
        ::kill(::getpid(), SIGKILL);
        ::_exit(2);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace

// A USB stick formatted FAT and mounted through FUSE refuses every way of making a file appear
// complete that other file systems have; exports and snapshots still work there and leave
// nothing but what they were asked for.
class TestFatStick : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An export and a snapshot onto the stick: every copy named, the manifest written, no hidden
    // file left; a name on the stick is never replaced.
    void exportAndSnapshot()
    {
        FatStick stick;
        REQUIRE_STICK(stick);
        TempFolder recordings;
        const QByteArray a = recordings.createRawFile("a.hgd", QByteArray(3 * kMiB + 5, 'a'));
        recordings.createRawFile("b.hgd", "bee");
        recordings.createRawFile("c.hgd", "sea");
        QFile kept(QString::fromLocal8Bit(stick.path("c.hgd")));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.write("already on the stick");
        kept.close();

        const exporter::Report report = exporter::run(
            {QFile::encodeName(recordings.path()), {"a.hgd", "b.hgd", "c.hgd"}, stick.path()});
        QCOMPARE(report.destinationError, 0);
        QVERIFY2(report.files[0].outcome == exporter::Outcome::Copied,
                 qPrintable(exporttexts::reason(report.files[0])));
        QVERIFY2(report.files[1].outcome == exporter::Outcome::Copied,
                 qPrintable(exporttexts::reason(report.files[1])));
        QCOMPARE(report.files[2].outcome, exporter::Outcome::Skipped);
        QCOMPARE(report.manifestName, QByteArray("SHA256SUMS"));

        const fsutil::Result<QString> shot =
            snapshot::save(stick.mountPoint, a, 61.5, QByteArray("picture"));
        QVERIFY2(shot, qPrintable(QString::number(shot.error())));
        const fsutil::Result<QString> again =
            snapshot::save(stick.mountPoint, a, 61.5, QByteArray("another"));
        QVERIFY2(again, qPrintable(QString::number(again.error())));

        // FAT keeps names in upper case when they fit 8.3; compare without regard to case.
        QStringList entries = stick.entries();
        for (QString& e : entries)
            e = e.toLower();
        entries.sort();
        QCOMPARE(entries, (QStringList{"a.hgd", "a_01-01.500-2.png", "a_01-01.500.png", "b.hgd",
                                       "c.hgd", "sha256sums"}));
        QFile copy(QString::fromLocal8Bit(stick.path("a.hgd")));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray(3 * kMiB + 5, 'a'));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("already on the stick"));
        QFile picture(*shot);
        QVERIFY(picture.open(QIODevice::ReadOnly));
        QCOMPARE(picture.readAll(), QByteArray("picture"));
    }

    // What a killed export left on the stick (a hidden file no one holds) goes with the next
    // export; a hidden file that another export is writing (locked) stays.
    void leftoversOfKilledRuns()
    {
        FatStick stick;
        REQUIRE_STICK(stick);
        QVERIFY(killedWhileWriting(stick.path()));
        const QStringList left = stick.entries();
        QCOMPARE(left.size(), 1);
        QVERIFY(left.first().startsWith(QLatin1String(fsutil::NewFile::kPartialPrefix)));
        QVERIFY(QFileInfo(stick.mountPoint + '/' + left.first()).size() >= kMiB);
        // One left by hand, never locked, and one another export holds.
        const QByteArray unlocked = stick.path(".replay-partial-export-1-old");
        const QByteArray busy = stick.path(".replay-partial-export-2-busy");
        for (const QByteArray& path : {unlocked, busy}) {
            QFile f(QString::fromLocal8Bit(path));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("partial");
        }
        fsutil::Descriptor holder(::open(busy.constData(), O_RDONLY | O_CLOEXEC));
        QVERIFY(holder);
        QCOMPARE(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);

        TempFolder recordings;
        recordings.createRawFile("a.hgd", "a recording");
        const exporter::Report report =
            exporter::run({QFile::encodeName(recordings.path()), {"a.hgd"}, stick.path()});
        QCOMPARE(report.files[0].outcome, exporter::Outcome::Copied);
        QStringList entries = stick.entries();
        for (QString& e : entries)
            e = e.toLower();
        entries.sort();
        QCOMPARE(entries, (QStringList{".replay-partial-export-2-busy", "a.hgd", "sha256sums"}));
        holder.reset();

        // Once let go, the next snapshot removes it too.
        QVERIFY(snapshot::save(stick.mountPoint, "/x/a.hgd", 1, "png"));
        QVERIFY(!QFile::exists(QString::fromLocal8Bit(busy)));
    }
};

QTEST_APPLESS_MAIN(TestFatStick)
#include "test_fatstick.moc"
