#include "core/files/newfile.h"

#include <QRandomGenerator>
#include <QStringBuilder>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace fsutil {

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

Result<void> NewFile::create(int dirFd, const QByteArray& hiddenPrefix, mode_t mode, bool unnamed)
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
        if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL)
            return Failure{error};
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = hiddenPrefix + QByteArray::number(::getpid()) + '-' +
                                QByteArray::number(QRandomGenerator::global()->generate(), 36);
        m_fd.reset(::openat(dirFd, name.constData(),
                            O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, mode));
        if (m_fd) {
            m_hiddenName = name;
            return {};
        }
        if (errno != EEXIST)
            return lastFailure();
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
            if (error != EPERM && error != EOPNOTSUPP && error != EMLINK && error != ENOSYS)
                return Failure{error};
            // No hard links here (FAT): a rename that refuses to replace.
            if (::renameat2(m_dir, m_hiddenName.constData(), m_dir, name.constData(),
                            RENAME_NOREPLACE) != 0)
                return lastFailure();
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
