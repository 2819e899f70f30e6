// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/fsutil.h"

#include "core/files/errortext.h"
#include "core/logging.h"
#include "core/names/nametext.h"
#include "core/names/utf8.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using logging::lcFiles;

using fsutil::Descriptor;
using fsutil::DirHandle;

// A folder that can be opened: read (opendir) and searched. Without search permission its
// entries could be named but none of them reached, so such a folder counts as not opened.
DirHandle openFolder(const QByteArray& nativeFolder)
{
    if (!fsutil::isUsableNativePath(nativeFolder))
        return {};
    // opendir opens with O_DIRECTORY | O_NONBLOCK: a FIFO given as folder fails at once.
    DirHandle dir(::opendir(nativeFolder.constData()));
    int error = dir ? 0 : errno;
    // Looking up "." inside it needs search permission, as reaching any of its entries does.
    struct stat info;
    if (dir && ::fstatat(::dirfd(dir.get()), ".", &info, 0) != 0) {
        error = errno;
        dir.reset();
    }
    if (!dir) {
        qCDebug(lcFiles).noquote()
            << QStringLiteral("cannot open the folder %1: %2")
                   .arg(fsutil::displayName(nativeFolder), fsutil::systemErrorText(error));
    }
    return dir;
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
    return type == DT_REG || type == DT_LNK || type == DT_UNKNOWN;
}

bool isHidden(const char* name)
{
    return name[0] == '.';
}

// A joined path cut at its last separator: the folder part literally ("." without one, "/" for
// the root) and the name.
struct SplitPath
{
    QString folder;
    QString name;
};

SplitPath splitPath(const QString& joinedPath)
{
    const qsizetype slash = joinedPath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {QStringLiteral("."), joinedPath};
    return {slash == 0 ? QStringLiteral("/") : joinedPath.left(slash), joinedPath.mid(slash + 1)};
}

bool hasWildcard(const QString& name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

bool isReadOnly(mode_t mode)
{
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Says once per file system and reason that the in-use check could not be made there.
void warnNoLease(const QByteArray& nativePath, dev_t device, int error)
{
    static std::mutex mutex;
    static std::set<std::pair<dev_t, int>> warned;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!warned.insert({device, error}).second)
            return;
    }
    qCWarning(lcFiles).noquote()
        << QStringLiteral("cannot tell whether recordings are in use on the file system that holds "
                          "%1 (%2); they are deleted without that check")
               .arg(fsutil::displayName(nativePath), fsutil::systemErrorText(error));
}

fsutil::Removal removalFromErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return fsutil::Removal::Missing;
    case EISDIR:
        return fsutil::Removal::NotAFile;
    case EBUSY:
    case ETXTBSY:
        return fsutil::Removal::InUse;
    default:
        return fsutil::Removal::Refused;
    }
}

fsutil::RemovalResult unlinkName(const char* path)
{
    if (::unlink(path) == 0)
        return {fsutil::Removal::Removed, 0};
    const int error = errno;
    return {removalFromErrno(error), error};
}

// Opens the regular file `path` that `expected` describes, for nothing but taking a lease: never
// blocking (O_NONBLOCK: a lease held elsewhere makes the open fail instead of wait), never
// through a link (O_NOFOLLOW), and only when it is still the same file. A file we may not read
// but may write (mode -w-) is opened for writing, which changes nothing in it.
fsutil::Result<Descriptor> openForLease(const char* path, const struct stat& expected)
{
    constexpr int kFlags = O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    Descriptor fd(::open(path, O_RDONLY | kFlags));
    if (!fd && errno == EACCES)
        fd.reset(::open(path, O_WRONLY | kFlags));
    if (!fd)
        return fsutil::lastFailure();
    struct stat opened;
    if (::fstat(fd.get(), &opened) != 0 || !fsutil::isSameFile(opened, expected))
        return fsutil::Failure{ESTALE};
    return fd;
}

// A file not opened, for the errno `error`.
fsutil::OpenedFile notOpened(int error)
{
    fsutil::OpenedFile file;
    file.error = error;
    return file;
}

