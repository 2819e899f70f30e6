// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QListWidget>

// Folder list: shows the folders above the current one (root first) and the current folder's
// subfolders, indented like a tree. A single click only highlights an entry; a double click or
// Enter opens it, which makes it the current folder. Hidden (dot) folders are not shown.
// A new list shows the process's current folder (the root when that cannot be opened).
class FolderListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit FolderListBox(QWidget* parent = nullptr);

    // The current (opened) folder: an absolute, clean path that keeps its bytes (see
    // fsutil::pathFromNative; show it with fsutil::displayPath); the root is "/", no other path
    // ends in a separator.
    QString path() const;
    // Opens `path` when it is an existing folder that can be opened (made absolute and clean
    // first) and emits changed() when it differs from the current one. Returns false, changing
    // nothing, when it is not a folder or cannot be opened (no read or search permission).
    bool setPath(const QString& path);
    // Reads the current folder's subfolders again; the current folder stays.
    void refresh();

Q_SIGNALS:
    // The current folder changed (opened by the user or set by setPath()).
    void changed();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Opens the folder of an entry; a folder that has vanished meanwhile or cannot be opened only
    // refreshes the list.
    void openEntry(const QListWidgetItem* item);
    void rebuild(const QString& highlight);

    QString m_path;
};
