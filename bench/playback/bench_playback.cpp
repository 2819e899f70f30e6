// SPDX-License-Identifier: GPL-3.0-or-later
// Playback figures for a 20 s 1280x720 25 fps H.264 recording in the playback area:
//   - time from MediaFile + Play to the first picture drawn,
//   - the speed reached at x16, as a share of 16,
//   - processor time and peak memory while playing at x1;
// for a 2 s 4K UHD recording (5 fps), played three times:
//   - the longest time between two turns of the event loop while it plays;
// and for a file holding one 16000x16000 picture, which the decoder refuses:
//   - how long the user-interface thread is held when it is replaced or closed while the player
//     is still opening it, and the longest time between two turns of the event loop meanwhile,
//   - the peak memory while it is opened, refused, replaced and closed;
// and snapshots of the 4K UHD recording, paused at 1 s, saved at its own size (3840x2160 PNG):
//   - the time from the request to the file saved, the longest time between two turns of the
//     event loop meanwhile, and the peak memory.
//
// bench_playback [--size WxH] [--large FILE] [clip]
// The area is 329x288 (its design size) unless --size says otherwise. Runs on the offscreen
// platform unless QT_QPA_PLATFORM names another.

#include "playback/mpvplayback.h"
#include "playback/transportbar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <sys/resource.h>

#include <functional>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

namespace {

constexpr double kClipSeconds = 20;
constexpr int kTimeoutMs = 120000;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Resident and peak resident memory of the process, in MiB, from /proc/self/status.
std::pair<double, double> memoryMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    double rss = 0;
    double peak = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            const auto value = [&] {
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
            };
            if (line.startsWith("VmRSS:"))
                rss = value();
            else if (line.startsWith("VmHWM:"))
                peak = value();
        }
    }
    return {rss, peak};
}

// Sets the peak resident memory back to the current figure.
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The longest time between two turns of the event loop while it runs: a timer that asks to fire
// every millisecond notes the gaps between its calls.
class StallMeter
{
public:
    StallMeter()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_clock.isValid())
                m_longest = std::max(m_longest, m_clock.nsecsElapsed() / 1e6);
            m_clock.start();
        });
        m_timer.start(1);
    }
    double longestMs() const { return m_longest; }
    // A call made from the event loop counts as a stall of its own length, also when the timer
    // could not have fired in between.
    double time(const std::function<void()>& call)
    {
        QElapsedTimer clock;
        clock.start();
        call();
        const double ms = clock.nsecsElapsed() / 1e6;
        m_longest = std::max(m_longest, ms);
        return ms;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_longest = 0;
};

