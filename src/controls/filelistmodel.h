// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/names/namelist.h"

#include <QAbstractListModel>
#include <QByteArray>

// The entries of a file list: raw on-disk names, in list order. The display text of an entry is
// made only when a view asks for it, so a list of 100,000 names costs no conversions up front.
class FileListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit FileListModel(QObject* parent = nullptr);

    // Replaces all entries (a model reset: views drop their selection).
    void setNames(NameList names);

    int count() const { return static_cast<int>(m_names.size()); }
    // Raw name of entry `row`; empty when out of range.
    QByteArray rawName(int row) const;
    // Display text of entry `row`; empty when out of range.
    QString displayName(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    NameList m_names;
};
