#include "playback/recordingcheck.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

OpenedRecording failed(int error)
{
    return {problemFromErrno(error), -1, error};
}

} // namespace

namespace recordingcheck {

OpenedRecording openRecording(const QByteArray& nativePath)
{
    if (nativePath.isEmpty() || nativePath.contains('\0'))
        return {RecordingProblem::Missing};
    struct stat before
    {};
    if (::stat(nativePath.constData(), &before) != 0)
        return failed(errno);
    if (!S_ISREG(before.st_mode))
        return {RecordingProblem::NotAFile};

    // O_NONBLOCK: should the path have been swapped for a FIFO since the stat above, the open
    // still returns at once, and the fstat below turns it away. The descriptor is checked, not the
    // path, so what the player reads is what was checked.
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return failed(errno);
    struct stat opened
    {};
    RecordingProblem problem = RecordingProblem::None;
    int error = 0;
    if (::fstat(fd, &opened) != 0) {
        problem = RecordingProblem::Unreadable;
        error = errno;
    } else if (!S_ISREG(opened.st_mode)) {
        problem = RecordingProblem::NotAFile;
    } else if (opened.st_size == 0) {
        problem = RecordingProblem::Empty;
    }
    if (problem != RecordingProblem::None) {
        ::close(fd);
        return {problem, -1, error};
    }
    // Reads of a regular file never wait anyway; the flag only served the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return {RecordingProblem::None, fd};
}

RecordingProblem checkRecording(const QByteArray& nativePath)
{
    const OpenedRecording opened = openRecording(nativePath);
    if (opened.fd >= 0)
        ::close(opened.fd);
    return opened.problem;
}

} // namespace recordingcheck