// Runs the event loop until `signal` of `sender` fires; returns the wait in ms, -1 on timeout.
template <typename Signal>
double waitFor(const MpvPlayback* sender, Signal signal)
{
    QEventLoop loop;
    bool fired = false;
    const auto connection = QObject::connect(sender, signal, &loop, [&] {
        fired = true;
        loop.quit();
    });
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    loop.exec();
    QObject::disconnect(connection);
    return fired ? clock.nsecsElapsed() / 1e6 : -1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // libmpv reads numbers in the C locale only

    QSize areaSize(329, 288);
    QByteArray clip = REPLAY_BENCH_CLIP;
    QByteArray large = REPLAY_BENCH_LARGE_PICTURE;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--size") && i + 1 < args.size()) {
            const QStringList wh = args[++i].split(QLatin1Char('x'));
            areaSize = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        } else if (args[i] == QLatin1String("--large") && i + 1 < args.size()) {
            large = QFile::encodeName(args[++i]);
        } else {
            clip = QFile::encodeName(args[i]);
        }
    }
    if (!QFile::exists(QFile::decodeName(clip))) {
        std::fprintf(stderr, "clip %s not found\n", clip.constData());
        return 1;
    }

    QTextStream out(stdout);
    QString figures; // appended after the report, one figure a line
    const auto [rssStart, peakStart] = memoryMiB();

    MpvPlayback area(QByteArrayLiteral("null"));
    area.resize(areaSize);
    area.show();
    QApplication::processEvents();

    out << "clip: " << QFile::decodeName(clip) << "\n";
    out << "area: " << areaSize.width() << "x" << areaSize.height() << " (platform "
        << QGuiApplication::platformName() << ")\n\n";

    // 1. MediaFile + Play to the first picture of the file: the very first open, opens with
    //    nothing open before, and opens that replace a file playing at that moment.
    const auto openAndTime = [&] {
        QElapsedTimer clock;
        clock.start();
        area.MediaFile(clip);
        area.Play();
        return waitFor(&area, &MpvPlayback::frameRendered) < 0 ? -1.0 : clock.nsecsElapsed() / 1e6;
    };
    const auto settle = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    const double cold = openAndTime();
    std::vector<double> fromClosed;
    std::vector<double> replacing;
    for (int run = 0; run < 10; ++run) {
        area.Stop();
        area.MediaFile(QByteArray());
        settle(200);
        fromClosed.push_back(openAndTime());
        settle(300);
        replacing.push_back(openAndTime());
        settle(300);
    }
    area.Stop();
    area.MediaFile(QByteArray());
    const auto summary = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return QStringLiteral("median %1 ms, max %2 ms")
            .arg(values[values.size() / 2], 0, 'f', 1)
            .arg(values.back(), 0, 'f', 1);
    };
    out << "first picture after MediaFile+Play (goal < 100 ms):\n"
        << "  first open of the program: " << Qt::fixed << qSetRealNumberPrecision(1) << cold
        << " ms\n"
        << "  nothing open before (10 runs): " << summary(fromClosed) << "\n"
        << "  replacing a playing file (10 runs): " << summary(replacing) << "\n";

    // 2. The whole clip at x1: processor time and memory.
    int frames = 0;
    QObject::connect(&area, &MpvPlayback::frameRendered, [&] { ++frames; });
    area.PlaySpeed(1);
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    area.MediaFile(clip);
    area.Play();
    area.ContinuousPlay(true);
    const bool endedAtX1 = waitFor(&area, &MediaPlayBack::PlaybackEnded) >= 0;
    const double wallX1 = wall.nsecsElapsed() / 1e9;
    const double cpuX1 = cpuSeconds() - cpuBefore;
    const int framesX1 = frames;
    const auto [rssX1, peakX1] = memoryMiB();
    out << "x1: " << (endedAtX1 ? "" : "DID NOT END ") << "played in " << qSetRealNumberPrecision(2)
        << wallX1 << " s, " << framesX1 << " pictures drawn, processor time " << cpuX1 << " s ("
        << qSetRealNumberPrecision(1) << 100 * cpuX1 / wallX1 << "% of one core)\n";
    out << "memory: before the area " << rssStart << " MiB, after playing at x1 " << rssX1
        << " MiB, peak " << peakX1 << " MiB   goal < 150 MB\n";

    // 3. The whole clip at x16.
    frames = 0;
    area.PlaySpeed(16);
    wall.restart();
    area.MediaFile(clip);
    area.Play();
    area.ContinuousPlay(true);
    double firstPictureMs = waitFor(&area, &MpvPlayback::frameRendered);
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    const bool endedAtX16 =
        firstPictureMs >= 0 && waitFor(&area, &MediaPlayBack::PlaybackEnded) >= 0;
    const double playSeconds = sinceFirst.nsecsElapsed() / 1e9;
    const double totalSeconds = wall.nsecsElapsed() / 1e9;
    const double achieved = kClipSeconds / playSeconds;
    out << "x16: " << (endedAtX16 ? "" : "DID NOT END ") << "played in "
        << qSetRealNumberPrecision(3) << playSeconds << " s from the first picture ("
        << totalSeconds << " s from MediaFile), " << frames << " pictures drawn\n";
    out << "x16 achieved: " << qSetRealNumberPrecision(2) << achieved << "x = " << achieved / 16
        << " of 16   goal >= 0.95\n";
    out << "peak memory overall: " << qSetRealNumberPrecision(1) << memoryMiB().second << " MiB\n";
    {
        // The same figures one a line, for scripts (scripts/bench).
        std::vector<double> sorted = fromClosed;
        std::sort(sorted.begin(), sorted.end());
        QTextStream(&figures) << "figure first_picture_ms " << sorted[sorted.size() / 2] << "\n"
                              << "figure x16_share " << achieved / 16 << "\n"
                              << "figure memory_peak_mib " << peakX1 << "\n";
    }

    // 4. The largest recordings: 4K UHD, scaled down to full HD by the player before the window
    //    draws them.
    area.Stop();
    area.MediaFile(QByteArray());
    area.PlaySpeed(1);
    settle(300);
    {
        const QByteArray uhd = REPLAY_BENCH_UHD_CLIP;
        StallMeter meter;
        bool played = true;
        for (int run = 0; run < 3; ++run) {
            area.MediaFile(uhd);
            area.Play();
            area.ContinuousPlay(true);
            played = waitFor(&area, &MediaPlayBack::PlaybackEnded) >= 0 && played;
        }
        out << "\n4K UHD recording (3 runs): " << (played ? "" : "DID NOT END ")
            << "longest time between two turns of the event loop: " << qSetRealNumberPrecision(1)
            << meter.longestMs() << " ms   goal < 100 ms\n";
    }

    // 5. The picture too large, 10 runs each: opened and left to be refused; replaced by the
    //    recording while the player is still opening it; closed (Stop, MediaFile("")) likewise.
    area.Stop();
    area.MediaFile(QByteArray());
    area.PlaySpeed(1);
    settle(300);
    resetPeakMemory();
    const double rssBefore = memoryMiB().first;
    bool refusedEachTime = true;
    std::vector<double> refusal;
    std::vector<double> replaceCalls;
    std::vector<double> nextPicture;
    std::vector<double> closeCalls;
    {
        StallMeter meter;
        for (int run = 0; run < 10; ++run) {
            QElapsedTimer clock;
            clock.start();
            area.MediaFile(large);
            area.Play();
            area.ContinuousPlay(true);
            refusedEachTime = waitFor(&area, &MediaPlayBack::PlaybackEnded) >= 0 &&
                              !area.message().isEmpty() && refusedEachTime;
            refusal.push_back(clock.nsecsElapsed() / 1e6);

            area.MediaFile(large);
            area.Play();
            settle(20);
            clock.restart();
            replaceCalls.push_back(meter.time([&] {
                area.MediaFile(clip);
                area.Play();
            }));
            waitFor(&area, &MpvPlayback::frameRendered);
            nextPicture.push_back(clock.nsecsElapsed() / 1e6);

            area.MediaFile(large);
            area.Play();
            settle(20);
            closeCalls.push_back(meter.time([&] {
                area.Stop();
                area.MediaFile(QByteArray());
            }));
            settle(200);
        }
        out << "\npicture of 16000x16000 (" << QFile::decodeName(large) << "):\n"
            << "  refused (shown as unplayable, end reported) after: " << summary(refusal)
            << (refusedEachTime ? "" : "   NOT REFUSED EVERY TIME") << "\n"
            << "  replaced while being opened, MediaFile+Play took: " << summary(replaceCalls)
            << "; the recording's first picture after " << summary(nextPicture) << "\n"
            << "  closed while being opened, Stop+MediaFile(\"\") took: " << summary(closeCalls)
            << "\n"
            << "  longest time between two turns of the event loop: " << qSetRealNumberPrecision(1)
            << meter.longestMs() << " ms   goal < 100 ms\n";
    }
    out << "  memory: " << rssBefore << " MiB before, peak " << memoryMiB().second
        << " MiB meanwhile (one such picture decoded: 244 MiB)\n";

    // 6. Snapshots of the 4K recording at its own size, paused at 1 s.
    area.Stop();
    area.MediaFile(QByteArray());
    settle(300);
    {
        QTemporaryDir pictures;
        area.setSnapshotFolder(pictures.path());
        area.MediaFile(REPLAY_BENCH_UHD_CLIP);
        waitFor(&area, &MpvPlayback::frameRendered);
        Q_EMIT area.transportBar()->seekRequested(1.0);
        settle(1000);
        resetPeakMemory();
        const double rssBeforeSnapshots = memoryMiB().first;
        std::vector<double> snapshotTimes;
        bool saved = true;
        StallMeter meter;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer clock;
            clock.start();
            area.takeSnapshot();
            saved = waitFor(&area, &MpvPlayback::snapshotSaved) >= 0 && saved;
            snapshotTimes.push_back(clock.nsecsElapsed() / 1e6);
        }
        out << "\nsnapshot of the 4K UHD recording at 3840x2160 (5 runs): "
            << (saved ? "" : "NOT SAVED EVERY TIME ") << summary(snapshotTimes) << "\n"
            << "  longest time between two turns of the event loop: " << qSetRealNumberPrecision(1)
            << meter.longestMs() << " ms; memory " << rssBeforeSnapshots << " MiB before, peak "
            << memoryMiB().second << " MiB\n";
    }
    out.flush();
    std::fputs(figures.toUtf8().constData(), stdout);
    return endedAtX1 && endedAtX16 && refusedEachTime ? 0 : 1;
}
