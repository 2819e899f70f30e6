#pragma once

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

// Looks at the file at `nativePath` (the exact bytes of the path) without blocking: links are
// followed, only a regular file is opened (never a FIFO, which would wait for a writer), and it is
// closed again at once.
RecordingProblem checkRecording(const QByteArray& nativePath);
