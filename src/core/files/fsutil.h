// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/files/errortext.h"
#include "core/files/result.h"
#include "core/files/uniquehandle.h"
#include "core/names/namelist.h"
#include "core/names/namepattern.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

#include <sys/stat.h>

// Plain file-system helpers shared by the lists, the chooser, the main window and the parameter
// file. Each idea has its one definition here:
//
// - "Ordinary file": a regular file after following links, whose name does not begin with "."
//   (hidden). Folders, FIFOs, sockets, devices and dangling links are never ordinary files.
// - "Usable native path": not empty and without a NUL byte (isUsableNativePath).
// - "Opened without blocking": looked at, opened only when regular, non-blocking, and looked at
//   again once open (openRegularFile).
// - "Cleaned": "." and ".." taken by name, on the text alone (cleanPath).
// - Descriptors and directory handles are closed by their owner (Descriptor, DirHandle); no
//   function takes or gives a descriptor as a bare int it would own.
// - "The same file": the same device and inode (isSameFile).
//
// What the design's platform refuses by itself is refused here (docs/ARCHITECTURE.md, "Files and
// names"): a folder that cannot be opened counts as missing (canOpenFolder), a name accepted in
// another letter case stands for the file that matched it (matchingFile), and a read-only or
// in-use recording is not deleted (removeRecording).
namespace fsutil {

// Paths keep their bytes in a QString. Names on Linux are bytes: mostly UTF-8, but not always
// (folders and files copied from other systems). pathFromNative() decodes a path from the system
// as UTF-8 and keeps each byte that is not part of a valid UTF-8 sequence as the lone surrogate
// U+DC00 + byte (U+DC80 to U+DCFF; bytes below 0x80 are always valid), as Python's
// "surrogateescape" does; nativePath() turns those code points back into their bytes. So every
// path that came from the system goes back to it exactly, and every path that is valid UTF-8 is
// the ordinary QString of its text. Such a string is never shown as it is: displayPath() shows
// each kept byte as U+FFFD, as displayName() does for raw names.
//
// Every path that comes from the system (a directory read, the current folder, a field of a
// parameter file, the command line) is decoded with pathFromNative(), and every file-system call
// on a path goes through nativePath(): never through QFile::encodeName or a QDir, QFileInfo or
// QStorageInfo object, which would change such a path on the way (QDir::cleanPath() only works
// on the text and keeps it). Whatever is shown (captions, labels, list entries, messages,
// accessible names) is the display form.

// The bytes of a path as the file system stores them. A lone surrogate that stands for no byte
// (none comes from pathFromNative()) becomes U+FFFD.
QByteArray nativePath(const QString& path);
// A path from the system, keeping every byte (see above).
QString pathFromNative(QByteArrayView native);
// A path for display: each kept byte (and any other lone surrogate) shows as U+FFFD. Equal to
// displayName(nativePath(path)).
QString displayPath(const QString& path);
// A raw name or path for display: invalid UTF-8 shows as U+FFFD, one for each byte.
QString displayName(QByteArrayView raw);

// True when `nativePath` can name a file at all: not empty and free of NUL bytes. A path holding
// a NUL names no file: the system would read it only up to the NUL, and name another.
bool isUsableNativePath(const QByteArray& nativePath);

// `path` cleaned: "." and ".." taken by name, no repeated or trailing separator but the root's,
// without asking the file system (QDir::cleanPath, which only works on the text and keeps its
// bytes).
QString cleanPath(const QString& path);

// The process's current folder, absolute and keeping its bytes; empty when it cannot be read
// (removed meanwhile). It is read, never changed.
QString currentFolder();
// `path` made absolute against the current folder and cleaned ("." and ".." taken by name, no
// repeated or trailing separator but the root's), without asking the file system.
QString absolutePath(const QString& path);
// `path` absolute, clean and free of links when it exists; empty when it does not.
QString canonicalPath(const QString& path);

// The ordinary files of `folder` whose names match `pattern`, sorted ascending without regard to
// case (ties by code point), as raw on-disk names. One directory read; an unreadable or missing
// folder gives an empty list. The names are kept together in one buffer (what the file list
// holds); listMatchingFiles() gives the same names as byte arrays of their own.
NameList listMatchingNames(const QString& folder, const NamePattern& pattern);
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

// True when `nativePath` names an ordinary file exactly (no wildcards, case counts) in a folder
// that can be opened, so exactly when the existence test would list it; a path that is not
// usable names none, and neither does a folder that can be searched but not listed.
bool isOrdinaryFile(const QByteArray& nativePath);

// A regular file opened for reading, or why it was not.
struct OpenedFile
{
    Descriptor fd;         // the open file; invalid when it was not opened
    qint64 size = 0;       // its size, as the open descriptor shows it
    bool notAFile = false; // not opened: the path names a folder, FIFO, socket or device
    int error = 0;         // not opened otherwise: the errno of stat, open or fstat (ENOENT for a
                           // path that is not usable)
    // openRecordingFile() only: the name was a symbolic link, and this is the path it resolves to
    // (absolute, free of links), opened or not.
    QByteArray linkTarget;
    // openRecordingFile() only: not opened, the link leads out of the folder that holds it.
    bool outsideFolder = false;
};

// Opens the regular file at `nativePath`, links followed, for reading, and never blocks: it looks
// before opening, so that no FIFO (which would wait for a writer) or device is ever opened, opens
// with O_NONBLOCK | O_CLOEXEC | O_NOCTTY, and looks again at what it opened, in case the name
// was replaced in between. Hidden names are opened too.
OpenedFile openRegularFile(const QByteArray& nativePath);
// The same for the entry `name` of the folder open as `folder` (openat): what is read is in that
// very folder, whatever its path names meanwhile. A link there is never followed: it is not a
// regular file (notAFile). A name holding a separator or a NUL names no entry (ENOENT).
OpenedFile openRegularFile(const Descriptor& folder, const QByteArray& name);

// Opens the recording at `nativePath` for reading, as openRegularFile() does, the one way every
// reader of a recording opens it (playback, snapshots, exports). A recording that is a symbolic
// link is followed only to a regular file directly in the very folder that holds the link (links
// to links there, and ".." that comes back, included): a link to anything elsewhere (another
// folder, a subfolder, /etc/passwd) is not opened (outsideFolder), so that what is played or
// vouched for is always a file of the recording folder. The folder is opened first and the file
// opened in it by name (openRegularFile(folder, name)), so a link swapped in meanwhile is never
// followed. A link's resolved path is kept in linkTarget whether it was opened or not.
OpenedFile openRecordingFile(const QByteArray& nativePath);

// The regular file open as `fd` opened again for reading, by the descriptor and never by a name:
// the very file, whatever its name names by now, also once it is renamed over or removed. Opened
// through /proc/self/fd, it has an open file description of its own (its own offset), unlike a
// duplicate, so a second reader never moves the first one's position. Opened as
// openRegularFile() does (non-blocking, closed on exec); notAFile when `fd` is not a regular file,
// EBADF when it is not open.
OpenedFile reopenRegularFile(const Descriptor& fd);

// A second descriptor on the same open file (F_DUPFD_CLOEXEC): it keeps the file open as long as
// its owner holds it. It shares the offset: read it only through reopenRegularFile().
Result<Descriptor> duplicate(const Descriptor& fd);

// Reading the file open as `fd` leaves its access time alone (O_NOATIME) where the system allows
// it: the file's owner, or root. Elsewhere reading updates it as any reader would. What the
// program reads as evidence (exports, their check) keeps the recording folder's times.
void keepAccessTime(const Descriptor& fd);

// Whether two looks at files (stat, fstat, lstat) saw the same file: the same device and inode,
// whatever paths led there.
bool isSameFile(const struct stat& a, const struct stat& b);

// Opens the folder at `nativePath` (links followed) to make and read files in it by descriptor
// (openat, NewFile), read-only, closed on exec and without blocking: a FIFO given as folder
// fails at once (ENOTDIR). ENOENT for a path that is not usable.
Result<Descriptor> openFolderDescriptor(const QByteArray& nativePath);

// The path the folder open as `dir` has now, as the system names it (/proc/self/fd/N), wherever
// it was renamed or moved to since it was opened. ENOENT once the folder has been removed.
Result<QByteArray> folderPathNow(const Descriptor& dir);

// Lets go of the file open as `fd` while the number stays valid for whoever reads it (a player
// on another thread): the descriptor is pointed at /dev/null in one step (dup3), so no descriptor
// on the file is left in this process and later reads find the end at once. A read under way
// finishes first. The descriptor stays owned by its owner, who closes it as before.
Result<void> pointAtEmptyDevice(const Descriptor& fd);

// True when `folder` is a folder that can be opened: its entries can be read and its files
// reached (read and search permission). A missing folder, a file, or a folder without either
// permission gives false.
bool canOpenFolder(const QString& folder);

// The subfolders of `folder` (not hidden, following links), sorted like files. The names keep
// their bytes (pathFromNative()); show them with displayPath().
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
// The answer says what happened and, where a system call failed, its errno (ENOENT for a path
// that is not usable); the errno is 0 when the file was removed or kept by the checks above.
struct RemovalResult
{
    Removal removal = Removal::Removed;
    int error = 0;
};
[[nodiscard]] RemovalResult removeRecording(const QByteArray& nativePath);

// Why a removal failed, for a log: the system's message for `error` where a call failed,
// otherwise the check that kept the file.
QString removalText(const RemovalResult& result);

// Joins a folder and a name the way the program always does: folder + "/" + name, literally,
// even when the folder already ends in a separator ("/" + "/" + "a" gives "//a").
QString joinPath(const QString& folder, const QString& name);
QByteArray joinNativePath(const QString& folder, const QByteArray& rawName);

} // namespace fsutil
