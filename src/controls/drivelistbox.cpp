// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/drivelistbox.h"

#include "core/files/fsutil.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace {

QString cleanAbsolute(const QString& path)
{
    const QString canonical = fsutil::canonicalPath(path); // empty when missing
    return canonical.isEmpty() ? fsutil::absolutePath(path) : canonical;
}

bool isSameOrBelow(const QString& path, const QString& mount)
{
    if (mount == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == mount || (path.startsWith(mount) && path.at(mount.size()) == QLatin1Char('/'));
}

// The mounted file systems worth offering: valid, ready, mounted on a folder (containers mount
// single files such as /etc/hosts), each mount path once; the root first, then by mount path.
QStringList readyDrives()
{
    QStringList drives;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QString root = fsutil::cleanPath(volume.rootPath());
        if (root.isEmpty() || !QFileInfo(root).isDir() || drives.contains(root))
            continue;
        drives.append(root);
    }
    std::sort(drives.begin(), drives.end(), [](const QString& a, const QString& b) {
        const bool aRoot = a == QLatin1String("/");
        const bool bRoot = b == QLatin1String("/");
        if (aRoot != bRoot)
            return aRoot;
        return a < b;
    });
    return drives;
}

// Every mount path, ready or not, as the system reports it.
QStringList mountPaths()
{
    QStringList mounts;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid())
            mounts.append(fsutil::cleanPath(volume.rootPath()));
    }
    return mounts;
}

QStringList listedDrives(const QComboBox& box)
{
    QStringList drives;
    for (int i = 0; i < box.count(); ++i)
        drives.append(box.itemText(i));
    return drives;
}

} // namespace

DriveListBox::DriveListBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QComboBox::activated, this, &DriveListBox::onActivated);
    refresh();
    const QString start = driveHolding(listedDrives(*this), fsutil::currentFolder());
    if (!start.isEmpty())
        select(start);
}

QString DriveListBox::drive() const
{
    return m_drive;
}

void DriveListBox::setDrive(const QString& path)
{
    const QString target = driveHolding(listedDrives(*this), path);
    if (target.isEmpty() || target == m_drive)
        return;
    select(target);
    Q_EMIT changed();
}

void DriveListBox::refresh()
{
    const QStringList drives = readyDrives();
    const QString previous = m_drive;
    {
        const QSignalBlocker blocker(this);
        clear();
        addItems(drives);
    }
    if (drives.isEmpty()) {
        m_drive.clear();
    } else if (drives.contains(previous)) {
        select(previous);
    } else {
        // The current drive has gone (or this is the first reading): the root, or what is first.
        select(drives.first());
    }
    if (!previous.isEmpty() && m_drive != previous)
        Q_EMIT changed();
}

QString DriveListBox::currentFolderOf(const QString& drive)
{
    // The file system that holds the current folder is the one mounted on its closest
    // ancestor (QStorageInfo would look it up by a path changed on the way).
    const QString current = fsutil::currentFolder();
    const QString cleanDrive = fsutil::cleanPath(drive);
    if (!current.isEmpty() && driveHolding(mountPaths(), current) == cleanDrive)
        return current;
    return cleanDrive;
}

QString DriveListBox::driveHolding(const QStringList& drives, const QString& path)
{
    if (path.isEmpty())
        return {};
    const QString target = cleanAbsolute(path);
    QString best;
    for (const QString& drive : drives) {
        if (isSameOrBelow(target, drive) && drive.size() > best.size())
            best = drive;
    }
    return best;
}

void DriveListBox::onActivated(int index)
{
    const QString picked = itemText(index);
    if (picked.isEmpty() || picked == m_drive)
        return;
    m_drive = picked;
    Q_EMIT changed();
}

void DriveListBox::select(const QString& drive)
{
    m_drive = drive;
    const QSignalBlocker blocker(this);
    setCurrentIndex(findText(drive, Qt::MatchExactly | Qt::MatchCaseSensitive));
}
