// SPDX-License-Identifier: GPL-3.0-or-later
// Delete-all of a long listed day: how long the whole loop takes, the longest gap between two
// event batches the window processes meanwhile (what a user feels as a frozen window), and the
// floors beside it, each for the same number of files in the same temporary folder:
//   - unlink:      a plain unlink() of each file, nothing else (the file system's own cost);
//   - find:        `find DIR -mindepth 1 -delete`, the command-line way (process start included);
//   - removal:     fsutil::removeRecording() of each file, the program's one removal with its
//                  read-only and in-use checks (lease taken, name removed, lease released).
// The goal for the window: delete-all within 2 x the unlink floor + 200 ms.
//
// What paints must be measured on a real display: with a display it runs there (xcb), without
// one offscreen. On a virtual X display:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/bench_deleting 10000 3
//
// With the accessibility bridge really active (as for a screen-reader user): a session bus, the
// at-spi bus started on it (Qt only watches for it, nothing else starts it), and Qt told to be on
// without a screen reader; the first line printed then says "accessibility active":
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- sh -c 'dbus-send --session
//     --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null &&
//     QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 build/bin/bench_deleting 100000 1'
//
// (one command line; `scripts/bench-deleting` runs both).
// Arguments: [count = 10000] [runs = 3]. The files are made in QDir::tempPath() (TMPDIR).

#include "common/programstate.h"
#include "controls/filelistbox.h"
#include "core/files/fsutil.h"
#include "replay/replay.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Makes `count` empty recordings of one day in `folder`; returns their paths.
std::vector<QByteArray> makeRecordings(const QString& folder, int count)
{
    std::vector<QByteArray> paths;
    paths.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // 260315-hhmmssAR.hgd, all of one day
        const QByteArray path = QFile::encodeName(folder) + QByteArray("/260315-") +
                                QByteArray::number(i).rightJustified(6, '0') + QByteArray("AR.hgd");
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror("cannot make a recording");
            std::exit(1);
        }
        ::close(fd);
        paths.push_back(path);
    }
    ::sync();
    return paths;
}

template <typename Remove>
double timeEach(const std::vector<QByteArray>& paths, Remove remove)
{
    QElapsedTimer clock;
    clock.start();
    for (const QByteArray& path : paths)
        remove(path);
    return clock.nsecsElapsed() / 1e6;
}

double floorUnlink(int count)
{
    QTemporaryDir dir;
    return timeEach(makeRecordings(dir.path(), count),
                    [](const QByteArray& path) { ::unlink(path.constData()); });
}

double floorRemoval(int count)
{
    QTemporaryDir dir;
    int kept = 0;
    const double ms = timeEach(makeRecordings(dir.path(), count), [&kept](const QByteArray& path) {
        if (fsutil::removeRecording(path).removal != fsutil::Removal::Removed)
            ++kept;
    });
    if (kept > 0)
        std::fprintf(stderr, "the removal with checks kept %d of %d files\n", kept, count);
    return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double floorFind(int count)
{
    QTemporaryDir dir;
    makeRecordings(dir.path(), count);
    QElapsedTimer clock;
    clock.start();
    QProcess::execute(QStringLiteral("find"), {dir.path(), QStringLiteral("-mindepth"),
                                               QStringLiteral("1"), QStringLiteral("-delete")});
    return clock.nsecsElapsed() / 1e6;
}

struct WindowRun
{
    int listed = 0;
    int left = 0;
    double totalMs = 0;
    double longestGapMs = 0;
    double longestRemovalMs = 0;
};

WindowRun deleteAllInWindow(int count)
{
    QTemporaryDir dir;
    makeRecordings(dir.path(), count);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    ProgramState state;
    ReplayServices services;
    qint64 longestRemoval = 0;
    services.removeFile = [&longestRemoval](const QByteArray& path) {
        QElapsedTimer t;
        t.start();
        const bool ok = fsutil::removeRecording(path).removal == fsutil::Removal::Removed;
        longestRemoval = std::max(longestRemoval, t.nsecsElapsed());
        return ok;
    };
    Replay window(state, services);
    QDir::setCurrent(previous);
    window.show();
    window.File1->setListIndex(0); // opens one, which enables the delete buttons
    // Let the window appear and the assistive technology read it before the clock starts.
    const QDeadlineTimer settle(300);
    while (!settle.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);

    WindowRun run;
    run.listed = window.File1->listCount();
    // Answer the question, then watch the gaps between event batches.
    QElapsedTimer clock;
    qint64 last = -1;
    qint64 longestGap = 0;
    QTimer beat;
    beat.setInterval(0);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->button(QMessageBox::Yes)->click();
            clock.start();
            last = 0;
            return;
        }
        if (last >= 0) {
            const qint64 now = clock.nsecsElapsed();
            longestGap = std::max(longestGap, now - last);
            last = now;
        }
    });
    beat.start();
    window.findChild<QPushButton*>(QStringLiteral("Command1_1"))->click();
    run.totalMs = clock.nsecsElapsed() / 1e6;
    beat.stop();
    run.longestGapMs = longestGap / 1e6;
    run.longestRemovalMs = longestRemoval / 1e6;
    run.left = window.File1->listCount();
    return run;
}

} // namespace

int main(int argc, char* argv[])
{
    // A real display when there is one; offscreen otherwise, so that the bench always runs.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    {
        // The accessibility bridge turns itself on asynchronously, once it has found its bus.
        QWidget probe;
        probe.show();
        const QDeadlineTimer deadline(1500);
        while (!QAccessible::isActive() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    std::printf("platform %s, accessibility %s, %d files, temporary folder %s\n",
                qPrintable(QApplication::platformName()),
                QAccessible::isActive() ? "active" : "off", count, qPrintable(QDir::tempPath()));

    std::vector<double> unlinkRuns;
    std::vector<double> removalRuns;
    std::vector<double> totalRuns;
    std::vector<double> gapRuns;
    for (int run = 0; run < runs; ++run) {
        const double unlinkMs = floorUnlink(count);
        const double findMs = floorFind(count);
        const double removalMs = floorRemoval(count);
        const WindowRun window = deleteAllInWindow(count);
        std::printf(
            "run %d: floors: unlink %.1f ms, find -delete %.1f ms, removal with checks "
            "%.1f ms | window: %d listed, delete-all %.1f ms (2 x unlink + 200 ms = %.1f ms), "
            "longest "
            "gap between event batches %.2f ms, longest single removal %.2f ms, left %d\n",
            run + 1, unlinkMs, findMs, removalMs, window.listed, window.totalMs, 2 * unlinkMs + 200,
            window.longestGapMs, window.longestRemovalMs, window.left);
        std::fflush(stdout);
        unlinkRuns.push_back(unlinkMs);
        removalRuns.push_back(removalMs);
        totalRuns.push_back(window.totalMs);
        gapRuns.push_back(window.longestGapMs);
    }
    // The medians, one figure a line, for scripts (scripts/bench).
    std::printf("figure files %d\n", count);
    std::printf("figure unlink_floor_ms %.1f\n", median(unlinkRuns));
    std::printf("figure removal_floor_ms %.1f\n", median(removalRuns));
    std::printf("figure delete_all_ms %.1f\n", median(totalRuns));
    std::printf("figure longest_gap_ms %.2f\n", median(gapRuns));
    return 0;
}
