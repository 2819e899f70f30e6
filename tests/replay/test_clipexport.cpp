// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/programstate.h"
#include "replay/replay.h"
#include "support/modalhelper.h"
#include "support/recordingplayback.h"
#include "support/tempfolder.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

// "匯出片段…" as the window carries it out: the playback area asks for a clip, the folder dialog
// gives the destination, the clip is cut off the window's thread and the result shows in a
// message.

namespace {

struct Fixture
{
    Fixture()
    {
        ReplayServices services;
        services.playback = playback = new RecordingPlayback;
        services.today = [] { return QDate(2026, 3, 15); };
        services.pickFolder = [this](QWidget*, const QString& caption) {
            pickerCaptions << caption;
            return exportFolder;
        };
        window = std::make_unique<Replay>(state, services);
    }

    QByteArray recording(const QString& clip)
    {
        const QString path = recordings.filePath(QStringLiteral("260315-093012AR.hgd"));
        if (!QFile::copy(qEnvironmentVariable("REPLAY_PLAYBACK_CLIPS") + QLatin1Char('/') + clip,
                         path))
            qFatal("test clip %s missing; build the playback_test_clips target", qPrintable(clip));
        return QFile::encodeName(path);
    }

    TempFolder recordings;
    TempFolder destination;
    ProgramState state;
    RecordingPlayback* playback = nullptr;
    QString exportFolder;       // what the folder dialog answers ("" for Cancel)
    QStringList pickerCaptions; // the title of each folder dialog asked for
    std::unique_ptr<Replay> window;
};

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

} // namespace

class TestClipExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The clip is written into the folder picked and named in the message; a file that is not a
    // recording is refused with its reason and leaves nothing.
    void clipExported_data()
    {
        QTest::addColumn<QString>("clip"); // a playback test clip, or "" for a text file
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("written");
        QTest::newRow("a recording") << "h264-8s.mkv"
                                     << "已匯出片段：\n{DEST}/{NAME}"
                                     << "260315-093012AR_0002.000-";
        QTest::newRow("not a recording") << ""
                                         << "無法匯出片段：無法辨識的檔案格式。"
                                         << "";
    }
    void clipExported()
    {
        QFETCH(QString, clip);
        QFETCH(QString, message);
        QFETCH(QString, written);
        Fixture f;
        f.exportFolder = f.destination.path();
        const QByteArray path =
            clip.isEmpty() ? QFile::encodeName(f.recordings.createFile(
                                 QStringLiteral("260315-093012AR.hgd"), QByteArray(4096, 'x')))
                           : f.recording(clip);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));

        modal::MessageBoxCollector boxes;
        Q_EMIT f.playback->clipExportRequested(path, 2.2, 4.0);
        QCOMPARE(f.pickerCaptions, QStringList{"選擇匯出的資料夾"});
        QTRY_COMPARE(boxes.texts().size(), 1);
        const QStringList made = entries(f.destination.path());
        if (written.isEmpty()) {
            QVERIFY(made.isEmpty());
        } else {
            QCOMPARE(made.size(), 1);
            QVERIFY2(made.first().startsWith(written) && made.first().endsWith(".mkv"),
                     qPrintable(made.first()));
            message.replace(QStringLiteral("{DEST}"), f.destination.path())
                .replace(QStringLiteral("{NAME}"), made.first());
        }
        QCOMPARE(boxes.texts().first(), message);
        QCOMPARE(entries(f.recordings.path()), QStringList{"260315-093012AR.hgd"});
    }

    // Cancelling the folder dialog does nothing at all.
    void cancelledFolderDialog()
    {
        Fixture f;
        const QByteArray path = f.recording(QStringLiteral("h264-8s.mkv"));
        modal::MessageBoxCollector boxes;
        Q_EMIT f.playback->clipExportRequested(path, 2.2, 4.0);
        QCOMPARE(f.pickerCaptions.size(), 1);
        QTest::qWait(200);
        QVERIFY(boxes.texts().isEmpty());
        QVERIFY(entries(f.destination.path()).isEmpty());
    }
};

QTEST_MAIN(TestClipExport)
#include "test_clipexport.moc"
