// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Files that a recording folder may hold which name other files or addresses: playlists, HLS and
// DASH manifests, EDL, ffconcat and CUE lists, an SDP session. Whatever reads a recording (the
// player, the clip cutter) must open nothing they name, contact no address, and refuse them.
//
// In the contents, {ELSEWHERE} stands for a folder outside the recording folder holding the
// marker clip as marker.mp4 and marker.ts, beside.mp4 and beside.ts are the same clips in the
// recording folder, and {PORT} is the port of a local TCP listener.
namespace hostilefiles {

// Adds the column "content" (QByteArray) and one row for each such file to the current test's
// data table.
void addRows();

// `content` with its placeholders filled in.
QByteArray fill(QByteArray content, const QString& elsewhere, quint16 port);

// Opens and reads of the watched files and folders (and of anything in the watched folders), as
// the kernel reports them (inotify): a file opened even for a moment is seen, which a look at
// /proc/self/fd would miss.
class OpenWatch
{
public:
    explicit OpenWatch(const QStringList& paths);
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // How many opens or reads were reported so far.
    int count();

private:
    int m_fd;
    int m_count = 0;
};

// Sockets this process has open.
int socketCount();

} // namespace hostilefiles
