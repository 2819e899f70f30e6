// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/filelistmodel.h"

#include "core/files/fsutil.h"

#include <utility>

// No overview here; the model keeps one NameList whose rows are the list's entries, and every
// accessor checks the row against count() before indexing.
FileListModel::FileListModel(QObject* parent) : QAbstractListModel(parent) {}

void FileListModel::setNames(NameList names)
{
    // The reset brackets the swap, so attached views drop every index and selection into the old
    // names before the rows change, then ask for the row count again.
    beginResetModel();
    m_names = std::move(names);
    endResetModel();
}

QByteArray FileListModel::rawName(int row) const
{
    // Rows out of range, such as the -1 a list reports with nothing selected, give an empty array
    // instead of indexing m_names.
    if (row < 0 || row >= count())
        return {};
    return m_names.name(static_cast<std::size_t>(row));
}

QString FileListModel::displayName(int row) const
{
    if (row < 0 || row >= count())
        return {};
    return fsutil::displayName(m_names[static_cast<std::size_t>(row)]);
}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows, and any valid parent has none.
    return parent.isValid() ? 0 : count();
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    // Screen readers get the same decoded text that is drawn.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return displayName(index.row());
    return {};
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
