// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the engine tests share: the made clips, the playback area as the window uses it, and looks
// at the picture and at the process's descriptors.

#include "playback/mpvplayback.h"

#include "support/tempfolder.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <climits>
#include <clocale>

#include <unistd.h>

namespace playbacktest {

// Generous limits: the machines that run the tests are shared and slow at times. They only bound
// how long a failing test waits; a passing one moves on as soon as the event arrives.
inline constexpr int kWaitMs = 20000;

inline QString dataFile(const QString& name)
{
    return qEnvironmentVariable("REPLAY_TEST_DATA") + QLatin1Char('/') + name;
}

// Copies a made clip into `folder` under `name` (recordings are *.hgd whatever their format).
inline QByteArray copyClip(TempFolder& folder, const QString& clip, const QString& name)
{
    const QString target = folder.filePath(name);
    if (!QFile::copy(dataFile(clip), target))
        qFatal("test clip %s missing; build the playback_test_clips target", qPrintable(clip));
    return QFile::encodeName(target);
}

// Whether this process holds a descriptor on the file at `canonicalPath`.
inline bool hasDescriptorOn(const QByteArray& canonicalPath)
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        const QByteArray link = QFile::encodeName(fds.filePath(entry));
        char target[PATH_MAX];
        const ssize_t n = ::readlink(link.constData(), target, sizeof target);
        if (n > 0 && QByteArray(target, int(n)) == canonicalPath)
            return true;
    }
    return false;
}

// Share of pixels that are clearly not black.
inline double litShare(const QImage& image)
{
    if (image.isNull())
        return 0;
    qint64 lit = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            lit += qRed(line[x]) + qGreen(line[x]) + qBlue(line[x]) > 60;
    }
    return double(lit) / (qint64(image.width()) * image.height());
}

// libmpv reads numbers in the C locale only, and starts in no other; the program sets it in
// main(), a test program before its first player (after QApplication has set the locale).
struct EngineLocale
{
    EngineLocale() { std::setlocale(LC_NUMERIC, "C"); }
};

// The playback area at its design size, silent, shown on the offscreen screen.
struct Area
{
    Area()
    {
        widget.resize(329, 288);
        widget.show();
    }
    EngineLocale locale;
    MpvPlayback widget{QByteArrayLiteral("null")};
    QSignalSpy ended{&widget, &MediaPlayBack::PlaybackEnded};
    QSignalSpy frames{&widget, &MpvPlayback::frameRendered};

    // What the window does when a recording is selected.
    void open(const QByteArray& path, bool continuous = true)
    {
        widget.LoadFlag(false);
        widget.MediaFile(path);
        widget.Play();
        if (continuous)
            widget.ContinuousPlay(true);
    }
};

} // namespace playbacktest
