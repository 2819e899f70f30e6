// SPDX-License-Identifier: GPL-3.0-or-later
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
// a USB stick, network shares) under a hidden name of its own, beginning with kPartialPrefix and
// locked (flock) while this object has it, removed again in every case but a killed process
// (removeLeftovers() then finds it unlocked). publish() names it with a call that fails when the
// name exists: linkat() for an unnamed file and, for a hidden one, linkat() or, where the file
// system has no hard links, renameat2() with RENAME_NOREPLACE, or where that flag is refused too
// (FAT through FUSE), a rename over an empty file made under the name with O_EXCL. A file that
// was never published is gone when the object is.
class NewFile
{
public:
    NewFile() = default;
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    // The beginning of every hidden name, which removeLeftovers() looks for.
    static constexpr char kPartialPrefix[] = ".replay-partial-";

    // Makes the file in the folder open as `dirFd`, which must stay open while this object lives,
    // opened for reading and writing with `mode`. Without `unnamed`, it is made under a hidden
    // name even where an unnamed file could be made. The hidden name is kPartialPrefix, `tag`
    // ("export-"), the process id and a random part. Fails with the errno of the call that failed.
    Result<void> create(int dirFd, const QByteArray& tag, mode_t mode, bool unnamed = true);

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
    Result<void> renameOverReservation(const QByteArray& name);

    int m_dir = -1;
    Descriptor m_fd;
    QByteArray m_hiddenName; // while the file has a hidden name
    bool m_published = false;
};

// Removes from the folder open as `dirFd` the hidden files of NewFile that a process killed while
// writing left (an export or snapshot cut off): regular files named kPartialPrefix... that no one
// holds locked. A file that a NewFile of a running process has (an export into the same folder
// under way) is locked and stays.
void removeLeftovers(int dirFd);

// Writes all of `size` bytes to `fd`, going on after interruptions; fails with the errno.
Result<void> writeAll(int fd, const char* data, size_t size);

} // namespace fsutil
