// SPDX-License-Identifier: GPL-3.0-or-later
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
//   bench_export picker FOLDER [qt] the main window started in FOLDER (a recording folder) asks
//                                   for the export's destination: prints how long the folder
//                                   dialog takes to be shown, the longest gap between two turns
//                                   of the event loop in its first 3 s, and how many files of
//                                   FOLDER were opened or read meanwhile (inotify). With "qt",
//                                   Qt's own folder dialog, which the program used before, for
//                                   comparison. On a real display too.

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
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>

#include <sys/inotify.h>
#include <unistd.h>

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

int picker(const QString& folder, bool qtDialog)
{
    // Qt's dialog keeps the folder it showed last in its settings: a folder of its own for them.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    QDir::setCurrent(folder);
    ProgramState state;
    ReplayServices services;
    if (qtDialog) {
        services.pickFolder = [folder](QWidget* parent, const QString& caption) {
            return QFileDialog::getExistingDirectory(parent, caption, folder,
                                                     QFileDialog::ShowDirsOnly);
        };
    }
    Replay window(state, services);
    window.File1->setPattern(QStringLiteral("*"));
    window.show();
    const QDeadlineTimer settle(300);
    while (!settle.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS);
    constexpr qint64 kWatchedNs = 3'000'000'000;
    QElapsedTimer clock;
    qint64 last = -1, longestGap = 0, shown = -1;
    QTimer beat;
    beat.setInterval(1);
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGap = std::max(longestGap, last < 0 ? 0 : now - last);
        last = now;
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->windowHandle() || !dialog->windowHandle()->isExposed())
            return;
        if (shown < 0)
            shown = now;
        if (now - shown >= kWatchedNs) {
            beat.stop();
            dialog->close();
        }
    });
    clock.start();
    beat.start();
    window.exportListAction->trigger(); // returns once the dialog is closed
    int touched = 0;
    alignas(inotify_event) char buffer[65536];
    ssize_t length;
    while ((length = ::read(watch, buffer, sizeof buffer)) > 0) {
        for (char* at = buffer; at < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            touched += event->len > 0 && !(event->mask & IN_ISDIR);
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    std::printf("%s folder dialog (%s), %d in the folder: shown after %.1f ms, longest gap between "
                "two turns of the event loop %.1f ms, files opened or read %d\n",
                qtDialog ? "Qt's" : "the program's", qPrintable(QApplication::platformName()),
                window.File1->listCount(), shown / 1e6, longestGap / 1e6, touched);
    std::printf("figure folder_dialog_shown_ms %.1f\nfigure folder_dialog_gap_ms %.1f\n"
                "figure folder_dialog_files_touched %d\n",
                shown / 1e6, longestGap / 1e6, touched);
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
    if (argc >= 3 && QByteArray(argv[1]) == "picker") {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
            qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return picker(QString::fromLocal8Bit(argv[2]), argc >= 4 && QByteArray(argv[3]) == "qt");
    }
    std::fprintf(stderr,
                 "usage: bench_export copy SOURCE DEST | window SOURCE | picker FOLDER [qt]\n");
    return 2;
}
