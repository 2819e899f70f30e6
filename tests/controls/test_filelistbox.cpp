// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/filelistbox.h"

#include "core/files/fsutil.h"
#include "support/tempfolder.h"

#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <functional>

#include <unistd.h>

namespace {

// A shown list over a folder of six recordings of two days, sorted names in `names`.
struct Fixture
{
    // Removed with the fixture, together with the six files created in it.
    TempFolder folder;
    FileListBox list;
    // Listed in the order the box shows them, so names[i] is row i.
    QStringList names{"260315-093012AR.hgd", "260315-101500XM.hgd", "260315-173000XR.hgd",
                      "260316-080000XR.hgd", "260316-090000AB.hgd", "260316-235959XM.hgd"};

    Fixture()
    {
        // The path is set before the pattern and the list is shown, so the rows have geometry for
        // the mouse tests. The 300 by 400 size leaves room below the rows, which
        // otherClicksChangeNothing relies on for its click at y 390.
        folder.createFiles(names);
        list.resize(300, 400);
        list.setPath(folder.path());
        list.setPattern(QStringLiteral("*.hgd"));
        list.show();
    }

    // Returns the row's centre in viewport coordinates, because clicks are sent to the viewport
    // rather than to the list itself.
    QPoint centre(int row) const { return list.visualRect(list.model()->index(row, 0)).center(); }
    void click(int row) { QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centre(row)); }
};

// Records listIndex() and fileName() as a clicked() handler sees them.
struct ClickLog
{
    QList<int> indexes;
    QStringList names;
    // Runs inside the clicked() handler after logging, so a test can act while the signal is being
    // handled.
    std::function<void()> then;

    explicit ClickLog(FileListBox& list)
    {
        // Reads listIndex() and fileName() at the moment of the signal, capturing exactly what a
        // real handler would see.
        QObject::connect(&list, &FileListBox::clicked, &list, [this, &list] {
            indexes.append(list.listIndex());
            names.append(list.fileName());
            if (then)
                then();
        });
    }
};

} // namespace

// Exercises FileListBox: how it reads a folder through a pattern, when it raises clicked() and
// what a handler may do from inside that signal.
class TestFileListBox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listsFolderWithPattern();
    void readingAgainClearsSelectionSilently_data();
    void readingAgainClearsSelectionSilently();
    void setListIndex_data();
    void setListIndex();
    void mouseClickRaisesClickedOnce();
    void doubleClickRaisesClickedOnce();
    void otherClicksChangeNothing();
    void arrowKeys();
    void handlerMayReadAgainOrMoveOn();
    void refreshShowsNewFiles();
    void rawNamesSurvive();
};

void TestFileListBox::listsFolderWithPattern()
{
    Fixture f;
    QCOMPARE(f.list.path(), f.folder.path());
    QCOMPARE(f.list.pattern(), QStringLiteral("*.hgd"));
    QCOMPARE(f.list.listCount(), 6);
    for (int i = 0; i < f.names.size(); ++i)
        QCOMPARE(f.list.list(i), f.names.at(i));
    // Out-of-range indexes give an empty name at both ends.
    QCOMPARE(f.list.list(6), QString());
    QCOMPARE(f.list.list(-1), QString());

    f.list.setPattern(QStringLiteral("260316-*.hgd"));
    QCOMPARE(f.list.listCount(), 3);
    QCOMPARE(f.list.list(0), QStringLiteral("260316-080000XR.hgd"));
    // "?" matches one character each, so only 260315-093012AR and 260316-090000AB fit the six
    // characters after "-09".
    f.list.setPattern(QStringLiteral("*-09??????.hgd"));
    QCOMPARE(f.list.listCount(), 2);

    // Another folder keeps the pattern.
    TempFolder other;
    other.createFiles({"260316-091111AA.hgd", "260316-101111AA.hgd"});
    f.list.setPath(other.path());
    QCOMPARE(f.list.listCount(), 1);
    QCOMPARE(f.list.list(0), QStringLiteral("260316-091111AA.hgd"));
}

void TestFileListBox::readingAgainClearsSelectionSilently_data()
{
    QTest::addColumn<int>("action");
    QTest::newRow("setPath same folder") << 0;
    QTest::newRow("setPath other folder") << 1;
    QTest::newRow("setPattern") << 2;
    QTest::newRow("setPattern same pattern") << 3;
    QTest::newRow("refresh") << 4;
}

void TestFileListBox::readingAgainClearsSelectionSilently()
{
    // 0 and 1 set the path, 2 and 3 set the pattern, anything else calls refresh().
    QFETCH(int, action);
    Fixture f;
    f.list.setListIndex(2);
    QCOMPARE(f.list.listIndex(), 2);
    QSignalSpy spy(&f.list, &FileListBox::clicked);
    TempFolder other;
    other.createFiles({"a.hgd", "b.hgd", "c.hgd"});
    switch (action) {
    case 0:
        f.list.setPath(f.folder.path());
        break;
    case 1:
        f.list.setPath(other.path());
        break;
    case 2:
        f.list.setPattern(QStringLiteral("260315-*.hgd"));
        break;
    case 3:
        f.list.setPattern(QStringLiteral("*.hgd"));
        break;
    default:
        f.list.refresh();
        break;
    }
    // Every re-read drops the selection to -1 and empties both names, even for the same folder or
    // the same pattern.
    QCOMPARE(f.list.listIndex(), -1);
    QCOMPARE(f.list.fileName(), QString());
    QCOMPARE(f.list.rawFileName(), QByteArray());
    QVERIFY(!f.list.selectionModel()->hasSelection());
    // Any deferred emission is let through before counting, so 0 means clicked() was never raised.
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);
}

