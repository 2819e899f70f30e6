// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QComboBox>

// Drive list: the mounted file systems that are ready, the root first, each shown by its mount
// path. Its "current drive" is one of those mount paths; a new list starts on the drive that holds
// the process's current folder. Pseudo file systems (/proc, /sys, /dev and the like, which Qt
// leaves out) and mounts of single files are not offered.
class DriveListBox : public QComboBox
{
    Q_OBJECT
public:
    explicit DriveListBox(QWidget* parent = nullptr);

    // Mount path of the current drive ("/" for the root file system).
    QString drive() const;
    // Makes the drive that holds `path` current; emits changed() when that is another drive.
    void setDrive(const QString& path);
    // Reads the mounted file systems again, keeping the current drive when it is still there.
    void refresh();

    // A drive's current folder: the process's current folder when it lies on that file system,
    // otherwise the file system's root.
    static QString currentFolderOf(const QString& drive);

    // The mount path among `drives` of the file system that holds `path` (made absolute, clean
    // and, when it exists, free of links): the longest mount path that is `path` or one of its
    // ancestors. Empty when none is.
    static QString driveHolding(const QStringList& drives, const QString& path);

Q_SIGNALS:
    // The current drive changed: picked by the user or set by setDrive().
    void changed();

private:
    void onActivated(int index);
    void select(const QString& drive);

    QString m_drive;
};
