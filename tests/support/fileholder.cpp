// SPDX-License-Identifier: GPL-3.0-or-later
#include "fileholder.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// "ready" carries the child's one-byte answer. The write end of "release" stays with the parent
// until release() closes it. O_CLOEXEC keeps these pipes out of programs started later.
FileHolder::FileHolder(const QByteArray& nativePath, Access access)
{
    int ready[2];
    int release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return;
    if (::pipe2(release, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    // O_NONBLOCK keeps the open of a FIFO with no peer from blocking.
    const int flags = (access == Writing ? O_WRONLY | O_APPEND : O_RDONLY) | O_NONBLOCK;
    m_child = ::fork();
    if (m_child == 0) {
        // Only async-signal-safe calls here: the test program may have threads.
        ::close(ready[0]);
        ::close(release[1]);
        const int fd = ::open(nativePath.constData(), flags);
        const char answer = fd >= 0 ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        char byte;
        // read() returns 0 once the parent closes the write end, and only then does the child end.
        while (::read(release[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    m_release = release[1];
    char answer = 'n';
    // If fork() failed, m_child is negative, nothing is read, and the answer stays 'n'.
    if (m_child > 0) {
        while (::read(ready[0], &answer, 1) < 0 && errno == EINTR) {
        }
    }
    ::close(ready[0]);
    m_holds = answer == 'y';
}

FileHolder::~FileHolder()
{
    release();
}

void FileHolder::release()
{
    // Each step resets its field, so calling release() again, or from the destructor afterwards,
    // does nothing more.
    if (m_release >= 0) {
        ::close(m_release);
        m_release = -1;
    }
    if (m_child > 0) {
        int status = 0;
        while (::waitpid(m_child, &status, 0) < 0 && errno == EINTR) {
        }
        m_child = -1;
    }
    m_holds = false;
}