// The regular file at `path` (relative to `dirFd`), looked at with `statFlags` (0 follows a link,
// AT_SYMLINK_NOFOLLOW does not, and the open then refuses a link too), for reading, without
// blocking: see fsutil::openRegularFile().
fsutil::OpenedFile openRegular(int dirFd, const char* path, int statFlags)
{
    fsutil::OpenedFile file;
    struct stat info;
    if (::fstatat(dirFd, path, &info, statFlags) != 0) {
        file.error = errno;
        return file;
    }
    if (kindOfMode(info.st_mode) != Kind::RegularFile) {
        file.notAFile = true;
        return file;
    }
    // O_NONBLOCK: should the name have been swapped for a FIFO since it was looked at, the open
    // still returns at once, and the second look turns it away.
    const int noFollow = (statFlags & AT_SYMLINK_NOFOLLOW) ? O_NOFOLLOW : 0;
    Descriptor fd(::openat(dirFd, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | noFollow));
    if (!fd) {
        file.error = errno;
        return file;
    }
    if (::fstat(fd.get(), &info) != 0) {
        file.error = errno;
        return file;
    }
    if (kindOfMode(info.st_mode) != Kind::RegularFile) {
        file.notAFile = true;
        return file;
    }
    file.fd = std::move(fd);
    file.size = static_cast<qint64>(info.st_size);
    return file;
}

// Code that ran before may leave the upper halves of the AVX registers in use (Qt's start-up of a
// graphical application does, once). Until they are cleared, every plain SSE instruction (this
// build targets the x86-64 baseline, and so uses SSE for copies and small buffers) waits on them
// on recent Intel processors, which makes listing 100,000 names about a third slower. Clearing
// them costs one instruction, where the processor and the system support AVX at all.
void clearUpperVectorState()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool hasAvx = __builtin_cpu_supports("avx");
    if (hasAvx)
        asm volatile("vzeroupper");
#endif
}

bool hasSurrogate(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSurrogate(); });
}

} // namespace

namespace fsutil {

QByteArray nativePath(const QString& path)
{
    if (!hasSurrogate(path))
        return path.toUtf8();
    std::string out;
    out.reserve(static_cast<std::size_t>(path.size()) * 3);
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = path[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < n && path[i + 1].isLowSurrogate()) {
            utf8::append(out, QChar::surrogateToUcs4(unit, path[++i].unicode()));
        } else if (utf8::isEscapedByte(unit)) {
            out.push_back(static_cast<char>(unit - utf8::kEscapeBase));
        } else if (QChar::isSurrogate(unit)) {
            utf8::append(out, char32_t(QChar::ReplacementCharacter));
        } else {
            utf8::append(out, unit);
        }
    }
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

QString pathFromNative(QByteArrayView native)
{
    const std::string_view bytes(native.data(), static_cast<std::size_t>(native.size()));
    if (utf8::isAscii(bytes))
        return QString::fromLatin1(native);
    QString out;
    out.reserve(native.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const char32_t c = utf8::decode(bytes, pos);
        if (utf8::isInvalid(c)) {
            out.append(QChar(static_cast<char16_t>(utf8::kEscapeBase + (c - utf8::kInvalidBase))));
        } else if (QChar::requiresSurrogates(c)) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(static_cast<char16_t>(c)));
        }
    }
    return out;
}

