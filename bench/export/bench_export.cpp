// The export of recordings, as the program does it, for scripts/bench-export, which sets the
// data up and compares it with `cp` and `sha256sum` of the same files on the same disk:
//
//   bench_export copy SOURCE DEST   exports every file of SOURCE into DEST (which must exist)
//                                   with exporter::run(), as the window's worker does: copies,
//                                   times, manifest, the read-back check. Prints the outcome.
//   bench_export window SOURCE      the main window on SOURCE exports its whole list into a
//                                   temporary folder (in TMPDIR) through "匯出清單全部…", with
//                                   its progress dialog and summary, while a zero timer beats
//                                   on the window's thread: prints the whole time and the
//                                   longest gap between two beats (what a user feels as a
//                                   frozen window). Run it on a real display: xvfb-run ... with
//                                   QT_QPA_PLATFORM=xcb.

#include "common/programstate.h"
#include "controls/filelistbox.h"
#include "core/export/exporter.h"
#include "core/files/fsutil.h"
#include "core/recorder/recording.h"
#include "replay/replay.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

int copy(const QByteArray& source, const QByteArray& destination)
{
    exporter::Request request;
    request.sourceFolder = source;
    request.destination = destination;
    request.names = fsutil::listMatchingFiles(QFile::decodeName(source), NamePattern("*"));
    QElapsedTimer clock;
    clock.start();
    const exporter::Report report = exporter::run(request);
    int copied = 0;
    for (const exporter::FileResult& r : report.files)
        copied += r.outcome == exporter::Outcome::Copied;
    std::printf("exported %d of %zu files in %.3f s, manifest %s\n", copied, report.files.size(),
                clock.nsecsElapsed() / 1e9, report.manifestName.constData());
    return copied == int(report.files.size()) ? 0 : 1;
}

int window(const QString& source)
{
    QTemporaryDir destination;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(source);
    ProgramState state;
    ReplayServices services;
    services.pickFolder = [&](QWidget*, const QString&) { return destination.path(); };
    Replay window(state, services);
    QDir::setCurrent(previous);
    window.File1->setPattern(QStringLiteral("*"));
    window.show();
    const QDeadlineTimer settle(300);
    while (!settle.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);

    QElapsedTimer clock;
    qint64 last = -1, longestGap = 0, longestAt = 0, total = 0;
    QString summary;
    QTimer beat;
    // A beat of 1 ms: often enough to see every hold-up of the window's thread, seldom enough
    // not to take a processor from the export's thread (a zero timer would spin).
    beat.setInterval(1);
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            total = clock.nsecsElapsed();
            summary = box->text();
            box->button(QMessageBox::Ok)->click();
            beat.stop();
            QApplication::quit();
            return;
        }
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0 && now - last > longestGap) {
            longestGap = now - last;
            longestAt = last;
        }
        last = now;
    });
    clock.start();
    beat.start();
    window.exportListAction->trigger();
    QApplication::exec();
    std::printf("window (%s): %d listed, export %.3f s, longest gap between two turns of the "
                "event loop %.2f ms (from %.3f s on)\n%s\n",
                qPrintable(QApplication::platformName()), window.File1->listCount(), total / 1e9,
                longestGap / 1e6, longestAt / 1e9, qPrintable(summary));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc >= 4 && QByteArray(argv[1]) == "copy") {
        QCoreApplication app(argc, argv);
        return copy(argv[2], argv[3]);
    }
    if (argc >= 3 && QByteArray(argv[1]) == "window") {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
            qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return window(QString::fromLocal8Bit(argv[2]));
    }
    std::fprintf(stderr, "usage: bench_export copy SOURCE DEST | window SOURCE\n");
    return 2;
}
