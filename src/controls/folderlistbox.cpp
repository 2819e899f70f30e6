// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/folderlistbox.h"

#include "core/files/fsutil.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kLevelRole = Qt::UserRole + 1;
constexpr int kIndentPixels = 12;

// Draws each entry shifted right by its depth, so the list reads like a tree.
class IndentDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem shifted(option);
        shifted.rect.setLeft(shifted.rect.left() + indent(index));
        QStyledItemDelegate::paint(painter, shifted, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += indent(index);
        return size;
    }

private:
    static int indent(const QModelIndex& index)
    {
        return index.data(kLevelRole).toInt() * kIndentPixels;
    }
};

QString childPath(const QString& folder, const QString& name)
{
    return folder == QLatin1String("/") ? folder + name : fsutil::joinPath(folder, name);
}

} // namespace

FolderListBox::FolderListBox(QWidget* parent) : QListWidget(parent)
{
    setItemDelegate(new IndentDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setFocusPolicy(Qt::StrongFocus);

    QString start = fsutil::currentFolder();
    if (start.isEmpty() || !fsutil::canOpenFolder(start))
        start = QStringLiteral("/");
    m_path = start;
    rebuild(m_path);
}

QString FolderListBox::path() const
{
    return m_path;
}

bool FolderListBox::setPath(const QString& path)
{
    // A path holding a NUL names no folder. Looked at before the path is cleaned, which would
    // take a ".." after the NUL for a step up.
    if (!fsutil::isUsableNativePath(fsutil::nativePath(path)))
        return false;
    const QString target = fsutil::absolutePath(path);
    // A folder that cannot be opened (no read or search permission) counts as missing.
    if (!fsutil::canOpenFolder(target))
        return false;
    const bool differs = target != m_path;
    m_path = target;
    rebuild(m_path);
    // Last statement: a handler may set the path again.
    if (differs)
        Q_EMIT changed();
    return true;
}

void FolderListBox::refresh()
{
    const QListWidgetItem* highlighted = currentItem();
    rebuild(highlighted ? highlighted->data(kPathRole).toString() : m_path);
}

void FolderListBox::rebuild(const QString& highlight)
{
    clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    // Entries show their names' display form; the path behind each keeps its bytes.
    const auto add = [this](const QString& name, const QString& fullPath, int level,
                            const QIcon& icon) {
        auto* item = new QListWidgetItem(icon, fsutil::displayPath(name), this);
        item->setData(kPathRole, fullPath);
        item->setData(kLevelRole, level);
        item->setData(Qt::AccessibleDescriptionRole, fsutil::displayPath(fullPath));
    };

    // The folders above the current one, root first, then the current folder itself.
    add(QStringLiteral("/"), QStringLiteral("/"), 0, openIcon);
    const QStringList parts = m_path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString walked = QStringLiteral("/");
    int level = 0;
    for (const QString& part : parts) {
        walked = childPath(walked, part);
        add(part, walked, ++level, openIcon);
    }
    const int currentRow = count() - 1;

    // Its subfolders. A folder that can no longer be read simply shows none.
    for (const QString& name : fsutil::listSubfolders(m_path))
        add(name, childPath(m_path, name), level + 1, closedIcon);

    int highlightRow = currentRow;
    for (int row = 0; row < count(); ++row) {
        if (item(row)->data(kPathRole).toString() == highlight) {
            highlightRow = row;
            break;
        }
    }
    setCurrentRow(highlightRow);
}

void FolderListBox::openEntry(const QListWidgetItem* item)
{
    if (!item)
        return;
    const QString target = item->data(kPathRole).toString(); // the item dies in setPath()
    if (!setPath(target))
        refresh(); // vanished, no folder or not to be opened: stay where we are
}

void FolderListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (QListWidgetItem* hit = itemAt(event->position().toPoint())) {
            event->accept();
            setCurrentItem(hit);
            openEntry(hit);
            return;
        }
    }
    QListWidget::mouseDoubleClickEvent(event);
}

void FolderListBox::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        openEntry(currentItem());
        return;
    }
    QListWidget::keyPressEvent(event);
}