void TestFileListBox::setListIndex_data()
{
    QTest::addColumn<int>("before"); // -1: nothing selected first
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("expectedIndex");
    QTest::addColumn<int>("expectedSignals");

    QTest::newRow("first") << -1 << 0 << 0 << 1;
    QTest::newRow("last") << -1 << 5 << 5 << 1;
    QTest::newRow("other entry") << 1 << 4 << 4 << 1;
    // Choosing the entry already selected still raises clicked() once.
    QTest::newRow("same entry again") << 3 << 3 << 3 << 1;
    QTest::newRow("-1 clears") << 2 << -1 << -1 << 0;
    // 6 equals listCount(), one past the last row, so it clears the selection like -1.
    QTest::newRow("count clears") << 2 << 6 << -1 << 0;
    QTest::newRow("far out clears") << 2 << 100000 << -1 << 0;
    QTest::newRow("negative clears") << 2 << -7 << -1 << 0;
    QTest::newRow("-1 with nothing selected") << -1 << -1 << -1 << 0;
}

void TestFileListBox::setListIndex()
{
    QFETCH(int, before);
    QFETCH(int, index);
    QFETCH(int, expectedIndex);
    QFETCH(int, expectedSignals);
    Fixture f;
    if (before >= 0)
        f.list.setListIndex(before);
    // Connected after the "before" selection, so only the call under test is logged.
    ClickLog log(f.list);
    f.list.setListIndex(index);
    QCOMPARE(f.list.listIndex(), expectedIndex);
    QCoreApplication::processEvents();
    QCOMPARE(log.indexes.size(), expectedSignals);
    if (expectedSignals > 0) {
        // The handler already sees the new entry.
        QCOMPARE(log.indexes.first(), expectedIndex);
        QCOMPARE(log.names.first(), f.names.at(expectedIndex));
        QCOMPARE(f.list.fileName(), f.names.at(expectedIndex));
        // The raw name is the UTF-8 bytes of the shown name, because these names are plain ASCII.
        QCOMPARE(f.list.rawFileName(), f.names.at(expectedIndex).toUtf8());
    } else {
        QCOMPARE(f.list.fileName(), QString());
    }
}

void TestFileListBox::mouseClickRaisesClickedOnce()
{
    Fixture f;
    // Wait until the list is on screen, so that clicks land on real row positions.
    QVERIFY(QTest::qWaitForWindowExposed(&f.list));
    ClickLog log(f.list);
    f.click(2);
    QCoreApplication::processEvents();
    QCOMPARE(log.indexes, QList<int>({2}));
    QCOMPARE(log.names, QStringList({f.names.at(2)}));

    // A click on the entry already selected raises it again, once.
    f.click(2);
    QCoreApplication::processEvents();
    QCOMPARE(log.indexes, QList<int>({2, 2}));

    f.click(4);
    QCoreApplication::processEvents();
    QCOMPARE(log.indexes, QList<int>({2, 2, 4}));
}

void TestFileListBox::doubleClickRaisesClickedOnce()
{
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.list));
    ClickLog log(f.list);
    // Through the window, as the window system delivers it (press, release, press, release).
    QWindow* window = f.list.windowHandle();
    QVERIFY(window);
    // The list is a top-level window, so mapping to the list gives the window coordinates
    // mouseDClick() expects.
    const QPoint pos = f.list.viewport()->mapTo(&f.list, f.centre(1));
    QTest::mouseDClick(window, Qt::LeftButton, {}, pos);
    QCoreApplication::processEvents();
    // The two presses of a double click still log only one clicked().
    QCOMPARE(log.indexes, QList<int>({1}));
}

void TestFileListBox::otherClicksChangeNothing()
{
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.list));
    f.list.setListIndex(1);
    ClickLog log(f.list);
    // Beside the entries, with the right button, with Ctrl on the selected entry.
    QTest::mouseClick(f.list.viewport(), Qt::LeftButton, {}, QPoint(5, 390));
    QTest::mouseClick(f.list.viewport(), Qt::RightButton, {}, f.centre(3));
    QTest::mouseClick(f.list.viewport(), Qt::LeftButton, Qt::ControlModifier, f.centre(1));
    QCoreApplication::processEvents();
    QCOMPARE(f.list.listIndex(), 1);
    // The Ctrl click is still a click on the entry (which stays selected).
    QCOMPARE(log.indexes, QList<int>({1}));
}

