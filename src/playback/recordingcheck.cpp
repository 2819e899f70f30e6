#include "playback/recordingcheck.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QFile>
#include <QFileInfo>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifndef Q_OS_WIN
namespace {

RecordingProblem problemFromErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return RecordingProblem::Missing;
    case EACCES:
    case EPERM:
        return RecordingProblem::NoPermission;
    default:
        return RecordingProblem::Unreadable;
    }
}

} // namespace
#endif

RecordingProblem checkRecording(const QByteArray& nativePath)
{
    if (nativePath.isEmpty() || nativePath.contains('\0'))
        return RecordingProblem::Missing;
#ifdef Q_OS_WIN
    const QFileInfo info(QFile::decodeName(nativePath));
    if (!info.exists())
        return RecordingProblem::Missing;
    if (!info.isFile())
        return RecordingProblem::NotAFile;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return file.error() == QFileDevice::PermissionsError ? RecordingProblem::NoPermission
                                                             : RecordingProblem::Unreadable;
    return file.size() == 0 ? RecordingProblem::Empty : RecordingProblem::None;
#else
    struct stat before
    {};
    if (::stat(nativePath.constData(), &before) != 0)
        return problemFromErrno(errno);
    if (!S_ISREG(before.st_mode))
        return RecordingProblem::NotAFile;

    // O_NONBLOCK: should the path have been swapped for a FIFO since the stat above, the open
    // still returns at once, and the fstat below turns it away.
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return problemFromErrno(errno);
    struct stat opened
    {};
    RecordingProblem result = RecordingProblem::None;
    if (::fstat(fd, &opened) != 0)
        result = RecordingProblem::Unreadable;
    else if (!S_ISREG(opened.st_mode))
        result = RecordingProblem::NotAFile;
    else if (opened.st_size == 0)
        result = RecordingProblem::Empty;
    ::close(fd);
    return result;
#endif
}
