// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/newfile.h"

#include <QRandomGenerator>
#include <QStringBuilder>

#include <cerrno>
#include <utility>

#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fsutil {

namespace {

// The file system has no unnamed files (O_TMPFILE), or no hard links (linkat): FAT and exFAT,
// through the kernel or through FUSE, and network shares refuse them with any of these.
bool refusedByFileSystem(int error)
{
    return error == EOPNOTSUPP || error == EPERM || error == EINVAL || error == ENOSYS ||
           error == EMLINK || error == EISDIR;
}

// renameat2() does not know RENAME_NOREPLACE here (FUSE file systems, older kernels).
bool noReplaceRefused(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

bool sameFile(int fd, int dirFd, const char* name)
{
    struct stat a, b;
    return ::fstat(fd, &a) == 0 && ::fstatat(dirFd, name, &b, AT_SYMLINK_NOFOLLOW) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

NewFile::NewFile(NewFile&& other) noexcept
    : m_dir(other.m_dir), m_fd(std::move(other.m_fd)),
      m_hiddenName(std::exchange(other.m_hiddenName, QByteArray())), m_published(other.m_published)
{}

NewFile& NewFile::operator=(NewFile&& other) noexcept
{
    if (this != &other) {
        discard();
        m_dir = other.m_dir;
        m_fd = std::move(other.m_fd);
        m_hiddenName = std::exchange(other.m_hiddenName, QByteArray());
        m_published = other.m_published;
    }
    return *this;
}

NewFile::~NewFile()
{
    discard();
}

Result<void> NewFile::create(int dirFd, const QByteArray& tag, mode_t mode, bool unnamed)
{
    discard();
    m_dir = dirFd;
    m_published = false;
    if (unnamed) {
        m_fd.reset(::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
        if (m_fd)
            return {};
        // Anything but "this file system has no unnamed files" is a real failure.
        const int error = errno;
        if (!refusedByFileSystem(error))
            return Failure{error};
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = kPartialPrefix + tag + QByteArray::number(::getpid()) + '-' +
                                QByteArray::number(QRandomGenerator::global()->generate(), 36);
        m_fd.reset(::openat(dirFd, name.constData(),
                            O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!m_fd) {
            if (errno != EEXIST)
                return lastFailure();
            continue;
        }
        // Locked while this object has it, so that removeLeftovers() tells it from what a killed
        // run left. Should a cleanup have taken the new file between its making and this lock (it
        // then holds the lock, or has removed the name), another name is made.
        // A file system without locks (EINVAL, ENOLCK) keeps its files unlocked: no cleanup can
        // lock them either, so none removes them.
        const int lockError = ::flock(m_fd.get(), LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
        if (lockError != EWOULDBLOCK && sameFile(m_fd.get(), dirFd, name.constData())) {
            m_hiddenName = name;
            return {};
        }
        m_fd.reset(); // the cleanup that holds it removes it
    }
    return Failure{EEXIST};
}

Result<void> NewFile::publish(const QByteArray& name)
{
    if (!m_fd || m_published)
        return Failure{EBADF};
    if (!m_hiddenName.isEmpty()) {
        if (::linkat(m_dir, m_hiddenName.constData(), m_dir, name.constData(), 0) == 0) {
            ::unlinkat(m_dir, m_hiddenName.constData(), 0);
        } else {
            const int error = errno;
            if (!refusedByFileSystem(error))
                return Failure{error};
            // No hard links here (FAT): a rename that refuses to replace.
            if (::renameat2(m_dir, m_hiddenName.constData(), m_dir, name.constData(),
                            RENAME_NOREPLACE) != 0) {
                const int renameError = errno;
                if (!noReplaceRefused(renameError))
                    return Failure{renameError};
                if (const Result<void> renamed = renameOverReservation(name); !renamed)
                    return renamed;
            }
        }
        m_hiddenName.clear();
        m_published = true;
        return {};
    }
    // linkat() never replaces a name. An unnamed file is reached through /proc by anyone;
    // AT_EMPTY_PATH would need CAP_DAC_READ_SEARCH.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd.get());
    if (::linkat(AT_FDCWD, self.constData(), m_dir, name.constData(), AT_SYMLINK_FOLLOW) != 0) {
        const int error = errno;
        if (error != ENOENT || ::access("/proc/self/fd", F_OK) == 0)
            return Failure{error};
        if (::linkat(m_fd.get(), "", m_dir, name.constData(), AT_EMPTY_PATH) != 0)
            return lastFailure();
    }
    m_published = true;
    return {};
}

// Neither hard links nor a rename that refuses to replace (FAT through FUSE): the name is first
// reserved by making an empty file under it, which fails when the name exists, and the complete
// file is then renamed over that reservation. This is the best such a file system allows: an
// existing file is never replaced, and the name never shows a partial file, only, for the moment
// between the two calls, an empty one. Only a file that another program put under the name in
// that moment, after removing the reservation, could be replaced.
Result<void> NewFile::renameOverReservation(const QByteArray& name)
{
    const Descriptor reservation(::openat(
        m_dir, name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!reservation)
        return lastFailure();
    if (::renameat(m_dir, m_hiddenName.constData(), m_dir, name.constData()) != 0) {
        const int error = errno;
        if (sameFile(reservation.get(), m_dir, name.constData()))
            ::unlinkat(m_dir, name.constData(), 0);
        return Failure{error};
    }
    return {};
}

void removeLeftovers(int dirFd)
{
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (QByteArrayView(entry->d_name).startsWith(NewFile::kPartialPrefix))
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const QByteArray& name : names) {
        const Descriptor fd(::openat(dirFd, name.constData(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat info;
        // Only a regular file no one holds locked, and still under that name.
        if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 ||
            !sameFile(fd.get(), dirFd, name.constData()))
            continue;
        ::unlinkat(dirFd, name.constData(), 0);
    }
}

void NewFile::discard()
{
    if (!m_hiddenName.isEmpty() && m_dir >= 0)
        ::unlinkat(m_dir, m_hiddenName.constData(), 0);
    m_hiddenName.clear();
    m_fd.reset();
}

Result<void> writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return lastFailure();
        }
        if (n == 0)
            return Failure{EIO};
        data += n;
        size -= static_cast<size_t>(n);
    }
    return {};
}

} // namespace fsutil
