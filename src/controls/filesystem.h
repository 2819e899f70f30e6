#pragma once

#include "controls/namepattern.h"

#include <QByteArray>
#include <QString>

#include <vector>

// Plain file-system helpers shared by the lists, the chooser and the main window. No widgets.
//
// "Ordinary file": a regular file after following links, whose name does not begin with "."
// (hidden). Folders, FIFOs, sockets, devices and dangling links are never ordinary files.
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
// ignored). The folder part is taken literally; an empty name, a missing or unreadable folder
// gives false.
bool anyOrdinaryFileMatches(const QString& joinedPath);

// True when `nativePath` names an ordinary file exactly (no wildcards, case counts). A path
// holding a NUL byte names no file: the system would read it only up to the NUL.
bool isOrdinaryFile(const QByteArray& nativePath);

// The subfolders of `folder` (not hidden, following links), sorted like files, as display names.
QStringList listSubfolders(const QString& folder);

// Joins a folder and a name the way the program always does: folder + "/" + name, literally,
// even when the folder already ends in a separator ("/" + "/" + "a" gives "//a").
QString joinPath(const QString& folder, const QString& name);
QByteArray joinNativePath(const QString& folder, const QByteArray& rawName);

} // namespace fsutil
