// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/playback/recordingcheck.h"

#include "core/files/fsutil.h"
#include "core/logging.h"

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
    // The one way the program opens a recording without blocking: looked at first, so that no
    // FIFO or device is opened, and looked at again once open; a link only to a file of its own
    // folder. What the check found is what the descriptor refers to, so what the player reads is
    // what was checked.
    fsutil::OpenedFile file = fsutil::openRecordingFile(nativePath);
    if (file.outsideFolder) {
        qCWarning(logging::lcFiles).noquote()
            << QStringLiteral("%1 is a link out of its folder, to %2: not opened")
                   .arg(fsutil::displayName(nativePath), fsutil::displayName(file.linkTarget));
        return {RecordingProblem::NotAFile, {}, 0};
    }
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
