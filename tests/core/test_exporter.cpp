// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/export/exporter.h"
#include "core/export/exporttexts.h"

#include "support/tempfolder.h"
#include "support/unprivileged.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <atomic>
#include <functional>

using exporter::Outcome;
using exporter::Problem;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// `size` bytes that differ from file to file.
QByteArray someBytes(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (qint64 i = 0; i + 4 <= size; i += 4) {
        const quint32 word = generator.generate();
        memcpy(bytes.data() + i, &word, 4);
    }
    for (qint64 i = size & ~qint64(3); i < size; ++i)
        bytes[i] = char(i);
    return bytes;
}

QByteArray readAll(const QByteArray& path)
{
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

// Each entry of a folder, hidden ones included, with its kind, size and times to the nanosecond.
QStringList listing(const QByteArray& folder)
{
    QStringList entries;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return {"<cannot list>"};
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat info;
        ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW);
        entries << QStringLiteral("%1 %2 %3 %4.%5 %6.%7")
                       .arg(QString::fromLatin1(name.toHex()))
                       .arg(info.st_mode, 0, 8)
                       .arg(info.st_size)
                       .arg(info.st_mtim.tv_sec)
                       .arg(info.st_mtim.tv_nsec)
                       .arg(info.st_atim.tv_sec)
                       .arg(info.st_atim.tv_nsec);
    }
    ::closedir(dir);
    entries.sort();
    return entries;
}

QList<QByteArray> names(const QByteArray& folder)
{
    QList<QByteArray> result;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return result;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            result << name;
    }
    ::closedir(dir);
    std::sort(result.begin(), result.end());
    return result;
}

// Gives a file distinct times, with nanoseconds, and an access time before its modification
// time, which any read would update under the usual "relatime".
void setTimes(const QByteArray& path, qint64 seconds)
{
    const struct timespec times[2] = {{seconds - 86400, 123456789}, {seconds, 987654321}};
    ::utimensat(AT_FDCWD, path.constData(), times, 0);
}

// `sha256sum -c` run in `folder` on its manifest `manifest`: its exit code and output.
std::pair<int, QString> checkManifest(const QByteArray& folder, const QString& manifest)
{
    QProcess process;
    process.setWorkingDirectory(QFile::decodeName(folder));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("sha256sum"),
                  {QStringLiteral("--strict"), QStringLiteral("-c"), manifest});
    if (!process.waitForFinished(60000))
        return {-1, QStringLiteral("sha256sum did not finish")};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

// A recording folder and a destination, both temporary.
struct Folders
{
    TempFolder recordings;
    TempFolder destination;
    QByteArray source() const { return QFile::encodeName(recordings.path()); }
    QByteArray target() const { return QFile::encodeName(destination.path()); }

    // Recordings with `sizes` bytes each, with their times set.
    void create(const QList<QByteArray>& rawNames, const QList<qint64>& sizes)
    {
        for (qsizetype i = 0; i < rawNames.size(); ++i) {
            const QByteArray path =
                recordings.createRawFile(rawNames[i], someBytes(sizes.value(i), quint32(i + 1)));
            setTimes(path, 1773500000 + i);
        }
    }
    exporter::Request request(const QList<QByteArray>& rawNames) const
    {
        return {source(), std::vector<QByteArray>(rawNames.begin(), rawNames.end()), target()};
    }
};

} // namespace

