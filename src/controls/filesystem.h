#pragma once

#include "controls/namepattern.h"

#include <QByteArray>
#include <QString>

#include <vector>

// Plain file-system helpers shared by the lists, the chooser and the main window. No widgets.
//
// "Ordinary file": a regular file after following links, whose name does not begin with "."
// (hidden). Folders, FIFOs, sockets, devices and dangling links are never ordinary files.
//
// What the design's platform refuses by itself is refused here (docs/ARCHITECTURE.md, "Files and
// names"): a folder that cannot be opened counts as missing (canOpenFolder), a name accepted in
// another letter case stands for the file that matched it (matchingFile), and a read-only or
// in-use recording is not deleted (removeRecording).
namespace fsutil {

// The bytes of a path as the file system stores them (the exact bytes, never re-encoded).
QByteArray nativePath(const QString& path);
// A name or path for display: invalid UTF-8 shows as replacement characters.
QString displayName(const QByteArray& raw);

// The ordinary files of `folder` whose names match `pattern`, sorted ascending without regard to
// case (ties by code point), as raw on-disk names. One directory read; an unreadable or missing
// folder gives an empty list.
std::vector<QByteArray> listMatchingFiles(const QString& folder, const NamePattern& pattern);

// The existence test: `joinedPath` is a folder, a separator and a name, where the name may hold
// "*" and "?"; true when at least one ordinary file of that folder matches the name (case
// ignored). The folder part is taken literally; an empty name, a missing folder or one that
// cannot be opened gives false.
bool anyOrdinaryFileMatches(const QString& joinedPath);

// The file that a name accepted by the existence test stands for, as the exact bytes of its path:
// `joinedPath` itself when it names an ordinary file exactly, otherwise the first ordinary file
// of its folder, in listing order, whose name equals the name without regard to case. "*" and "?"
// are not wildcards here: a name holding them stands only for a file of exactly that name.
// Empty when no file matches.
QByteArray matchingFile(const QString& joinedPath);

// True when `nativePath` names an ordinary file exactly (no wildcards, case counts). A path
// holding a NUL byte names no file: the system would read it only up to the NUL.
bool isOrdinaryFile(const QByteArray& nativePath);

// True when `folder` is a folder that can be opened: its entries can be read and its files
// reached (read and search permission). A missing folder, a file, or a folder without either
// permission gives false.
bool canOpenFolder(const QString& folder);

// The subfolders of `folder` (not hidden, following links), sorted like files, as display names.
QStringList listSubfolders(const QString& folder);

// What removeRecording() did.
enum class Removal
{
    Removed,  // the name is gone
    Missing,  // nothing of that name (or a path holding a NUL)
    NotAFile, // a folder, FIFO, socket or device: never removed here
    ReadOnly, // a regular file whose mode has no write bit (owner, group and others)
    InUse,    // another descriptor is open on the file, anywhere, or it changed meanwhile
    Refused,  // the system refused to remove the name (no write permission on the folder,
              // immutable file, read-only file system, ...)
};

// The one place that deletes a recording, by the exact bytes of its path. Deleting fails, and
// the file stays, when the file is read-only or in use:
// - read-only: the mode has no write bit, whoever runs the program (root too);
// - in use: a write lease (F_SETLEASE, F_WRLCK) on a descriptor of our own cannot be taken, which
//   is the case while any other descriptor is open on the file, in this process too: the playback
//   control must have let go of it. The name is removed while the lease is held.
// Where the lease cannot answer (file systems without leases, such as network mounts; a file
// owned by another user when the program lacks CAP_LEASE), the file is deleted as before and a
// warning is logged in the category "replay.files", once per file system.
// A symbolic link is removed as a link: the checks look at the link itself, which is never
// read-only nor held open, and never at what it points to, which stays untouched.
// Nothing blocks: nothing but a regular file is ever opened, and it is opened non-blocking.
Removal removeRecording(const QByteArray& nativePath);

// Joins a folder and a name the way the program always does: folder + "/" + name, literally,
// even when the folder already ends in a separator ("/" + "/" + "a" gives "//a").
QString joinPath(const QString& folder, const QString& name);
QByteArray joinNativePath(const QString& folder, const QByteArray& rawName);

} // namespace fsutil
