// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/snapshotflow.h"

#include "core/files/errortext.h"
#include "core/files/fsutil.h"
#include "core/playback/playbacktexts.h"
#include "core/playback/recordingcheck.h"
#include "core/playback/snapshot.h"

#include "playbackfixture.h"
#include "support/tempfolder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

using namespace playbacktest;

QSet<QString> files(const QString& folder)
{
    return entriesBelow(folder);
}

// The recording opened as the playback area opens it.
fsutil::Descriptor openRecording(const QByteArray& path)
{
    return recordingcheck::openRecording(path).fd;
}

} // namespace

// The snapshot's flow on its own, as the playback area hosts it: refused at once, waiting its turn,
// given up for another recording without keeping a descriptor on it, and given up when the flow
// goes, leaving no file.
class TestSnapshotFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A descriptor that cannot be opened again fails before start() returns, with its reason;
    // nothing is written.
    void refusedAtOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not open") << "none" << fsutil::errorText(EBADF);
        QTest::newRow("a folder") << "folder"
                                  << playbacktexts::problemText(RecordingProblem::NotAFile);
    }
    void refusedAtOnce()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        TempFolder folder;
        const QString pictures = folder.createFolder(QStringLiteral("pictures"));
        const QString recording = folder.filePath(QStringLiteral("261212-093012AR.hgd"));
        fsutil::Descriptor fd;
        if (kind == "folder") {
            folder.createFolder(QStringLiteral("261212-093012AR.hgd"));
            fd = std::move(*fsutil::openFolderDescriptor(fsutil::nativePath(recording)));
        }
        SnapshotFlow flow;
        flow.setFolder(pictures);
        QSignalSpy saved(&flow, &SnapshotFlow::saved);
        QSignalSpy failed(&flow, &SnapshotFlow::failed);

        QVERIFY(flow.start(fd, fsutil::nativePath(recording), 1.0));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), snapshot::notTakenText(reason));
        QCOMPARE(failed.at(0).at(1).toString(), reason);
        QVERIFY(!flow.isBusy());
        QCOMPARE(saved.count(), 0);
        QVERIFY(files(pictures).isEmpty());
    }

    // One snapshot at a time, the next waiting. Given up for another recording, the first lets go
    // of its recording at once (it can be deleted) and never answers; the next is taken as usual.
    void givenUpForAnotherRecording()
    {
        TempFolder folder;
        const QString pictures = folder.createFolder(QStringLiteral("pictures"));
        const QByteArray first =
            copyClip(folder, QStringLiteral("h264-2s.mp4"), QStringLiteral("261212-093012AR.hgd"));
        const QByteArray second =
            copyClip(folder, QStringLiteral("h264-2s.mkv"), QStringLiteral("261212-094500AR.hgd"));
        const QByteArray canonical =
            QFile::encodeName(QFileInfo(QFile::decodeName(first)).canonicalFilePath());
        const EngineLocale locale;
        SnapshotFlow flow;
        flow.setFolder(pictures);
        QSignalSpy saved(&flow, &SnapshotFlow::saved);
        QSignalSpy failed(&flow, &SnapshotFlow::failed);

        QVERIFY(flow.start(openRecording(first), first, 1.0));
        QVERIFY(flow.isBusy());
        QVERIFY(hasDescriptorOn(canonical));
        QVERIFY(flow.start(openRecording(second), second, 1.0)); // waits its turn
        flow.cancel();                                           // both given up

        QVERIFY(!flow.isBusy());
        QVERIFY(!hasDescriptorOn(canonical));
        QCOMPARE(fsutil::removeRecording(first).removal, fsutil::Removal::Removed);

        QVERIFY(flow.start(openRecording(second), second, 1.0));
        QVERIFY(saved.wait(kWaitMs));
        QCOMPARE(saved.at(0).at(0).toString(),
                 pictures + QStringLiteral("/261212-094500AR_00-01.000.png"));
        QVERIFY(!QImage(saved.at(0).at(0).toString()).isNull());
        QVERIFY(!flow.isBusy());
        // The first never answers: the whole of the second gave it every chance.
        QCOMPARE(saved.count(), 1);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(files(pictures), QSet<QString>{QStringLiteral("261212-094500AR_00-01.000.png")});
    }

    // The flow going away gives up the snapshot under way: no descriptor on the recording stays
    // and no file is left.
    void givenUpWhenDestroyed()
    {
        TempFolder folder;
        const QString pictures = folder.createFolder(QStringLiteral("pictures"));
        const QByteArray path =
            copyClip(folder, QStringLiteral("h264-2s.mp4"), QStringLiteral("261212-093012AR.hgd"));
        const QByteArray canonical =
            QFile::encodeName(QFileInfo(QFile::decodeName(path)).canonicalFilePath());
        const EngineLocale locale;
        auto flow = std::make_unique<SnapshotFlow>();
        flow->setFolder(pictures);
        QVERIFY(flow->start(openRecording(path), path, 1.0));
        QVERIFY(hasDescriptorOn(canonical));
        flow.reset();
        QVERIFY(!hasDescriptorOn(canonical));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the grabber
        QVERIFY(files(pictures).isEmpty());
    }
};

QTEST_MAIN(TestSnapshotFlow)
#include "test_snapshotflow.moc"
