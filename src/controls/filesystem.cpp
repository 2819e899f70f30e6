/*
 * Builds the file-system helpers on POSIX directory calls. Each listing opens the folder once
 * through a DirHandle that closes it on leaving scope, then walks the readdir entries. An entry is
 * tested cheapest first: the leading dot and d_type, then the pattern, and only then, for links
 * and entries of unknown type, an fstatat through kindOf. Names stay raw bytes throughout and
 * become text only at the end, through displayName.
 */
#include "controls/filesystem.h"

#include "controls/nametext.h"

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

struct DirCloser
{
    // unique_ptr calls its deleter only for a non-null pointer, so a failed opendir is never
    // passed to closedir.
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

DirHandle openFolder(const QByteArray& nativeFolder)
{
    // opendir opens with O_DIRECTORY | O_NONBLOCK: a FIFO given as folder fails at once.
    return DirHandle(::opendir(nativeFolder.constData()));
}

enum class Kind
{
    RegularFile,
    Folder,
    Other
};

Kind kindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return Kind::RegularFile;
    if (S_ISDIR(mode))
        return Kind::Folder;
    return Kind::Other;
}

// The kind of a directory entry after following links. d_type answers for most entries; only
// links and file systems that do not fill d_type cost an fstatat (which never opens the file).
Kind kindOf(int folderFd, const dirent* entry)
{
    switch (entry->d_type) {
    case DT_REG:
        return Kind::RegularFile;
    case DT_DIR:
        return Kind::Folder;
    case DT_LNK:
    case DT_UNKNOWN: {
        struct stat info;
        // Flags 0 follow symbolic links, so a link is classed by what it points to, and a link to
        // a folder counts as a folder.
        if (::fstatat(folderFd, entry->d_name, &info, 0) != 0)
            return Kind::Other; // dangling link, no access, vanished meanwhile
        return kindOfMode(info.st_mode);
    }
    default:
        return Kind::Other;
    }
}

bool mayBeRegularFile(unsigned char type)
{
    // Links and unknown types may still turn out regular after following; kindOf settles them
    // later.
    return type == DT_REG || type == DT_LNK || type == DT_UNKNOWN;
}

bool isHidden(const char* name)
{
    // Also drops the "." and ".." entries, since both begin with a dot.
    return name[0] == '.';
}

} // namespace

namespace fsutil {

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

QString displayName(const QByteArray& raw)
{
    return QString::fromUtf8(raw);
}

std::vector<QByteArray> listMatchingFiles(const QString& folder, const NamePattern& pattern)
{
    const DirHandle dir = openFolder(nativePath(folder));
    if (!dir)
        return {};
    nametext::SortedNames names;
    // fstatat resolves d_name relative to this descriptor, so no full path is built per entry.
    const int fd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        // Cheapest tests first: hidden and the entry type cost nothing, the match costs little,
        // and the fstatat for links is left to the few entries that match.
        if (isHidden(entry->d_name) || !mayBeRegularFile(entry->d_type))
            continue;
        const std::string_view name(entry->d_name);
        if (!pattern.matchesRaw(name))
            continue;
        // A DT_REG entry is already known regular and skips the fstatat.
        if (entry->d_type != DT_REG && kindOf(fd, entry) != Kind::RegularFile)
            continue;
        names.add(name);
    }
    return names.take();
}

bool isOrdinaryFile(const QByteArray& nativePath)
{
    struct stat info;
    // An embedded NUL would make stat see only the bytes before it, so such a path is rejected
    // first.
    if (nativePath.isEmpty() || nativePath.contains('\0') ||
        ::stat(nativePath.constData(), &info) != 0 || kindOfMode(info.st_mode) != Kind::RegularFile)
        return false;
    // With no slash lastIndexOf gives -1, so +1 starts at 0 and the whole path is the name; for
    // "/a/.b" the slash is at 2 and the name ".b" is hidden.
    return !isHidden(nativePath.constData() + nativePath.lastIndexOf('/') + 1);
}

bool anyOrdinaryFileMatches(const QString& joinedPath)
{
    const qsizetype slash = joinedPath.lastIndexOf(QLatin1Char('/'));
    QString folder;
    QString name;
    // "x*" splits into "." and "x*"; "/x" into "/" and "x"; "a/b/c" into "a/b" and "c".
    if (slash < 0) {
        folder = QStringLiteral(".");
        name = joinedPath;
    } else {
        folder = slash == 0 ? QStringLiteral("/") : joinedPath.left(slash);
        name = joinedPath.mid(slash + 1);
    }
    // A path ending in a slash leaves an empty name, which matches nothing.
    if (name.isEmpty())
        return false;
    const NamePattern pattern = NamePattern::single(name);
    const DirHandle dir = openFolder(nativePath(folder));
    if (!dir)
        return false;
    const int fd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        if (isHidden(entry->d_name) || !mayBeRegularFile(entry->d_type))
            continue;
        // Stops at the first hit; fstatat runs only for entries whose names already match.
        if (pattern.matchesRaw(std::string_view(entry->d_name)) &&
            kindOf(fd, entry) == Kind::RegularFile)
            return true;
    }
    return false;
}

QStringList listSubfolders(const QString& folder)
{
    nametext::SortedNames names;
    const DirHandle dir = openFolder(nativePath(folder));
    if (dir) {
        const int fd = ::dirfd(dir.get());
        while (const dirent* entry = ::readdir(dir.get())) {
            // Every non-hidden entry goes through kindOf, so DT_UNKNOWN and links cost an fstatat
            // here.
            if (isHidden(entry->d_name) || kindOf(fd, entry) != Kind::Folder)
                continue;
            names.add(entry->d_name);
        }
    }
    QStringList result;
    result.reserve(static_cast<qsizetype>(names.size()));
    for (const QByteArray& name : names.take())
        result.append(displayName(name));
    return result;
}

QString joinPath(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

QByteArray joinNativePath(const QString& folder, const QByteArray& rawName)
{
    // Only the folder is encoded; the raw name is appended byte for byte.
    return nativePath(folder) + '/' + rawName;
}

} // namespace fsutil
