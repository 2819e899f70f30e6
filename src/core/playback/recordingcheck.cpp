#include "core/playback/recordingcheck.h"

#include "core/files/fsutil.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>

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
        return {RecordingProblem::NotAFile, {}, 0};
    if (!file.fd)
        return {problemFromErrno(file.error), {}, file.error};
    if (file.size == 0)
        return {RecordingProblem::Empty, {}, 0};
    // Reads of a regular file never wait anyway; the flag only served the open.
    const int fd = file.fd.get();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return {RecordingProblem::None, std::move(file.fd)};
}

RecordingProblem checkRecording(const QByteArray& nativePath)
{
    return openRecording(nativePath).problem;
}

} // namespace recordingcheck