QString displayPath(const QString& path)
{
    if (!hasSurrogate(path))
        return path;
    QString out = path;
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (out[i].isHighSurrogate() && i + 1 < n && out[i + 1].isLowSurrogate())
            ++i; // a character beyond U+FFFF, kept
        else if (out[i].isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

QString displayName(QByteArrayView raw)
{
    // Qt shows each byte that is not valid UTF-8 as one U+FFFD, as displayPath() does.
    return QString::fromUtf8(raw);
}

QString currentFolder()
{
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd)
        return {};
    const QString folder =
        pathFromNative(QByteArrayView(cwd, static_cast<qsizetype>(std::strlen(cwd))));
    std::free(cwd);
    // Linux marks a current folder that is no longer reachable from the root "(unreachable)".
    return folder.startsWith(QLatin1Char('/')) ? folder : QString();
}

bool isUsableNativePath(const QByteArray& nativePath)
{
    return !nativePath.isEmpty() && !nativePath.contains('\0');
}

QString cleanPath(const QString& path)
{
    return QDir::cleanPath(path);
}

QString absolutePath(const QString& path)
{
    if (path.startsWith(QLatin1Char('/')))
        return cleanPath(path);
    const QString current = currentFolder();
    if (current.isEmpty())
        return cleanPath(path);
    return cleanPath(path.isEmpty() ? current : current + QLatin1Char('/') + path);
}

QString canonicalPath(const QString& path)
{
    const QByteArray native = nativePath(absolutePath(path));
    if (!isUsableNativePath(native))
        return {};
    char* resolved = ::realpath(native.constData(), nullptr);
    if (!resolved)
        return {};
    const QString canonical =
        pathFromNative(QByteArrayView(resolved, static_cast<qsizetype>(std::strlen(resolved))));
    std::free(resolved);
    return canonical;
}

NameList listMatchingNames(const QString& folder, const NamePattern& pattern)
{
    const DirHandle dir = openFolder(nativePath(folder));
    if (!dir)
        return {};
    clearUpperVectorState();
    nametext::SortedNames names;
    const int fd = ::dirfd(dir.get());
    std::size_t entries = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        ++entries;
        // Cheapest tests first: hidden and the entry type cost nothing, the match costs little,
        // and the fstatat for links is left to the few entries that match.
        if (isHidden(entry->d_name) || !mayBeRegularFile(entry->d_type))
            continue;
        const std::string_view name(entry->d_name);
        if (!pattern.matchesRaw(name))
            continue;
        if (entry->d_type != DT_REG && kindOf(fd, entry) != Kind::RegularFile)
            continue;
        names.add(name);
    }
    qCDebug(lcFiles).noquote() << QStringLiteral("%1 of %2 entries of %3 match %4")
                                      .arg(names.size())
                                      .arg(entries)
                                      .arg(displayPath(folder), pattern.text());
    return names.take();
}

std::vector<QByteArray> listMatchingFiles(const QString& folder, const NamePattern& pattern)
{
    return listMatchingNames(folder, pattern).toVector();
}

bool isOrdinaryFile(const QByteArray& nativePath)
{
    if (!isUsableNativePath(nativePath))
        return false;
    const qsizetype slash = nativePath.lastIndexOf('/');
    const char* name = nativePath.constData() + slash + 1;
    if (*name == '\0' || isHidden(name))
        return false;
    // Looked up in its folder opened as the listing opens it: a folder that can be searched but
    // not listed lets the system reach the name, but the existence test finds nothing there.
    const QByteArray folder = slash < 0    ? QByteArrayLiteral(".")
                              : slash == 0 ? QByteArrayLiteral("/")
                                           : nativePath.left(slash);
    const DirHandle dir = openFolder(folder);
    struct stat info;
    return dir && ::fstatat(::dirfd(dir.get()), name, &info, 0) == 0 &&
           kindOfMode(info.st_mode) == Kind::RegularFile;
}

OpenedFile openRegularFile(const QByteArray& nativePath)
{
    if (!isUsableNativePath(nativePath))
        return notOpened(ENOENT);
    return openRegular(AT_FDCWD, nativePath.constData(), 0);
}

OpenedFile openRegularFile(const Descriptor& folder, const QByteArray& name)
{
    if (name.isEmpty() || name.contains('/') || name.contains('\0'))
        return notOpened(ENOENT);
    return openRegular(folder.get(), name.constData(), AT_SYMLINK_NOFOLLOW);
}

