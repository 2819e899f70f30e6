// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/playback/snapshot.h"

#include "core/files/errortext.h"
#include "core/files/fsutil.h"
#include "core/files/newfile.h"
#include "core/names/utf8.h"
#include "core/recorder/recording.h"

#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace snapshot {
namespace {

// A copy number past which save() gives up (EEXIST) rather than try on.
constexpr int kMaxCopies = 9999;
// The longest name a folder entry can have on the file systems the program writes to.
constexpr qsizetype kMaxNameBytes = 255;

// The first `bytes` bytes of `name` or fewer, never ending inside a character: a byte that is
// not valid UTF-8 counts as a character of its own.
QByteArray cutOnCharacter(const QByteArray& name, qsizetype bytes)
{
    const std::string_view text(name.constData(), std::size_t(name.size()));
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        utf8::decode(text, pos);
        if (pos > std::size_t(std::max<qsizetype>(bytes, 0)))
            break;
        end = pos;
    }
    return name.left(qsizetype(end));
}

qint64 milliseconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    return std::llround(seconds * 1000);
}

QString position(double seconds, QChar separator)
{
    const qint64 ms = milliseconds(seconds);
    return QStringLiteral("%1%2%3.%4")
        .arg(ms / 60000, 2, 10, QLatin1Char('0'))
        .arg(separator)
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QByteArray baseName(const QByteArray& path)
{
    QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot > 0)
        name.truncate(dot);
    return name;
}

// Writes `data` and waits for it to reach the disk: a full disk may only show then.
fsutil::Result<void> writeOut(int fd, const QByteArray& data)
{
    if (auto written = fsutil::writeAll(fd, data.constData(), std::size_t(data.size())); !written)
        return written;
    if (::fdatasync(fd) != 0 && errno != EINVAL)
        return fsutil::lastFailure();
    return {};
}

// Gives the complete file its name: the first free copy number. The name given, or why none was.
fsutil::Result<QByteArray> giveName(fsutil::NewFile& file, const QByteArray& recordingPath,
                                    double seconds)
{
    for (int copy = 1; copy <= kMaxCopies; ++copy) {
        const QByteArray name = fileName(recordingPath, seconds, copy);
        const fsutil::Result<void> published = file.publish(name);
        if (published)
            return name;
        if (published.error() != EEXIST)
            return published.failure();
    }
    return fsutil::Failure{EEXIST};
}

} // namespace

QString defaultFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty()) {
        struct stat info;
        const QByteArray native = QFile::encodeName(pictures);
        if (::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            return fsutil::pathFromNative(native);
    }
    return fsutil::pathFromNative(
        QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::HomeLocation)));
}

QString positionForName(double seconds)
{
    return position(seconds, QLatin1Char('-'));
}

QString positionText(double seconds)
{
    return position(seconds, QLatin1Char(':'));
}

QByteArray fileName(const QByteArray& recordingPath, double seconds, int copy)
{
    QByteArray suffix = '_' + positionForName(seconds).toLatin1();
    if (copy > 1)
        suffix += '-' + QByteArray::number(copy);
    suffix += ".png";
    // A name the folder could not hold is cut, the position and ".png" kept; the picture's text
    // keeps the recording's whole name (textFields).
    return cutOnCharacter(baseName(recordingPath), kMaxNameBytes - suffix.size()) + suffix;
}

std::vector<std::pair<QString, QString>> textFields(const QByteArray& recordingPath, double seconds)
{
    const QString name = fsutil::displayName(baseName(recordingPath));
    return {
        {QStringLiteral("Source"), fsutil::displayName(recordingPath)},
        {QStringLiteral("Position"), positionText(seconds)},
        {QStringLiteral("Recorded"),
         recording::dateText(name) + QLatin1Char(' ') + recording::timeText(name)},
    };
}

fsutil::Result<QString> save(const QString& folder, const QByteArray& recordingPath, double seconds,
                             const QByteArray& data)
{
    const fsutil::Result<fsutil::Descriptor> dir =
        fsutil::openFolderDescriptor(fsutil::nativePath(folder));
    if (!dir)
        return dir.failure();

    // Named once complete (fsutil::NewFile): nothing is ever seen half written, nothing replaced.
    // What an earlier snapshot (or export) killed while writing left here goes.
    fsutil::removeLeftovers(dir->get());
    fsutil::NewFile file;
    if (auto made = file.create(dir->get(), QByteArrayLiteral("snapshot-"), 0666); !made)
        return made.failure();
    if (auto written = writeOut(file.fd(), data); !written)
        return written.failure();
    const fsutil::Result<QByteArray> name = giveName(file, recordingPath, seconds);
    if (!name)
        return name.failure();
    return fsutil::pathFromNative(fsutil::joinNativePath(folder, *name));
}

QString notTakenText(const QString& reason)
{
    return QStringLiteral("無法擷取畫面：%1").arg(reason);
}

QString tooManyText()
{
    return QStringLiteral("未擷取畫面：還有太多畫面等待儲存，請稍候再試。");
}

QString notEncodedReason()
{
    return QStringLiteral("無法產生 PNG 圖檔。");
}

QString notSavedText(const QString& folder, int error)
{
    return QStringLiteral("無法儲存擷取的畫面到\n%1\n%2")
        .arg(fsutil::displayPath(folder), fsutil::errorText(error));
}

} // namespace snapshot
