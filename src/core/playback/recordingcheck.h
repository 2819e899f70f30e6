// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/files/uniquehandle.h"

#include <QByteArray>

// Why a recording cannot be handed to the player, found without reading it.
enum class RecordingProblem
{
    None,         // a non-empty regular file that can be opened for reading
    Missing,      // nothing at that path (or a link that leads nowhere)
    NotAFile,     // a folder, FIFO, socket or device
    NoPermission, // the file may not be read
    Unreadable,   // any other failure to look at or open the file
    Empty,        // zero bytes
};

// A recording opened for the player: the descriptor, or why there is none.
struct OpenedRecording
{
    RecordingProblem problem = RecordingProblem::Unreadable;
    fsutil::Descriptor fd; // open for reading when problem is None
    int error = 0;         // errno of the call that failed; 0 when the problem was seen
};

namespace recordingcheck {

// Opens the file at `nativePath` (the exact bytes of the path) for reading without blocking and
// without reading it (fsutil::openRecordingFile): a link is followed only to a file directly in
// the folder that holds it (one elsewhere is NotAFile, its target logged), only a regular,
// non-empty file is kept open (never a FIFO, which would wait for a writer, nor a device). What the
// check found is what the descriptor refers to, so the file cannot be swapped for something else
// before the player reads it.
OpenedRecording openRecording(const QByteArray& nativePath);

// The same check, the file closed again at once.
RecordingProblem checkRecording(const QByteArray& nativePath);

} // namespace recordingcheck
