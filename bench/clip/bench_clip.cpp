// SPDX-License-Identifier: GPL-3.0-or-later
// The clip cutter as the window's worker runs it, for scripts/bench-clip, which makes the
// recording and times this beside `ffmpeg -ss IN -to OUT -i RECORDING -c copy` as a process:
//
//   bench_clip cut RECORDING IN OUT DEST   cuts the range IN to OUT (seconds) of RECORDING into
//                                          the folder DEST with clip::cut() and prints what it
//                                          wrote, its offsets and the time it took. Exit 0 when
//                                          the clip was written.

#include "core/export/clip.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 6 || std::strcmp(argv[1], "cut") != 0) {
        std::fprintf(stderr, "usage: %s cut RECORDING IN OUT DEST\n", argv[0]);
        return 2;
    }
    clip::Request request;
    request.recording = QByteArray(argv[2]);
    request.in = std::atof(argv[3]);
    request.out = std::atof(argv[4]);
    request.destination = QByteArray(argv[5]);
    QElapsedTimer clock;
    clock.start();
    const clip::Result result = clip::cut(request);
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (result.problem != clip::Problem::None) {
        std::fprintf(stderr, "%s\n", qPrintable(clip::message(result)));
        return 1;
    }
    std::printf("%s: %.3f to %.3f s, %lld packets, in %.3f s\n", result.name.constData(),
                result.start, result.end, static_cast<long long>(result.packets), seconds);
    return 0;
}
