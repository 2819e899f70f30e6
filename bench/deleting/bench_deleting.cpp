// Delete-all of a long listed day: how long the whole loop takes and the longest gap between two
// event batches the window processes meanwhile (what a user feels as a frozen window).
//
//   QT_QPA_PLATFORM=offscreen build/bin/bench_deleting [count] [runs]

#include "common/programstate.h"
#include "controls/filelistbox.h"
#include "replay/replay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    for (int run = 0; run < runs; ++run) {
        QTemporaryDir dir;
        for (int i = 0; i < count; ++i) {
            // 260315-hhmmssAR.hgd, all of one day
            QFile f(dir.path() +
                    QStringLiteral("/260315-%1AR.hgd").arg(i, 6, 10, QLatin1Char('0')));
            f.open(QIODevice::WriteOnly);
        }
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        ProgramState state;
        ReplayServices services;
        qint64 longestUnlink = 0;
        services.removeFile = [&longestUnlink](const QByteArray& path) {
            QElapsedTimer t;
            t.start();
            const bool ok = ::unlink(path.constData()) == 0;
            longestUnlink = std::max(longestUnlink, t.nsecsElapsed());
            return ok;
        };
        Replay window(state, services);
        QDir::setCurrent(previous);
        window.show();
        window.File1->setListIndex(0); // opens one, which enables the delete buttons
        const int listed = window.File1->listCount();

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
        const qint64 total = clock.nsecsElapsed();
        beat.stop();
        std::printf("run %d: %d listed, delete-all %.1f ms, longest gap between event batches "
                    "%.2f ms (longest single unlink %.2f ms), left %d\n",
                    run + 1, listed, total / 1e6, longestGap / 1e6, longestUnlink / 1e6,
                    window.File1->listCount());
    }
    return 0;
}
