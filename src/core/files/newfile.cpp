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

int NewFile::create(int dirFd, const QByteArray& hiddenPrefix, mode_t mode, bool unnamed)
{
    discard();
    m_dir = dirFd;
    m_published = false;
    if (unnamed) {
        m_fd.reset(::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
        if (m_fd)
            return 0;
        // Anything but "this file system has no unnamed files" is a real failure.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return errno;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = hiddenPrefix + QByteArray::number(::getpid()) + '-' +
                                QByteArray::number(QRandomGenerator::global()->generate(), 36);
        m_fd.reset(::openat(dirFd, name.constData(),
                            O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, mode));
        if (m_fd) {
            m_hiddenName = name;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int NewFile::publish(const QByteArray& name)
{
    if (!m_fd || m_published)
        return EBADF;
    if (!m_hiddenName.isEmpty()) {
        if (::linkat(m_dir, m_hiddenName.constData(), m_dir, name.constData(), 0) == 0) {
            ::unlinkat(m_dir, m_hiddenName.constData(), 0);
        } else {
            if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS)
                return errno;
            // No hard links here (FAT): a rename that refuses to replace.
            if (::renameat2(m_dir, m_hiddenName.constData(), m_dir, name.constData(),
                            RENAME_NOREPLACE) != 0)
                return errno;
        }
        m_hiddenName.clear();
        m_published = true;
        return 0;
    }
    // linkat() never replaces a name. An unnamed file is reached through /proc by anyone;
    // AT_EMPTY_PATH would need CAP_DAC_READ_SEARCH.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd.get());
    if (::linkat(AT_FDCWD, self.constData(), m_dir, name.constData(), AT_SYMLINK_FOLLOW) != 0) {
        if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0)
            return errno;
        if (::linkat(m_fd.get(), "", m_dir, name.constData(), AT_EMPTY_PATH) != 0)
            return errno;
    }
    m_published = true;
    return 0;
}

void NewFile::discard()
{
    if (!m_hiddenName.isEmpty() && m_dir >= 0)
        ::unlinkat(m_dir, m_hiddenName.constData(), 0);
    m_hiddenName.clear();
    m_fd.reset();
}

int writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

} // namespace fsutil
