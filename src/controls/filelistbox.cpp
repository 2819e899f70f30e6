// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/filelistbox.h"

#include "controls/filelistmodel.h"
#include "core/files/fsutil.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>

#include <utility>

namespace {

// Counts nesting of a guard flag for the duration of a scope.
class ScopedCount
{
public:
    explicit ScopedCount(int& counter) : m_counter(counter) { ++m_counter; }
    ~ScopedCount() { --m_counter; }
    ScopedCount(const ScopedCount&) = delete;
    ScopedCount& operator=(const ScopedCount&) = delete;

private:
    int& m_counter;
};

} // namespace

FileListBox::FileListBox(QWidget* parent) : QListView(parent), m_model(new FileListModel(this))
{
    setModel(m_model);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FileListBox::onSelectionChanged);
}

FileListBox::~FileListBox() = default;

QString FileListBox::path() const
{
    return m_path;
}

void FileListBox::setPath(const QString& folder)
{
    m_path = folder;
    reload();
}

QString FileListBox::pattern() const
{
    return m_pattern.text();
}

void FileListBox::setPattern(const QString& pattern)
{
    m_pattern = NamePattern(pattern);
    reload();
}

void FileListBox::refresh()
{
    reload();
}

int FileListBox::listCount() const
{
    return m_model->count();
}

int FileListBox::listIndex() const
{
    const QItemSelectionModel* selection = selectionModel();
    if (!selection || !selection->hasSelection())
        return -1;
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void FileListBox::setListIndex(int index)
{
    if (index < 0 || index >= listCount()) {
        const ScopedCount quiet(m_quiet);
        selectionModel()->clear();
        m_knownIndex = -1;
        return;
    }
    const QModelIndex entry = m_model->index(index);
    {
        const ScopedCount quiet(m_quiet);
        selectionModel()->setCurrentIndex(entry, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
    }
    scrollTo(entry);
    // Last statement: a handler may set the path, the pattern or the index again, or delete us.
    emitClicked();
}

QString FileListBox::fileName() const
{
    return m_model->displayName(listIndex());
}

QByteArray FileListBox::rawFileName() const
{
    return m_model->rawName(listIndex());
}

QString FileListBox::list(int index) const
{
    return m_model->displayName(index);
}

QByteArray FileListBox::rawList(int index) const
{
    return m_model->rawName(index);
}

void FileListBox::reload()
{
    NameList names = fsutil::listMatchingNames(m_path, m_pattern);
    {
        const ScopedCount quiet(m_quiet);
        m_model->setNames(std::move(names));
        selectionModel()->clear();
    }
    m_knownIndex = -1;
    scrollToTop();
}

void FileListBox::emitClicked()
{
    m_knownIndex = listIndex();
    Q_EMIT clicked();
}

// A selection change that came neither from the list itself nor from a mouse or key event that
// the list handles (an assistive technology selecting an entry, for instance). Reported once Qt
// has finished the change, never from inside it.
void FileListBox::onSelectionChanged()
{
    if (m_quiet > 0 || m_inUserEvent > 0 || m_checkQueued)
        return;
    m_checkQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_checkQueued = false;
            const int now = listIndex();
            if (now >= 0 && now != m_knownIndex)
                emitClicked();
        },
        Qt::QueuedConnection);
}

void FileListBox::mousePressEvent(QMouseEvent* event)
{
    // Only a left click on an entry selects; other buttons and clicks beside the entries leave
    // the selection alone.
    const QModelIndex hit = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !hit.isValid()) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    {
        const ScopedCount inEvent(m_inUserEvent);
        QListView::mousePressEvent(event);
    }
    // A click raises clicked() also on the entry already selected.
    if (listIndex() >= 0)
        emitClicked();
}

void FileListBox::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QListView::mouseMoveEvent(event);
        return;
    }
    // Dragging with the button held moves the selection, as in any list box.
    const int before = listIndex();
    {
        const ScopedCount inEvent(m_inUserEvent);
        QListView::mouseMoveEvent(event);
    }
    const int now = listIndex();
    if (now >= 0 && now != before)
        emitClicked();
}

void FileListBox::keyPressEvent(QKeyEvent* event)
{
    const int before = listIndex();
    {
        const ScopedCount inEvent(m_inUserEvent);
        QListView::keyPressEvent(event);
    }
    const int now = listIndex();
    if (now >= 0 && now != before)
        emitClicked();
}

QModelIndex FileListBox::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // With nothing selected the first arrow key selects the first entry.
    if (listIndex() < 0 && listCount() > 0) {
        switch (action) {
        case MoveUp:
        case MoveDown:
        case MoveLeft:
        case MoveRight:
        case MoveNext:
        case MovePrevious:
            return m_model->index(0);
        default:
            break;
        }
    }
    return QListView::moveCursor(action, modifiers);
}

QItemSelectionModel::SelectionFlags FileListBox::selectionCommand(const QModelIndex& index,
                                                                  const QEvent* event) const
{
    // Ctrl+click or Ctrl+Space would deselect the entry; a list box keeps one entry selected.
    QItemSelectionModel::SelectionFlags flags = QListView::selectionCommand(index, event);
    if (index.isValid() && (flags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)))
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    return flags;
}
