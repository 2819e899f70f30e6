#include "core/playback/recordingcheck.h"

#include "core/files/fsutil.h"

#include <cerrno>
#include <fcntl.h>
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

} // namespace

namespace recordingcheck {

OpenedRecording openRecording(const QByteArray& nativePath)
{
    // The one way the program opens a file without blocking: looked at first, so that no FIFO or
    // device is opened, and looked at again once open. What the check found is what the
    // descriptor refers to, so what the player reads is what was checked.
    fsutil::OpenedFile file = fsutil::openRegularFile(nativePath);
    if (file.notAFile)
        return {RecordingProblem::NotAFile};
    if (!file.fd)
        return {problemFromErrno(file.error), -1, file.error};
    if (file.size == 0)
        return {RecordingProblem::Empty};
    // Reads of a regular file never wait anyway; the flag only served the open.
    const int fd = file.fd.get();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return {RecordingProblem::None, file.fd.release()};
}

RecordingProblem checkRecording(const QByteArray& nativePath)
{
    const OpenedRecording opened = openRecording(nativePath);
    if (opened.fd >= 0)
        ::close(opened.fd);
    return opened.problem;
}

} // namespace recordingcheck