OpenedFile openRecordingFile(const QByteArray& nativePath)
{
    if (!isUsableNativePath(nativePath))
        return notOpened(ENOENT);
    const qsizetype slash = nativePath.lastIndexOf('/');
    const QByteArray folderPath = slash < 0    ? QByteArrayLiteral(".")
                                  : slash == 0 ? QByteArrayLiteral("/")
                                               : nativePath.left(slash);
    const QByteArray name = nativePath.mid(slash + 1);
    const Result<Descriptor> folder = openFolderDescriptor(folderPath);
    if (!folder)
        return notOpened(folder.error());
    struct stat info;
    if (name.isEmpty() ||
        ::fstatat(folder->get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return notOpened(name.isEmpty() ? ENOENT : errno);
    if (!S_ISLNK(info.st_mode))
        return openRegularFile(*folder, name);

    // A link: where it leads in the end, and whether that is in this very folder.
    OpenedFile file;
    char* resolved = ::realpath(nativePath.constData(), nullptr);
    if (!resolved) {
        file.error = errno;
        return file;
    }
    file.linkTarget = QByteArray(resolved);
    std::free(resolved);
    const qsizetype targetSlash = file.linkTarget.lastIndexOf('/');
    const QByteArray targetFolder =
        targetSlash <= 0 ? QByteArrayLiteral("/") : file.linkTarget.left(targetSlash);
    const QByteArray targetName = file.linkTarget.mid(targetSlash + 1);
    struct stat targetFolderInfo;
    struct stat folderInfo;
    if (::stat(targetFolder.constData(), &targetFolderInfo) != 0 ||
        ::fstat(folder->get(), &folderInfo) != 0) {
        file.error = errno;
        return file;
    }
    if (!isSameFile(targetFolderInfo, folderInfo) || targetName.isEmpty()) {
        file.outsideFolder = true;
        return file;
    }
    // By name in the folder held open: a link put there meanwhile is not followed.
    OpenedFile opened = openRegularFile(*folder, targetName);
    opened.linkTarget = std::move(file.linkTarget);
    return opened;
}

OpenedFile reopenRegularFile(const Descriptor& fd)
{
    struct stat before;
    if (!fd || ::fstat(fd.get(), &before) != 0)
        return notOpened(fd ? errno : EBADF);
    if (kindOfMode(before.st_mode) != Kind::RegularFile) {
        OpenedFile file;
        file.notAFile = true;
        return file;
    }
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd.get());
    OpenedFile file = openRegular(AT_FDCWD, link.constData(), 0);
    if (file.fd) {
        struct stat after;
        if (::fstat(file.fd.get(), &after) != 0 || !isSameFile(before, after))
            return notOpened(ESTALE);
    }
    return file;
}

Result<Descriptor> duplicate(const Descriptor& fd)
{
    if (!fd)
        return Failure{EBADF};
    Descriptor copy(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!copy)
        return lastFailure();
    return copy;
}

void keepAccessTime(const Descriptor& fd)
{
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags | O_NOATIME);
}

