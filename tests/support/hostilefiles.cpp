// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostilefiles.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <climits>
#include <sys/inotify.h>
#include <unistd.h>

namespace hostilefiles {

// {ELSEWHERE} and {PORT} in each row stand for a folder and a port that fill() puts in.
void addRows()
{
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("#EXTM3U playlist naming another video")
        << QByteArray("#EXTM3U\n#EXTINF:2,marker\n{ELSEWHERE}/marker.mp4\n");
    QTest::newRow("playlist naming a file:// URL")
        << QByteArray("#EXTM3U\nfile://{ELSEWHERE}/marker.mp4\n");
    QTest::newRow("playlist naming an http:// address")
        << QByteArray("#EXTM3U\nhttp://127.0.0.1:{PORT}/261212-011500AR.mp4\n");
    QTest::newRow("playlist naming an rtsp:// address")
        << QByteArray("#EXTM3U\nrtsp://127.0.0.1:{PORT}/stream\n");
    QTest::newRow("PLS playlist") << QByteArray(
        "[playlist]\nFile1={ELSEWHERE}/marker.mp4\nNumberOfEntries=1\nVersion=2\n");
    QTest::newRow("HLS playlist naming file:// of a video elsewhere")
        << QByteArray("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n"
                      "#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:2.0,\nfile://{ELSEWHERE}/marker.ts\n"
                      "#EXT-X-ENDLIST\n");
    QTest::newRow("HLS playlist naming a .ts beside it")
        << QByteArray("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n"
                      "#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:2.0,\nbeside.ts\n#EXT-X-ENDLIST\n");
    QTest::newRow("HLS playlist naming an http:// segment")
        << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n"
                      "http://127.0.0.1:{PORT}/segment.ts\n#EXT-X-ENDLIST\n");
    QTest::newRow("mpv EDL naming another file")
        << QByteArray("# mpv EDL v0\n{ELSEWHERE}/marker.mp4\n");
    QTest::newRow("ffconcat list naming a file beside it")
        << QByteArray("ffconcat version 1.0\nfile beside.mp4\n");
    QTest::newRow("CUE sheet naming a file beside it")
        << QByteArray("FILE \"beside.mp4\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    QTest::newRow("DASH manifest naming another video") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" "
        "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\" type=\"static\" "
        "mediaPresentationDuration=\"PT2S\" minBufferTime=\"PT1S\">\n"
        " <Period><AdaptationSet mimeType=\"video/mp4\">\n"
        "  <Representation id=\"1\" bandwidth=\"100000\" width=\"320\" height=\"240\" "
        "codecs=\"avc1.64000d\"><BaseURL>file://{ELSEWHERE}/marker.mp4</BaseURL>"
        "</Representation>\n"
        " </AdaptationSet></Period>\n</MPD>\n");
    // An RTP session: libavformat would open local network ports and wait for packets.
    QTest::newRow("SDP session description")
        << QByteArray("v=0\no=- 0 0 IN IP4 127.0.0.1\ns=camera\nc=IN IP4 127.0.0.1\nt=0 0\n"
                      "m=video {PORT} RTP/AVP 96\na=rtpmap:96 H264/90000\n");
}

QByteArray fill(QByteArray content, const QString& elsewhere, quint16 port)
{
    return content.replace("{ELSEWHERE}", QFile::encodeName(elsewhere))
        .replace("{PORT}", QByteArray::number(port));
}

// A failed inotify_init1 or any path that cannot be watched stops the test. IN_OPEN | IN_ACCESS
// counts both opens and reads.
OpenWatch::OpenWatch(const QStringList& paths) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    for (const QString& path : paths) {
        if (m_fd < 0 ||
            ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS) < 0)
            qFatal("cannot watch %s", qPrintable(path));
    }
}

OpenWatch::~OpenWatch()
{
    ::close(m_fd);
}

// Drains all pending events and adds them to a running total since construction. The descriptor is
// non-blocking, so read() returns -1 once the queue is empty, and the total is returned.
int OpenWatch::count()
{
    // Aligned so the bytes can be read as inotify_event. 4096 bytes holds an event with the
    // longest name; a smaller buffer makes read() fail.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            return m_count;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            ++m_count;
            // Each event is its header followed by len bytes of name, so the next one starts
            // there.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

int socketCount()
{
    // QDir::System is needed because entries like "socket:[…]" are links to no file, and QDir
    // lists such broken links only under System.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    int sockets = 0;
    for (const QString& entry : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        char target[PATH_MAX];
        const ssize_t n =
            ::readlink(QFile::encodeName(fds.filePath(entry)).constData(), target, sizeof target);
        // readlink() does not end the target with a NUL, so its length n bounds it. n > 7 needs
        // more than the bare "socket:", and a failed readlink (-1) counts nothing.
        sockets += n > 7 && QByteArray(target, int(n)).startsWith("socket:");
    }
    return sockets;
}

} // namespace hostilefiles
