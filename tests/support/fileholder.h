// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <sys/types.h>

// Another process that holds a file open, as the recorder does while it writes a recording (or a
// player while it reads one). The child opens the file, reports that it holds it, and keeps it
// open until the holder goes (or release() is called); it does nothing else.
class FileHolder
{
public:
    enum Access
    {
        Writing, // O_WRONLY | O_APPEND, the recorder's way
        Reading, // O_RDONLY
    };

    FileHolder(const QByteArray& nativePath, Access access);
    ~FileHolder();
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    // True once the child has the file open.
    bool holds() const { return m_holds; }
    // Lets the child close the file and end; waits for it.
    void release();

private:
    pid_t m_child = -1;
    int m_release = -1; // the child waits until this pipe's write end closes
    bool m_holds = false;
};
