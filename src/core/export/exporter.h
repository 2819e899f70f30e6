// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

// Copies of recordings for someone outside, with a manifest that proves them byte for byte.
//
// - Each copy holds exactly the recording's bytes and keeps its modification (and access) time to
//   the nanosecond. The recording folder is only read: sources are opened read-only through
//   fsutil::openRecordingFile(), without updating the access time where the system allows it. A
//   recording that is a link is copied only when it leads to a regular file in the recording
//   folder itself; one that leads elsewhere fails (LinkOutside) and nothing outside is read.
// - The destination is the folder opened at the start, by descriptor: copies are made, existing
//   files read and the manifest written in it, whatever its path names meanwhile.
// - A name that exists in the destination is never replaced, not even when it appears during
//   the copy: each copy is written to an unnamed file in the destination (O_TMPFILE), or where
//   the file system has none, to a hidden temporary name, and only then given its name by a call
//   that fails when the name exists (linkat, renameat2 with RENAME_NOREPLACE). No partial file
//   is ever left under a recording's name, and a copy that stopped (cancelled, failed) is removed.
// - A recording whose size, modification or change time differ after it was read from what they
//   were when it was opened (fstat on the descriptor read), or whose length differs from the
//   bytes read, changed during its copy: the copy is removed and it counts as failed.
// - The SHA-256 of each copy is computed from the bytes read while copying, then checked by
//   reading the copy back from the disk (flushed, its cached pages dropped first): a copy whose
//   bytes differ is removed and counts as failed. Small copies are flushed together (syncfs)
//   before each is checked and named.
// - The manifest, in the format of `sha256sum -c`, lists every copy made and every recording
//   that was already there as a regular file (not a link) with the same bytes. It is written beside
//   the copies under "SHA256SUMS", or, when that name exists, the first of "SHA256SUMS-2",
//   "SHA256SUMS-3", ... that does not: an existing manifest is never changed.
namespace exporter {

// The manifest's name, and the form of the names that follow it.
inline constexpr char kManifestName[] = "SHA256SUMS";

// What became of one recording.
enum class Outcome
{
    Copied,    // copied, checked and named
    Skipped,   // its name exists in the destination; the file there is untouched
    Failed,    // not copied; `error` says why, nothing is left of it
    Cancelled, // stopped by the user while it was copied; nothing is left of it
    NotTried,  // not started: the export was cancelled or the destination failed before it
};

// Why a copy failed, beyond an errno.
enum class Problem
{
    None,
    NotAFile,    // the recording is a folder, FIFO, socket or device (or vanished as one)
    LinkOutside, // the recording is a link to a file outside the recording folder: `linkTarget`
    Mismatch,    // the copy read back differs from the bytes read from the recording
    SameFolder,  // the destination is the recording folder itself
    Destination, // the destination failed (not writable, full, vanished): `error` says how
    Changed,     // the recording changed while it was copied (grew, was cut, was written)
};

struct FileResult
{
    QByteArray name; // as on disk
    Outcome outcome = Outcome::NotTried;
    Problem problem = Problem::None;
    int error = 0;           // errno of the failing call, when there was one
    qint64 size = 0;         // bytes copied
    QByteArray sha256;       // lower-case hex of the recording's bytes, when known
    QByteArray linkTarget;   // the recording is a symbolic link: the path it resolves to
    bool inManifest = false; // listed in the manifest written
};

struct Progress
{
    int fileIndex = 0; // the recording being copied, 0-based
    int fileCount = 0;
    qint64 fileDone = 0; // bytes of this recording copied so far
    qint64 fileSize = 0;
    qint64 bytesDone = 0;  // bytes of the whole export copied so far
    qint64 bytesTotal = 0; // the sizes of every recording, as seen when the export started
};

struct Request
{
    QByteArray sourceFolder;       // the recording folder's native path
    std::vector<QByteArray> names; // the recordings' names, as on disk
    QByteArray destination;        // the destination folder's native path
    // False: copies are made under hidden names, as on file systems without unnamed files (FAT),
    // even where unnamed files could be made.
    bool unnamedFiles = true;
};

// Called from the thread that runs the export.
struct Callbacks
{
    // After each block copied, and at the start of each recording. Optional.
    std::function<void(const Progress&)> progress;
    // Once for each recording, in order, as soon as its outcome is known. Optional.
    std::function<void(const FileResult&)> fileDone;
    // Once the destination folder is open, before anything in it is looked at. For tests: what
    // the folder's path names from then on does not matter, everything happens in the folder
    // opened. Optional.
    std::function<void()> destinationOpened;
};

struct Report
{
    std::vector<FileResult> files; // one per name of the request, in its order
    int destinationError = 0;      // errno, when the destination could not be used at all
    bool sameFolder = false;       // the destination is the recording folder: nothing was done
    bool cancelled = false;
    // The destination's path at the end, when it differs from its path when it was opened: the
    // folder was renamed or moved during the export (the copies are in it all the same).
    QByteArray movedTo;
    bool destinationRemoved = false; // the folder was removed during the export
    QByteArray manifestName;         // the manifest written, empty when none was (nothing to list)
    int manifestError = 0;           // errno, when the manifest could not be written
};

// Exports the recordings of `request`, one at a time. `cancel` may be set from any thread (or from
// a callback); the copy under way stops within one block, is removed, and the rest is not
// started. Every copy finished stays and is listed in the manifest.
Report run(const Request& request, const Callbacks& callbacks = {},
           const std::atomic<bool>* cancel = nullptr);

// One line of the manifest for `name`, in the format of `sha256sum`: the hash, two spaces and
// the name; a name holding a backslash, a line feed or a carriage return is escaped ("\\",
// "\n", "\r") and the line begins with a backslash, as GNU coreutils writes it.
QByteArray manifestLine(const QByteArray& sha256Hex, const QByteArray& name);

} // namespace exporter