bool isSameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Result<Descriptor> openFolderDescriptor(const QByteArray& nativePath)
{
    if (!isUsableNativePath(nativePath))
        return Failure{ENOENT};
    // O_NONBLOCK: a FIFO given as folder never waits for a writer (O_DIRECTORY refuses it).
    Descriptor dir(::open(nativePath.constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (!dir)
        return lastFailure();
    return dir;
}

Result<QByteArray> folderPathNow(const Descriptor& dir)
{
    struct stat info;
    if (::fstat(dir.get(), &info) != 0)
        return lastFailure();
    // A removed folder has no links left; its /proc name would end in " (deleted)".
    if (info.st_nlink == 0)
        return Failure{ENOENT};
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(dir.get());
    QByteArray path(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlink(self.constData(), path.data(), size_t(path.size()));
    if (n < 0)
        return lastFailure();
    if (n >= path.size())
        return Failure{ENAMETOOLONG};
    path.truncate(n);
    return path;
}

Result<void> pointAtEmptyDevice(const Descriptor& fd)
{
    if (!fd)
        return Failure{EBADF};
    // One /dev/null for the process, opened when first needed and kept: letting go of a file
    // must not fail for want of a descriptor.
    static std::mutex mutex;
    static Descriptor empty;
    const std::lock_guard<std::mutex> lock(mutex);
    if (!empty) {
        empty.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (!empty)
            return lastFailure();
    }
    // dup3 replaces the descriptor in one step, and keeps it closed on exec.
    while (::dup3(empty.get(), fd.get(), O_CLOEXEC) < 0) {
        if (errno != EINTR)
            return lastFailure();
    }
    return {};
}

bool anyOrdinaryFileMatches(const QString& joinedPath)
{
    const auto [folder, name] = splitPath(joinedPath);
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
        if (pattern.matchesRaw(std::string_view(entry->d_name)) &&
            kindOf(fd, entry) == Kind::RegularFile)
            return true;
    }
    return false;
}

QByteArray matchingFile(const QString& joinedPath)
{
    const QByteArray exact = nativePath(joinedPath);
    if (isOrdinaryFile(exact))
        return exact;
    const auto [folder, name] = splitPath(joinedPath);
    if (name.isEmpty() || hasWildcard(name) || !isUsableNativePath(exact))
        return {};
    // Without wildcards the pattern is the name itself, compared without regard to case; the
    // listing order is the file lists' order.
    const NameList matches = listMatchingNames(folder, NamePattern::single(name));
    if (matches.empty())
        return {};
    return joinNativePath(folder, matches.name(0));
}

bool canOpenFolder(const QString& folder)
{
    return static_cast<bool>(openFolder(nativePath(folder)));
}

RemovalResult removeRecording(const QByteArray& nativePath)
{
    if (!isUsableNativePath(nativePath))
        return {Removal::Missing, ENOENT};
    const char* path = nativePath.constData();
    // Look first, without following a link and without opening anything.
    struct stat named;
    if (::lstat(path, &named) != 0) {
        const int error = errno;
        return {removalFromErrno(error), error};
    }
    if (S_ISLNK(named.st_mode))
        return unlinkName(path); // the link goes, never what it points to
    if (kindOfMode(named.st_mode) != Kind::RegularFile)
        return {Removal::NotAFile, 0};
    if (isReadOnly(named.st_mode))
        return {Removal::ReadOnly, 0};

    const Result<Descriptor> opened = openForLease(path, named);
    if (!opened) {
        const int openError = opened.error();
        switch (openError) {
        case ENOENT:
            return {Removal::Missing, ENOENT};
        case ETXTBSY: // running as a program
            return {Removal::InUse, ETXTBSY};
        case EWOULDBLOCK: // another process holds a lease: it is working on the file
        case ESTALE:      // replaced since it was looked at
        case ELOOP:
            return {Removal::InUse, 0};
        default:
            // Neither readable nor writable for us: no descriptor to ask with.
            warnNoLease(nativePath, named.st_dev, openError);
            return unlinkName(path);
        }
    }
    const Descriptor& fd = *opened;
#if defined(F_SETLEASE) && defined(F_SETSIG)
    // Breaking our lease (someone opening the file while we hold it) signals the holder, by
    // default with SIGIO, which would end the program. SIGURG is ignored unless handled.
    ::fcntl(fd.get(), F_SETSIG, SIGURG);
    const bool leased = ::fcntl(fd.get(), F_SETLEASE, F_WRLCK) == 0;
    const int leaseError = leased ? 0 : errno;
#else
    const bool leased = false; // a system without leases cannot tell
    const int leaseError = ENOSYS;
#endif
    if (!leased) {
        if (leaseError == EAGAIN || leaseError == EBUSY)
            return {Removal::InUse, 0}; // another descriptor is open on it
        warnNoLease(nativePath, named.st_dev, leaseError);
        return unlinkName(path);
    }
    // The lease holds the file; make sure the name still leads to it before removing the name.
    struct stat now;
    if (::lstat(path, &now) != 0 || !isSameFile(now, named))
        return {Removal::InUse, 0};
    return unlinkName(path); // the descriptor's close releases the lease
}

QString removalText(const RemovalResult& result)
{
    const int error = result.error;
    switch (result.removal) {
    case Removal::Removed:
        return QStringLiteral("removed");
    case Removal::Missing:
        return error ? fsutil::systemErrorText(error) : QStringLiteral("no such file");
    case Removal::NotAFile:
        return QStringLiteral("not a regular file (a folder, FIFO, socket or device)");
    case Removal::ReadOnly:
        return QStringLiteral("read-only (no write permission bit)");
    case Removal::InUse:
        return error ? QStringLiteral("in use (%1)").arg(fsutil::systemErrorText(error))
                     : QStringLiteral("in use by another process (or replaced meanwhile)");
    case Removal::Refused:
        return fsutil::systemErrorText(error);
    }
    return {};
}

QStringList listSubfolders(const QString& folder)
{
    nametext::SortedNames names;
    const DirHandle dir = openFolder(nativePath(folder));
    if (dir) {
        const int fd = ::dirfd(dir.get());
        while (const dirent* entry = ::readdir(dir.get())) {
            if (isHidden(entry->d_name) || kindOf(fd, entry) != Kind::Folder)
                continue;
            names.add(entry->d_name);
        }
    }
    const NameList sorted = names.take();
    QStringList result;
    result.reserve(static_cast<qsizetype>(sorted.size()));
    for (std::size_t i = 0; i < sorted.size(); ++i)
        result.append(pathFromNative(sorted[i]));
    return result;
}

QString joinPath(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

QByteArray joinNativePath(const QString& folder, const QByteArray& rawName)
{
    return nativePath(folder) + '/' + rawName;
}

} // namespace fsutil
