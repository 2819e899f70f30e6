#include "core/playback/snapshot.h"

#include "core/files/fsutil.h"
#include "core/files/newfile.h"
#include "core/recorder/recording.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace snapshot {
namespace {

// A copy number past which save() gives up (EEXIST) rather than try on.
constexpr int kMaxCopies = 9999;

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

// Writes `data` and waits for it to reach the disk: a full disk may only show then. 0, or the
// errno.
int writeOut(int fd, const QByteArray& data)
{
    if (const int error = fsutil::writeAll(fd, data.constData(), std::size_t(data.size())))
        return error;
    return ::fdatasync(fd) == 0 || errno == EINVAL ? 0 : errno;
}

// Gives the complete file its name through `link`: the first free copy number. Returns the
// name given, or sets errno and returns an empty name.
template <typename Link>
QByteArray giveName(const QByteArray& recordingPath, double seconds, Link link)
{
    for (int copy = 1; copy <= kMaxCopies; ++copy) {
        const QByteArray name = fileName(recordingPath, seconds, copy);
        if (link(name))
            return name;
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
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
    QByteArray name = baseName(recordingPath) + '_' + positionForName(seconds).toLatin1();
    if (copy > 1)
        name += '-' + QByteArray::number(copy);
    return name + ".png";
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

Saved save(const QString& folder, const QByteArray& recordingPath, double seconds,
           const QByteArray& data)
{
    Saved saved;
    const QByteArray folderPath = fsutil::nativePath(folder);
    if (!fsutil::isUsableNativePath(folderPath)) {
        saved.error = ENOENT;
        return saved;
    }
    const fsutil::Descriptor dir(
        ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        saved.error = errno;
        return saved;
    }
    const auto done = [&](const QByteArray& name) {
        saved.path = fsutil::pathFromNative(fsutil::joinNativePath(folder, name));
    };

    // Named once complete (fsutil::NewFile): nothing is ever seen half written, nothing replaced.
    fsutil::NewFile file;
    int error = file.create(dir.get(), QByteArrayLiteral(".snapshot-"), 0666);
    if (!error)
        error = writeOut(file.fd(), data);
    if (error) {
        saved.error = error;
        return saved;
    }
    const QByteArray name = giveName(recordingPath, seconds, [&](const QByteArray& n) {
        errno = file.publish(n);
        return errno == 0;
    });
    if (name.isEmpty())
        saved.error = errno;
    else
        done(name);
    return saved;
}

QString errorText(int error)
{
    switch (error) {
    case 0:
        return {};
    case EACCES:
    case EPERM:
        return QStringLiteral("沒有寫入這個資料夾的權限。");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁碟空間不足。");
    case EROFS:
        return QStringLiteral("這個資料夾在唯讀的磁碟上。");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("資料夾不存在。");
    case EEXIST:
        return QStringLiteral("同名的檔案太多。");
    default:
        return fsutil::systemErrorText(error);
    }
}

} // namespace snapshot