void TestFileListBox::arrowKeys()
{
    Fixture f;
    f.list.setFocus();
    ClickLog log(f.list);
    QTest::keyClick(&f.list, Qt::Key_Down); // nothing selected: the first entry
    QTest::keyClick(&f.list, Qt::Key_Down);
    QTest::keyClick(&f.list, Qt::Key_Up);
    QTest::keyClick(&f.list, Qt::Key_Up); // at the top: no move, no signal
    QTest::keyClick(&f.list, Qt::Key_End);
    QTest::keyClick(&f.list, Qt::Key_Down);                       // at the bottom
    // Ctrl+Space would deselect the entry, but the index stays 5 and nothing is raised.
    QTest::keyClick(&f.list, Qt::Key_Space, Qt::ControlModifier); // would deselect
    QCoreApplication::processEvents();
    // Traced: Down→0, Down→1, Up→0, Up at the top adds nothing, End→5, Down at the bottom and
    // Ctrl+Space add nothing.
    QCOMPARE(log.indexes, QList<int>({0, 1, 0, 5}));
    QCOMPARE(f.list.listIndex(), 5);
}

void TestFileListBox::handlerMayReadAgainOrMoveOn()
{
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.list));
    ClickLog log(f.list);

    // End of playback: the handler moves to the next entry, which raises clicked() for it.
    log.then = [&] {
        if (f.list.listIndex() == 2)
            f.list.setListIndex(3);
    };
    f.click(2);
    QCoreApplication::processEvents();
    QCOMPARE(log.indexes, QList<int>({2, 3}));
    QCOMPARE(f.list.listIndex(), 3);

    // At the last entry the next index is out of range: the selection goes, nothing is raised.
    log.indexes.clear();
    log.then = [&] { f.list.setListIndex(f.list.listIndex() + 1); };
    f.list.setListIndex(4);
    // No event processing is needed here: setListIndex() raises clicked() at once. 4 logs and
    // moves to 5, 5 logs and asks for 6, which is out of range and clears the selection without a
    // signal.
    QCOMPARE(log.indexes, QList<int>({4, 5}));
    QCOMPARE(f.list.listIndex(), -1);

    // A handler that reads the folder again, from a click and from a key.
    log.indexes.clear();
    // Narrowing the pattern from inside the handler leaves the three 260316 files and no
    // selection.
    log.then = [&] { f.list.setPattern(QStringLiteral("260316-*.hgd")); };
    f.click(1);
    QCoreApplication::processEvents();
    QCOMPARE(log.indexes, QList<int>({1}));
    QCOMPARE(f.list.listIndex(), -1);
    QCOMPARE(f.list.listCount(), 3);
    // With nothing selected, Down selects row 0, which is logged before refresh() clears it again.
    log.then = [&] { f.list.refresh(); };
    f.list.setFocus();
    QTest::keyClick(&f.list, Qt::Key_Down);
    QCoreApplication::processEvents();
    QCOMPARE(log.indexes, QList<int>({1, 0}));
    QCOMPARE(f.list.listIndex(), -1);

    // A handler that empties the list entirely.
    log.then = [&] { f.list.setPath(f.folder.filePath("missing")); };
    f.click(0);
    QCoreApplication::processEvents();
    QCOMPARE(f.list.listCount(), 0);
    // The third entry is the click on row 0, after {1, 0} from the steps before.
    QCOMPARE(log.indexes.size(), 3);
}

void TestFileListBox::refreshShowsNewFiles()
{
    Fixture f;
    // A file created after the read stays unseen until refresh(); its name sorts first.
    f.folder.createFile("260315-000000AA.hgd");
    QCOMPARE(f.list.listCount(), 6);
    f.list.refresh();
    QCOMPARE(f.list.listCount(), 7);
    QCOMPARE(f.list.list(0), QStringLiteral("260315-000000AA.hgd"));
}

void TestFileListBox::rawNamesSurvive()
{
    TempFolder folder;
    // The literal is split because a hex escape would otherwise swallow the following "A" as
    // another hex digit.
    const QByteArray raw("260315-0930\xff\xfe"
                         "AR.hgd");
    folder.createRawFile(raw);
    FileListBox list;
    list.setPattern(QStringLiteral("*.hgd"));
    list.setPath(folder.path());
    QCOMPARE(list.listCount(), 1);
    // rawList() keeps the exact bytes; list() shows each invalid byte as U+FFFD.
    QCOMPARE(list.rawList(0), raw);
    QCOMPARE(list.list(0), u"260315-0930\uFFFD\uFFFDAR.hgd"_qs);
    // The text the model displays is the same as list().
    QCOMPARE(list.model()->index(0, 0).data().toString(), list.list(0));
    list.setListIndex(0);
    QCOMPARE(list.rawFileName(), raw);
    // An out-of-range raw entry is empty, like list().
    QCOMPARE(list.rawList(1), QByteArray());
    // QTemporaryDir cannot remove a name that is not UTF-8.
    QCOMPARE(::unlink(fsutil::joinNativePath(folder.path(), raw).constData()), 0);
}

QTEST_MAIN(TestFileListBox)
#include "test_filelistbox.moc"
