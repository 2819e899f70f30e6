// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/names/namepattern.h"

#include <QByteArray>
#include <QListView>

#include <memory>

class FileListModel;

// File list: the ordinary files of one folder whose names match a pattern, sorted. Built on a
// model/view list with uniform item sizes so that folders of 100,000 names stay fast.
//
// Setting the path or the pattern reads the folder again at once, leaves no entry selected and
// raises no clicked(). Setting listIndex raises clicked() just as a user's click does.
// A new list has an empty path, the pattern "*" and no entries until a path is set.
class FileListBox : public QListView
{
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);
    ~FileListBox() override;

    QString path() const;
    void setPath(const QString& folder);
    QString pattern() const;
    void setPattern(const QString& pattern);
    // Reads the folder again with the same path and pattern; no entry selected afterwards.
    void refresh();

    int listCount() const;
    // Selected entry, 0-based, or -1 for none.
    int listIndex() const;
    // Selects entry `index` and raises clicked(); an index out of range (or -1) clears the
    // selection and raises nothing.
    void setListIndex(int index);

    // Selected name without folder, for display ("" when nothing is selected).
    QString fileName() const;
    // Selected name as stored on disk (use it for every file operation).
    QByteArray rawFileName() const;
    QString list(int index) const;
    QByteArray rawList(int index) const;

Q_SIGNALS:
    // The selection changed: a mouse click on an entry (also on the entry already selected), an
    // arrow key that moves the selection, or setListIndex().
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    void reload();
    void emitClicked();
    void onSelectionChanged();

    FileListModel* m_model = nullptr;
    QString m_path;
    NamePattern m_pattern;
    // The index that the last clicked() (or the last reading, or setListIndex) left behind.
    int m_knownIndex = -1;
    // Above zero while the list changes its own selection (no clicked() for that) ...
    int m_quiet = 0;
    // ... or while Qt handles a mouse or key event (clicked() follows once it has returned).
    int m_inUserEvent = 0;
    bool m_checkQueued = false;
};