class TestExporter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Copies keep every byte and both times; the manifest passes `sha256sum -c` in the
    // destination; the recording folder stays as it was, access times included.
    void copiesAreExact_data()
    {
        QTest::addColumn<QList<QByteArray>>("rawNames");
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::newRow("one recording")
            << QList<QByteArray>{"260315-093012AR.hgd"} << QList<qint64>{4096};
        QTest::newRow("several, empty and larger than a block")
            << QList<QByteArray>{"a.hgd", "b.hgd", "c.hgd"} << QList<qint64>{0, 3 * kMiB + 17, 1};
        QTest::newRow("a space in the name")
            << QList<QByteArray>{"260315 093012AR.hgd", " lead.hgd"} << QList<qint64>{100, 1};
        QTest::newRow("not UTF-8") << QList<QByteArray>{"\xb5\xf8\xbc\x76-\xff.hgd", "caf\xe9.hgd"}
                                   << QList<qint64>{2000, 3};
        QTest::newRow("backslash, line feed, carriage return")
            << QList<QByteArray>{"a\\b.hgd", "c\nd.hgd", "e\rf.hgd", "\\n.hgd"}
            << QList<qint64>{10, 20, 30, 40};
        QTest::newRow("named like the manifest")
            << QList<QByteArray>{"SHA256SUMS"} << QList<qint64>{5};
    }
    void copiesAreExact()
    {
        QFETCH(QList<QByteArray>, rawNames);
        QFETCH(QList<qint64>, sizes);
        Folders f;
        f.create(rawNames, sizes);
        const QStringList before = listing(f.source());

        qint64 lastDone = 0;
        int progressCalls = 0;
        exporter::Callbacks callbacks;
        callbacks.progress = [&](const exporter::Progress& p) {
            ++progressCalls;
            QVERIFY(p.bytesDone >= lastDone);
            lastDone = p.bytesDone;
        };
        QList<QByteArray> reported;
        callbacks.fileDone = [&](const exporter::FileResult& r) { reported << r.name; };
        const exporter::Report report = exporter::run(f.request(rawNames), callbacks);
        QCOMPARE(listing(f.source()), before); // before this test reads the recordings itself

        QCOMPARE(report.destinationError, 0);
        QVERIFY(!report.cancelled);
        QCOMPARE(reported, rawNames);
        QCOMPARE(lastDone, std::accumulate(sizes.begin(), sizes.end(), qint64(0)));
        QVERIFY(progressCalls >= rawNames.size());
        const QByteArray manifest =
            rawNames.contains("SHA256SUMS") ? "SHA256SUMS-2" : exporter::kManifestName;
        QCOMPARE(report.manifestName, manifest);
        for (qsizetype i = 0; i < rawNames.size(); ++i) {
            const exporter::FileResult& r = report.files[size_t(i)];
            QCOMPARE(r.outcome, Outcome::Copied);
            QVERIFY(r.inManifest);
            const QByteArray from = f.recordings.rawPath(rawNames[i]);
            const QByteArray to = f.target() + '/' + rawNames[i];
            struct stat a, b; // before this test reads them
            QCOMPARE(::stat(from.constData(), &a), 0);
            QCOMPARE(::stat(to.constData(), &b), 0);
            QCOMPARE(readAll(to), readAll(from));
            QCOMPARE(r.sha256,
                     QCryptographicHash::hash(readAll(from), QCryptographicHash::Sha256).toHex());
            QCOMPARE(b.st_mtim.tv_sec, a.st_mtim.tv_sec);
            QCOMPARE(b.st_mtim.tv_nsec, a.st_mtim.tv_nsec);
            QCOMPARE(b.st_atim.tv_sec, a.st_atim.tv_sec);
            QCOMPARE(b.st_atim.tv_nsec, a.st_atim.tv_nsec);
            QVERIFY(S_ISREG(b.st_mode));
        }
        // Nothing else in the destination: no temporary file left behind.
        QList<QByteArray> expected = rawNames;
        expected << manifest;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(names(f.target()), expected);

        const auto [code, output] = checkManifest(f.target(), QString::fromLatin1(manifest));
        QVERIFY2(code == 0, qPrintable(output));
    }

    // A name already in the destination is never replaced: it is skipped, and listed in the
    // manifest only when it holds the recording's very bytes. An existing manifest stays too.
    void existingNamesStay()
    {
        Folders f;
        f.create({"a.hgd", "b.hgd", "c.hgd", "d.hgd"}, {1000, 2000, 3000, 4000});
        const QByteArray other = "someone else's file";
        f.destination.createRawFile("a.hgd", other);
        f.destination.createRawFile("b.hgd", readAll(f.recordings.rawPath("b.hgd")));
        // A link is no file of the destination, even to the very bytes: not followed, not listed.
        f.destination.createSymlink(f.recordings.filePath("d.hgd"), "d.hgd");
        f.destination.createRawFile("SHA256SUMS", "an earlier manifest\n");
        f.destination.createRawFile("SHA256SUMS-2", "another one\n");
        setTimes(f.destination.rawPath("a.hgd"), 1000000000);
        const QStringList recordingsBefore = listing(f.source());
        const QString aBefore = listing(f.target())
                                    .filter(QString::fromLatin1(QByteArray("a.hgd").toHex()))
                                    .join(QString());

        const exporter::Report report =
            exporter::run(f.request({"a.hgd", "b.hgd", "c.hgd", "d.hgd"}));
        QCOMPARE(listing(f.source()), recordingsBefore);
        QCOMPARE(listing(f.target())
                     .filter(QString::fromLatin1(QByteArray("a.hgd").toHex()))
                     .join(QString()),
                 aBefore);

        QCOMPARE(report.files[0].outcome, Outcome::Skipped);
        QVERIFY(!report.files[0].inManifest);
        QCOMPARE(report.files[1].outcome, Outcome::Skipped);
        QVERIFY(report.files[1].inManifest);
        QCOMPARE(report.files[2].outcome, Outcome::Copied);
        QCOMPARE(report.files[3].outcome, Outcome::Skipped);
        QVERIFY(!report.files[3].inManifest);
        QCOMPARE(readAll(f.destination.rawPath("a.hgd")), other);
        QCOMPARE(readAll(f.destination.rawPath("SHA256SUMS")), "an earlier manifest\n");
        QCOMPARE(readAll(f.destination.rawPath("SHA256SUMS-2")), "another one\n");
        QCOMPARE(report.manifestName, "SHA256SUMS-3");
        const QByteArray manifest = readAll(f.destination.rawPath("SHA256SUMS-3"));
        QVERIFY(!manifest.contains("a.hgd"));
        QVERIFY(!manifest.contains("d.hgd"));
        QCOMPARE(manifest.count('\n'), 2);
        const auto [code, output] = checkManifest(f.target(), QStringLiteral("SHA256SUMS-3"));
        QVERIFY2(code == 0, qPrintable(output));
    }

    // Everything happens in the folder opened at the start, whatever its path names later: a file
    // already there is read in that folder, so the manifest written there never vouches for a
    // file read in another folder that took the path meanwhile (here one holding the recording's
    // very bytes under its name, while the folder opened holds other bytes).
    void destinationReplacedMeanwhile()
    {
        Folders f;
        f.create({"a.hgd", "b.hgd"}, {1000, 2000});
        const QByteArray opened = f.destination.createRawFolder("usb");
        const QByteArray moved = f.destination.rawPath("usb-moved");
        f.destination.createRawFile("usb/a.hgd", "someone else's file");
        exporter::Request request = f.request({"a.hgd", "b.hgd"});
        request.destination = opened;
        exporter::Callbacks callbacks;
        bool swapped = false;
        callbacks.destinationOpened = [&] {
            swapped = ::rename(opened.constData(), moved.constData()) == 0 &&
                      ::mkdir(opened.constData(), 0755) == 0;
            f.destination.createRawFile("usb/a.hgd", readAll(f.recordings.rawPath("a.hgd")));
        };
        const exporter::Report report = exporter::run(request, callbacks);
        QVERIFY(swapped);
        QCOMPARE(report.files[0].outcome, Outcome::Skipped);
        QVERIFY(!report.files[0].inManifest);
        QCOMPARE(report.files[1].outcome, Outcome::Copied);
        QCOMPARE(names(moved), (QList<QByteArray>{"SHA256SUMS", "a.hgd", "b.hgd"}));
        QCOMPARE(names(opened), QList<QByteArray>{"a.hgd"});
        const auto [code, output] = checkManifest(moved, QStringLiteral("SHA256SUMS"));
        QVERIFY2(code == 0, qPrintable(output));
        QVERIFY(!readAll(moved + "/SHA256SUMS").contains("a.hgd"));
    }

    // A recording that cannot be read is reported with its reason; the others are copied.
    void unreadableRecordings()
    {
        Folders f;
        f.create({"a.hgd", "c.hgd"}, {10, 20});
        f.recordings.createFolder("folder.hgd");
        f.recordings.createFifo("fifo.hgd");
        const exporter::Report report =
            exporter::run(f.request({"a.hgd", "gone.hgd", "folder.hgd", "fifo.hgd", "c.hgd"}));
        QCOMPARE(report.files[0].outcome, Outcome::Copied);
        QCOMPARE(report.files[1].outcome, Outcome::Failed);
        QCOMPARE(report.files[1].error, ENOENT);
        QCOMPARE(report.files[2].problem, Problem::NotAFile);
        QCOMPARE(report.files[3].problem, Problem::NotAFile);
        QCOMPARE(report.files[4].outcome, Outcome::Copied);
        QCOMPARE(names(f.target()), (QList<QByteArray>{"SHA256SUMS", "a.hgd", "c.hgd"}));
        QVERIFY(exporttexts::reason(report.files[1]).contains(QStringLiteral("找不到")));
    }

    // A recording that is a link is copied only when it leads to a file of the recording folder;
    // a link to anything else fails with its target named, and nothing of it is copied or listed.
    void linksLeadingOut()
    {
        Folders f;
        f.create({"a.hgd"}, {10});
        f.recordings.createFile("sub/s.hgd", "in a subfolder");
        f.recordings.createSymlink("a.hgd", "inside.hgd");
        f.recordings.createSymlink("/etc/passwd", "passwd.hgd");
        f.recordings.createSymlink("sub/s.hgd", "sub.hgd");
        const exporter::Report report =
            exporter::run(f.request({"inside.hgd", "passwd.hgd", "sub.hgd", "a.hgd"}));
        QCOMPARE(report.files[0].outcome, Outcome::Copied);
        QCOMPARE(report.files[0].linkTarget,
                 QFile::encodeName(QFileInfo(f.recordings.filePath("a.hgd")).canonicalFilePath()));
        QCOMPARE(report.files[1].outcome, Outcome::Failed);
        QCOMPARE(report.files[1].problem, Problem::LinkOutside);
        QCOMPARE(report.files[1].linkTarget, QByteArray("/etc/passwd"));
        QCOMPARE(exporttexts::reason(report.files[1]),
                 QStringLiteral("連結指向錄影資料夾以外的檔案（/etc/passwd）"));
        QCOMPARE(report.files[2].problem, Problem::LinkOutside);
        QCOMPARE(report.files[3].outcome, Outcome::Copied);
        QCOMPARE(report.files[3].linkTarget, QByteArray());
        QCOMPARE(names(f.target()), (QList<QByteArray>{"SHA256SUMS", "a.hgd", "inside.hgd"}));
        const QByteArray manifest = readAll(f.target() + "/SHA256SUMS");
        QVERIFY(!manifest.contains("passwd") && !manifest.contains("sub.hgd"));
        const auto [code, output] = checkManifest(f.target(), QStringLiteral("SHA256SUMS"));
        QVERIFY2(code == 0, qPrintable(output));
    }

    // Cancelling in the middle of a copy removes that copy and keeps, and lists, the finished ones.
    void cancelInTheMiddle()
    {
        Folders f;
        f.create({"a.hgd", "b.hgd", "c.hgd"}, {1000, 8 * kMiB, 1000});
        std::atomic<bool> cancel = false;
        exporter::Callbacks callbacks;
        callbacks.progress = [&](const exporter::Progress& p) {
            if (p.fileIndex == 1 && p.fileDone >= 3 * kMiB)
                cancel = true;
        };
        const exporter::Report report =
            exporter::run(f.request({"a.hgd", "b.hgd", "c.hgd"}), callbacks, &cancel);
        QVERIFY(report.cancelled);
        QCOMPARE(report.files[0].outcome, Outcome::Copied);
        QCOMPARE(report.files[1].outcome, Outcome::Cancelled);
        QCOMPARE(report.files[2].outcome, Outcome::NotTried);
        QCOMPARE(names(f.target()), (QList<QByteArray>{"SHA256SUMS", "a.hgd"}));
        const auto [code, output] = checkManifest(f.target(), QStringLiteral("SHA256SUMS"));
        QVERIFY2(code == 0, qPrintable(output));
    }

    // A recording that grows, is cut short or is written over while it is copied is not what the
    // copy holds: it fails as changed, its copy is not named and the manifest does not list it.
    void recordingChangesMeanwhile_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("grows") << "grow";
        QTest::newRow("cut short") << "truncate";
        QTest::newRow("written over, same size") << "rewrite";
    }
    void recordingChangesMeanwhile()
    {
        QFETCH(QString, change);
        Folders f;
        f.create({"a.hgd", "b.hgd", "c.hgd"}, {1000, 3 * kMiB, 2000});
        const QByteArray changing = f.recordings.rawPath("b.hgd");
        bool changed = false;
        exporter::Callbacks callbacks;
        // Runs on the copying thread after each block: the recording changes under the copy.
        callbacks.progress = [&](const exporter::Progress& p) {
            if (changed || p.fileIndex != 1 || p.fileDone < kMiB)
                return;
            changed = true;
            const int fd = ::open(changing.constData(), O_WRONLY | O_CLOEXEC);
            QVERIFY(fd >= 0);
            if (change == "grow")
                QCOMPARE(::pwrite(fd, "more", 4, 3 * kMiB), ssize_t(4));
            else if (change == "truncate")
                QCOMPARE(::ftruncate(fd, kMiB / 2), 0);
            else
                QCOMPARE(::pwrite(fd, "x", 1, 0), ssize_t(1));
            ::close(fd);
        };
        const exporter::Report report =
            exporter::run(f.request({"a.hgd", "b.hgd", "c.hgd"}), callbacks);
        QVERIFY(changed);
        QCOMPARE(report.files[0].outcome, Outcome::Copied);
        QCOMPARE(report.files[1].outcome, Outcome::Failed);
        QCOMPARE(report.files[1].problem, Problem::Changed);
        QVERIFY(!report.files[1].inManifest);
        QCOMPARE(report.files[2].outcome, Outcome::Copied);
        QCOMPARE(names(f.target()), (QList<QByteArray>{"SHA256SUMS", "a.hgd", "c.hgd"}));
        QCOMPARE(readAll(f.target() + "/SHA256SUMS").count('\n'), 2);
        const auto [code, output] = checkManifest(f.target(), QStringLiteral("SHA256SUMS"));
        QVERIFY2(code == 0, qPrintable(output));
        QVERIFY(exporttexts::summary(f.target(), report)
                    .contains(QStringLiteral("　b.hgd：錄影檔在複製時變更")));
    }

    // The destination renamed while the export runs keeps receiving the copies, and the summary
    // names it where it is at the end; one that was not moved is named as chosen.
    void destinationRenamedMeanwhile_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::newRow("renamed") << true;
        QTest::newRow("left alone") << false;
    }
    void destinationRenamedMeanwhile()
    {
        QFETCH(bool, rename);
        Folders f;
        f.create({"a.hgd", "b.hgd"}, {1000, 2 * kMiB});
        TempFolder parent;
        const QByteArray before = QFile::encodeName(parent.path()) + "/證據";
        const QByteArray after = QFile::encodeName(parent.path()) + "/證據-\xff";
        QCOMPARE(::mkdir(before.constData(), 0755), 0);
        exporter::Request request = f.request({"a.hgd", "b.hgd"});
        request.destination = before + "/."; // another spelling of the same folder
        bool renamed = false;
        exporter::Callbacks callbacks;
        callbacks.progress = [&](const exporter::Progress& p) {
            if (rename && !renamed && p.fileIndex == 1 && p.fileDone >= kMiB) {
                QCOMPARE(::rename(before.constData(), after.constData()), 0);
                renamed = true;
            }
        };
        const exporter::Report report = exporter::run(request, callbacks);
        QCOMPARE(renamed, rename);
        QCOMPARE(report.files[1].outcome, Outcome::Copied);
        QCOMPARE(names(rename ? after : before),
                 (QList<QByteArray>{"SHA256SUMS", "a.hgd", "b.hgd"}));
        QCOMPARE(report.movedTo, rename ? after : QByteArray());
        QVERIFY(!report.destinationRemoved);
        const QString firstLine =
            exporttexts::summary(request.destination, report).section(u'\n', 0, 0);
        QCOMPARE(firstLine,
                 rename ? QStringLiteral("匯出完成：%1/證據/.（匯出期間已移至「%1/證據-\uFFFD」）")
                              .arg(parent.path())
                        : QStringLiteral("匯出完成：%1/證據/.").arg(parent.path()));
    }

    // Exporting into the recording folder itself is refused: nothing is written there.
    void intoTheRecordingFolder()
    {
        Folders f;
        f.create({"a.hgd"}, {10});
        const QStringList before = listing(f.source());
        exporter::Request request = f.request({"a.hgd"});
        request.destination = f.source() + "/."; // the same folder by another path
        const exporter::Report report = exporter::run(request);
        QVERIFY(report.sameFolder);
        QCOMPARE(report.files[0].problem, Problem::SameFolder);
        QVERIFY(report.manifestName.isEmpty());
        QCOMPARE(listing(f.source()), before);
    }

    // Where the file system has no unnamed files, copies are made under hidden names: those
    // never stay, whether the export ends, meets an existing name, or is cancelled.
    void hiddenNames_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("to the end") << false;
        QTest::newRow("cancelled") << true;
    }
    void hiddenNames()
    {
        QFETCH(bool, cancelled);
        Folders f;
        f.create({"a.hgd", "b.hgd", "c.hgd", "d.hgd"}, {1000, 40 * kMiB, 2000, 3000});
        f.destination.createRawFile("c.hgd", "already there");
        std::atomic<bool> cancel = false;
        exporter::Callbacks callbacks;
        callbacks.progress = [&](const exporter::Progress& p) {
            if (cancelled && p.fileIndex == 1 && p.fileDone >= 3 * kMiB)
                cancel = true;
        };
        exporter::Request request = f.request({"a.hgd", "b.hgd", "c.hgd", "d.hgd"});
        request.unnamedFiles = false;
        const exporter::Report report = exporter::run(request, callbacks, &cancel);
        QCOMPARE(report.files[0].outcome, Outcome::Copied);
        QList<QByteArray> expected{"SHA256SUMS", "a.hgd", "c.hgd"};
        if (cancelled) {
            QCOMPARE(report.files[1].outcome, Outcome::Cancelled);
            QCOMPARE(report.files[3].outcome, Outcome::NotTried);
        } else {
            QCOMPARE(report.files[1].outcome, Outcome::Copied);
            QCOMPARE(report.files[2].outcome, Outcome::Skipped);
            QCOMPARE(report.files[3].outcome, Outcome::Copied);
            expected << "b.hgd"
                     << "d.hgd";
            std::sort(expected.begin(), expected.end());
        }
        QCOMPARE(names(f.target()), expected);
        QCOMPARE(readAll(f.destination.rawPath("c.hgd")), "already there");
        const auto [code, output] = checkManifest(f.target(), QStringLiteral("SHA256SUMS"));
        QVERIFY2(code == 0, qPrintable(output));
    }

    // A destination that cannot be used fails at once with its reason and leaves nothing.
    void destinationFails_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("a file") << "file";
        QTest::newRow("not writable") << "not writable";
    }
    void destinationFails()
    {
        QFETCH(QString, kind);
        Folders f;
        f.create({"a.hgd", "b.hgd"}, {10, 20});
        f.recordings.openToOthers();
        QByteArray target = f.target();
        int expected = 0;
        if (kind == "missing") {
            target += "/gone";
            expected = ENOENT;
        } else if (kind == "file") {
            target = f.destination.createRawFile("file");
            expected = ENOTDIR;
        } else {
            // Reachable and readable for everyone, writable for its owner only (not "nobody").
            ::chmod(target.constData(), 0755);
            expected = EACCES;
        }
        const QStringList before = listing(f.source());
        const auto body = [&] {
            exporter::Request request = f.request({"a.hgd", "b.hgd"});
            request.destination = target;
            const exporter::Report report = exporter::run(request);
            if (kind != "not writable")
                return report.destinationError == expected ? 0 : 1;
            // The first copy finds out, the rest is not tried, no manifest is written.
            if (report.files[0].problem != Problem::Destination ||
                report.files[0].error != expected)
                return 2;
            if (report.files[1].outcome != Outcome::NotTried || !report.manifestName.isEmpty())
                return 3;
            return 0;
        };
        // The permission case as an operator: in a child that is "nobody" for good.
        const int code = kind == "not writable" ? runAsNobody(body) : runInChild(body);
        if (code == kCannotBecomeNobody)
            QSKIP("needs root, to run the child as the user nobody");
        QCOMPARE(code, 0);
        if (kind == "not writable")
            QVERIFY(names(target).isEmpty());
        QCOMPARE(listing(f.source()), before);
    }

    // A destination that fills up: the copy that did not fit is removed, the ones before it
    // stay and are listed. Needs a small tmpfs of our own, mounted in a mount namespace of a
    // child process (root, or a kernel that lets users make such namespaces).
    void destinationFull()
    {
        Folders f;
        f.create({"a.hgd", "b.hgd", "c.hgd"}, {100 * 1024, 3 * kMiB, 100 * 1024});
        const QByteArray mountPoint = f.destination.createRawFolder("small");
        const int code = runInChild([&] {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=1m") != 0)
                return 77;
            exporter::Request request = f.request({"a.hgd", "b.hgd", "c.hgd"});
            request.destination = mountPoint;
            const exporter::Report report = exporter::run(request);
            if (report.files[0].outcome != Outcome::Copied)
                return 1;
            if (report.files[1].problem != Problem::Destination || report.files[1].error != ENOSPC)
                return 2;
            if (report.files[2].outcome != Outcome::NotTried)
                return 3;
            if (names(mountPoint) != QList<QByteArray>{"SHA256SUMS", "a.hgd"})
                return 4;
            if (checkManifest(mountPoint, QStringLiteral("SHA256SUMS")).first != 0)
                return 5;
            return 0;
        });
        if (code == 77)
            QSKIP("cannot mount a tmpfs here (needs root or user namespaces)");
        QCOMPARE(code, 0);
    }

    void manifestLines_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("line");
        const QByteArray h(64, 'a');
        QTest::newRow("plain") << QByteArray("a b.hgd") << QByteArray(h + "  a b.hgd\n");
        QTest::newRow("backslash") << QByteArray("a\\b") << QByteArray("\\" + h + "  a\\\\b\n");
        QTest::newRow("line feed") << QByteArray("a\nb") << QByteArray("\\" + h + "  a\\nb\n");
        QTest::newRow("carriage return")
            << QByteArray("a\rb") << QByteArray("\\" + h + "  a\\rb\n");
        QTest::newRow("not UTF-8") << QByteArray("\xff") << QByteArray(h + "  \xff\n");
    }
    void manifestLines()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, line);
        QCOMPARE(exporter::manifestLine(QByteArray(64, 'a'), name), line);
    }
};

QTEST_APPLESS_MAIN(TestExporter)
#include "test_exporter.moc"
