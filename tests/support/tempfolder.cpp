// SPDX-License-Identifier: GPL-3.0-or-later
#include "tempfolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

// QTemporaryDir replaces the XXXXXX with random characters and creates the folder; a failure
// throws instead of leaving an unusable object.
TempFolder::TempFolder() : m_dir(QDir::tempPath() + QStringLiteral("/replay-test-XXXXXX"))
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    // cleanPath drops redundant separators and dot segments, so path() compares equal to other
    // clean paths.
    m_path = QDir::cleanPath(m_dir.path());
}

namespace {

// Gives every folder below `path` back to its owner, so that the removal can list and empty it.
void makeRemovable(const QByteArray& path)
{
    // lstat does not follow links, so only real folders get their mode changed, never the target
    // of a link.
    struct stat info;
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    ::chmod(path.constData(), 0700);
    // The listing comes after the chmod, because a folder whose read or search right was taken
    // away cannot be opened for listing.
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        // Skipping "." and ".." keeps the recursion from looping on the folder itself or climbing
        // to its parent.
        if (name != "." && name != "..")
            makeRemovable(path + '/' + name);
    }
    ::closedir(dir);
}

} // namespace

TempFolder::~TempFolder()
{
    // Removed by bytes, so that names that are not valid UTF-8 go too (QDir cannot name them).
    const QByteArray path = QFile::encodeName(m_path);
    // This must come before the walk, because nftw cannot enter or empty folders without their
    // rights.
    makeRemovable(path);
    // With FTW_DEPTH, nftw hands over children before their folder, so each folder is already
    // empty when it is removed. FTW_PHYS removes links rather than following them. A nonzero
    // result from remove stops the walk.
    const auto removeOne = [](const char* path, const struct stat*, int, struct FTW*) {
        return ::remove(path);
    };
    ::nftw(path.constData(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
}

void TempFolder::openToOthers()
{
    // Only the folder itself changes mode; files and folders made inside it keep their own.
    if (::chmod(QFile::encodeName(m_path).constData(), 0777) != 0)
        throw std::runtime_error("cannot open the test folder to others");
}

QString TempFolder::filePath(const QString& relative) const
{
    // `relative` is appended as given: "a/b.mp4" gives path() + "/a/b.mp4", and nothing keeps the
    // result inside the folder.
    return m_path + QLatin1Char('/') + relative;
}

QString TempFolder::createFile(const QString& relative, const QByteArray& content)
{
    const QString full = filePath(relative);
    // Missing parent folders are made first. The result of mkpath is not checked; a failure shows
    // up when the open fails.
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    // A short write counts as a failure just like a failed open.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        throw std::runtime_error("cannot create test file " + full.toStdString());
    return full;
}

void TempFolder::createFiles(const QStringList& relatives)
{
    // Files are made in order; the first failure throws, and the files already made stay.
    for (const QString& name : relatives)
        createFile(name);
}

QByteArray TempFolder::rawPath(const QByteArray& rawName) const
{
    return QFile::encodeName(m_path) + '/' + rawName;
}

QByteArray TempFolder::createRawFolder(const QByteArray& rawName)
{
    const QByteArray full = rawPath(rawName);
    // EEXIST is accepted, so a second call returns the same path. mkdir makes no parent folders.
    if (::mkdir(full.constData(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create raw test folder");
    return full;
}

QByteArray TempFolder::createRawFile(const QByteArray& rawName, const QByteArray& content)
{
    const QByteArray full = rawPath(rawName);
    // fopen takes the bytes as they are, so a name that is not valid UTF-8 is created unchanged.
    FILE* f = std::fopen(full.constData(), "wb");
    if (!f)
        throw std::runtime_error("cannot create raw test file");
    std::fwrite(content.constData(), 1, static_cast<size_t>(content.size()), f);
    std::fclose(f);
    return full;
}

QString TempFolder::createFolder(const QString& relative)
{
    const QString full = filePath(relative);
    if (!QDir().mkpath(full))
        throw std::runtime_error("cannot create test folder");
    return full;
}

QString TempFolder::createFifo(const QString& relative)
{
    const QString full = filePath(relative);
    // Mode 0600 gives access to the owner only, and mkfifo fails when the path already exists.
    if (::mkfifo(QFile::encodeName(full).constData(), 0600) != 0)
        throw std::runtime_error("cannot create test FIFO");
    return full;
}

QString TempFolder::createSymlink(const QString& target, const QString& relative)
{
    const QString full = filePath(relative);
    // The target is stored exactly as given and is not resolved, so the link may point at nothing.
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(full).constData()) != 0)
        throw std::runtime_error("cannot create test link");
    return full;
}

QSet<QString> entriesBelow(const QString& root)
{
    QSet<QString> entries;
    // Hidden and System add dot files, FIFOs and broken links; Subdirectories makes the listing
    // recurse.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.insert(QDir(root).relativeFilePath(it.next()));
    return entries;
}
