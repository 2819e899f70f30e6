#pragma once

#include "core/files/result.h"
#include "core/files/uniquehandle.h"

#include <QByteArray>

#include <sys/types.h>

namespace fsutil {

// A new file in a folder that gets its name only once it is complete, and never takes a name that
// exists: what the program writes for the user (snapshots, exported recordings, their manifest)
// is never seen half written and never replaces a file.
//
// The file is made without a name (O_TMPFILE) where the file system allows it; otherwise (FAT on
// a USB stick, network shares) under a hidden name of its own, removed again in every case.
// publish() names it with a call that fails when the name exists: linkat() for an unnamed file
// and, for a hidden one, linkat() or, where the file system has no hard links, renameat2() with
// RENAME_NOREPLACE. A file that was never published is gone when the object is.
class NewFile
{
public:
    NewFile() = default;
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    // Makes the file in the folder open as `dirFd`, which must stay open while this object lives,
    // opened for reading and writing with `mode`. Without `unnamed`, it is made under a hidden
    // name even where an unnamed file could be made. The hidden name begins with `hiddenPrefix`
    // (".replay-export-"). Fails with the errno of the call that failed.
    Result<void> create(int dirFd, const QByteArray& hiddenPrefix, mode_t mode,
                        bool unnamed = true);

    int fd() const { return m_fd.get(); }
    explicit operator bool() const { return static_cast<bool>(m_fd); }
    // Made without a name (before publish()): the file system has unnamed files.
    bool isUnnamed() const { return m_fd && !m_published && m_hiddenName.isEmpty(); }

    // Gives the file `name` in its folder unless a file of that name exists; fails with the
    // errno (EEXIST when the name is taken). The descriptor stays open.
    Result<void> publish(const QByteArray& name);

    // Drops a file that did not get its name, and closes the descriptor.
    void discard();

private:
    int m_dir = -1;
    Descriptor m_fd;
    QByteArray m_hiddenName; // while the file has a hidden name
    bool m_published = false;
};

// Writes all of `size` bytes to `fd`, going on after interruptions; fails with the errno.
Result<void> writeAll(int fd, const char* data, size_t size);

} // namespace fsutil
