// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/playback/recordingcheck.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <atomic>
#include <functional>

// A range of a recording written as a file of its own, for someone outside: the recording's own
// packets, copied, never decoded or encoded again.
//
// - The clip runs from the key frame at or before the in mark to the first video packet at or
//   after the out mark (by decoding time, which is the presentation time for streams without
//   B-frames): every packet in between, in the recording's order, with its bytes unchanged. Audio
//   comes along for the same stretch of time.
// - It is written in the recording's own container where that can hold the clip with its date and
//   title (MP4, QuickTime, Matroska), otherwise in Matroska (AVI, MPEG-TS and -PS, raw streams,
//   which carry neither).
// - It carries the time it shows as `creation_time` (the recording's date and time from its name
//   plus the real start offset, in UTC) and the title "YY/MM/DD HH:MM:SS 事件".
// - It is named after the recording and the real offsets it covers:
//   261213-093012AR_0012.400-0032.040.mkv.
// - The recording is read as the player reads it: opened once without blocking
//   (recordingcheck::openRecording), read through its descriptor by libavformat with the
//   demuxers of core/playback/readinglimits.h only and the same picture limit, and nothing else
//   is ever opened (any nested open is refused, no protocol is used). The recording folder is
//   only read: the clip may not go into it.
// - The clip is a fsutil::NewFile in the destination, named only once complete and flushed, and
//   never over an existing name; a clip that stopped (cancelled, failed) leaves nothing.
namespace clip {

struct Request
{
    QByteArray recording; // the recording's native path (its exact bytes)
    double in = 0;        // the marks, in seconds from the recording's start
    double out = 0;
    QByteArray destination; // the destination folder's native path
    // False: the clip is made under a hidden name, as on file systems without unnamed files
    // (FAT), even where an unnamed file could be made.
    bool unnamedFiles = true;
};

enum class Problem
{
    None,            // written
    OutBeforeIn,     // the out mark lies before the in mark: nothing was opened
    Recording,       // the recording could not be opened (`recordingProblem`, `error`)
    NotARecording,   // not a recording libavformat may read here (unknown or refused format)
    NoVideo,         // it holds no video stream
    PictureTooLarge, // its pictures are larger than the limit
    NothingInRange,  // no key frame to start from
    CopyFailed,      // reading or copying the recording failed midway (`detail`)
    SameFolder,      // the destination is the recording folder itself
    Destination,     // the clip could not be written there (`error`)
    Exists,          // a file of the clip's name exists there: untouched, nothing written
    Cancelled,       // stopped by the user: nothing written
};

struct Result
{
    Problem problem = Problem::None;
    RecordingProblem recordingProblem = RecordingProblem::None;
    int error = 0;    // errno of the call that failed, when there was one
    QString detail;   // libavformat's own words, when it failed
    QByteArray name;  // the clip's file name (written, or taken already when Exists)
    QString path;     // the clip's path, kept bytes (fsutil::pathFromNative), when written
    double start = 0; // the real offsets the clip covers in the recording, in seconds
    double end = 0;
    qint64 packets = 0; // packets written
};

// Called from the thread that cuts, with the share of the range copied (0 to 1). Optional.
using Progress = std::function<void(double share)>;

// Cuts the range of `request`. `cancel` may be set from any thread; the clip then stops within
// one packet and nothing is left of it.
Result cut(const Request& request, const std::atomic<bool>* cancel = nullptr,
           const Progress& progress = {});

// An offset for a clip's name: whole seconds as at least four digits, then milliseconds
// ("0012.400", "12345.000"); negative and unknown offsets give "0000.000".
QString offsetText(double seconds);

// The clip's file name: the recording's name (its last path element) without ".hgd", "_", the
// real start and end offsets, and `extension` (".mkv").
QByteArray fileName(const QByteArray& recordingPath, double start, double end,
                    const QByteArray& extension);

// When the recording began, from its name (YYMMDD-hhmmss, years 2000 to 2099) in `zone`; invalid
// when the name does not hold a date and time.
QDateTime recordedAt(const QByteArray& recordingPath, const QTimeZone& zone);

// The clip's creation_time: recordedAt() plus `start`, in UTC to the microsecond
// ("2026-12-13T01:30:24.400000Z"); empty when the name holds no date and time.
QByteArray creationTime(const QByteArray& recordingPath, double start,
                        const QTimeZone& zone = QTimeZone::systemTimeZone());

// The clip's title: "YY/MM/DD HH:MM:SS 事件" from the recording's name; a name that holds no date
// and time gives its display form without ".hgd".
QString title(const QByteArray& recordingPath);

// The container a clip of a recording read by the demuxer `demuxer` (libavformat's name,
// "mov,mp4,m4a,3gp,3g2,mj2") is written in: its own muxer where it carries a date and a title,
// otherwise Matroska. `majorBrand` (MP4's major_brand) tells QuickTime ("qt  ") from MP4.
struct Container
{
    const char* muxer;     // "mp4", "mov", "matroska"
    const char* extension; // ".mp4", ".mov", ".mkv"
};
Container containerFor(const QByteArray& demuxer, const QByteArray& majorBrand);

// The message shown once a clip was cut or not (Traditional Chinese).
QString message(const Result& result);

} // namespace clip
