// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// What a recording may make the program read and hold, wherever libavformat reads one: the
// player of the playback area, its snapshot grabber and the clip cutter share these values.
//
// A recording folder comes from a device on the network and is copied around on USB sticks, so
// a recording is data: it is read by the demuxers of the containers a recorder writes only, and
// nothing it names is ever opened.
namespace readinglimits {

// The libavformat demuxers that may read a recording: the containers a recorder writes (MP4 and
// QuickTime, Matroska, AVI, MPEG transport and program streams) and raw elementary streams
// (H.264, H.265, MPEG-4 part 2, MJPEG, which libavformat names jpeg_pipe when it finds JPEG
// pictures one after another). None of them opens anything but the file it reads; playlists,
// HLS, DASH, concat lists, SDP and image sequences are refused before their header is read.
inline constexpr char kRecordingFormats[] =
    "mov,matroska,avi,mpegts,mpeg,h264,hevc,m4v,mjpeg,jpeg_pipe";

// The only protocol libavformat may open, should anything try: a plain local file (no network).
inline constexpr char kProtocols[] = "file";

// The largest picture accepted, in pixels: 4096x4096, twice the area of 4K UHD (3840x2160),
// with room for 12-megapixel sensors (4000x3000). Larger ones are refused before they are
// decoded.
inline constexpr qint64 kMaxPixels = qint64(4096) * 4096;

// How much the player's demuxer may read ahead of playback.
inline constexpr qint64 kReadAheadBytes = qint64(32) << 20;

// How much libavformat may read of a recording to find its streams (its own default, stated).
inline constexpr qint64 kProbeBytes = 5'000'000;

} // namespace readinglimits
