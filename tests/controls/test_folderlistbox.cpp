// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/folderlistbox.h"

#include "core/files/fsutil.h"

#include "support/tempfolder.h"
#include "support/unprivileged.h"

#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives the text of each row from top to bottom, for comparison with whole expected lists.
QStringList texts(const QListWidget& list)
{
    QStringList result;
    for (int row = 0; row < list.count(); ++row)
        result.append(list.item(row)->text());
    return result;
}

// The entries shown for `path`: "/" and each folder on the way down to it.
QStringList ancestors(const QString& path)
{
    // For "/tmp/x" this gives "/", "tmp", "x"; doubled or trailing separators add no empty
    // entries.
    return QStringList{"/"} + path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Gives -1 when no row shows `text`, which tests use to prove an entry is gone.
int rowOf(const QListWidget& list, const QString& text)
{
    for (int row = 0; row < list.count(); ++row) {
        if (list.item(row)->text() == text)
            return row;
    }
    return -1;
}

// The folder tree every test starts from: two subfolders, one holding "inner", plus a hidden
// folder, a file and a FIFO that the list must leave out; the widget is shown at a fixed size so
// rows have screen rectangles to click.
struct Fixture
{
    TempFolder folder;
    FolderListBox list;

    Fixture()
    {
        folder.createFolder("beta/inner");
        folder.createFolder("Alpha");
        folder.createFolder(".hidden");
        folder.createFile("file.vxp");
        folder.createFifo("pipe");
        list.resize(300, 600);
        list.show();
    }

    // Centre of the row that shows `text`, in viewport coordinates, used as the point for
    // simulated clicks; the text must be in the list, or item() is given row -1.
    QPoint centre(const QString& text) const
    {
        return list.visualItemRect(list.item(rowOf(list, text))).center();
    }
};

} // namespace

class TestFolderListBox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startsAtCurrentFolder_data();
    void startsAtCurrentFolder();
    void showsAncestorsAndSubfolders();
    void rootFolder();
    void setPathRejectsNonFolders_data();
    void setPathRejectsNonFolders();
    void setPathCleansAndSignalsOnlyChanges_data();
    void setPathCleansAndSignalsOnlyChanges();
    void singleClickOnlyHighlights();
    void doubleClickOrEnterOpens();
    void vanishedFolderDoesNoHarm();
    void refreshKeepsFolder();
    void openingAFolderThatCannotBeOpenedStays();
    void foldersNotValidUtf8_data();
    void foldersNotValidUtf8();
};

// A new list shows the process's current folder, also one whose name is not valid UTF-8.
void TestFolderListBox::startsAtCurrentFolder_data()
{
    QTest::addColumn<QByteArray>("name"); // of the current folder; empty: as the tests start
    QTest::newRow("as started") << QByteArray();
    // A folder name that is non-ASCII but valid UTF-8.
    QTest::newRow("named in UTF-8") << QByteArray("錄影");
    QTest::newRow("not valid UTF-8") << QByteArray("\xff\xfe-rec");
}

void TestFolderListBox::startsAtCurrentFolder()
{
    QFETCH(QByteArray, name);
    TempFolder folder;
    const QString previous = QDir::currentPath();
    // The guard puts the current folder back even when a check fails and the slot returns early.
    const auto back = qScopeGuard([&] { QDir::setCurrent(previous); });
    // Without a name the expected path is the cleaned current folder; otherwise it is the full
    // native path that createRawFolder returns.
    QByteArray expected = QFile::encodeName(QDir::cleanPath(previous));
    if (!name.isEmpty()) {
        expected = folder.createRawFolder(name);
        // chdir is given the exact bytes, so the process's current folder can carry a name that is
        // not valid UTF-8.
        QCOMPARE(::chdir(expected.constData()), 0);
    }
    FolderListBox list;
    // The list's path, turned back to native bytes, must match byte for byte, so a name with
    // invalid bytes is not lost in the widget's QString path.
    QCOMPARE(fsutil::nativePath(list.path()), expected);
    // The highlighted row shows the last part of the path.
    QCOMPARE(list.item(list.currentRow())->text(), QString::fromUtf8(expected).section('/', -1));
}

void TestFolderListBox::showsAncestorsAndSubfolders()
{
    Fixture f;
    QVERIFY(f.list.setPath(f.folder.path()));
    QCOMPARE(f.list.path(), f.folder.path());
    const QStringList above = ancestors(f.folder.path());
    // Only Alpha and beta follow the ancestors: the hidden folder, file and FIFO are left out, and
    // Alpha comes before beta with case ignored.
    QCOMPARE(texts(f.list), above + QStringList({"Alpha", "beta"}));
    // The current folder is the highlighted entry.
    QCOMPARE(f.list.currentRow(), above.size() - 1);
}

void TestFolderListBox::rootFolder()
{
    FolderListBox list;
    // At the root the ancestors are the single "/" row, which is also current, and subfolders such
    // as tmp follow it.
    QVERIFY(list.setPath(QStringLiteral("/")));
    QCOMPARE(list.path(), QStringLiteral("/"));
    QCOMPARE(list.item(0)->text(), QStringLiteral("/"));
    QCOMPARE(list.currentRow(), 0);
    QVERIFY(rowOf(list, QStringLiteral("tmp")) > 0);
    // "//" cleans to "/", so setPath accepts it and the path stays "/".
    QVERIFY(list.setPath(QStringLiteral("//")));
    QCOMPARE(list.path(), QStringLiteral("/"));
}

void TestFolderListBox::setPathRejectsNonFolders_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("file") << "file.vxp";
    QTest::newRow("fifo") << "pipe";
    QTest::newRow("missing") << "missing";
    QTest::newRow("below a file") << "file.vxp/x";
    // An empty path is rejected like a missing folder.
    QTest::newRow("empty") << "";
    // Folders that exist but cannot be opened count as missing (checked with an ordinary
    // user's rights, also as root).
    QTest::newRow("folder without any permission") << "locked-0000";
    QTest::newRow("folder without read permission") << "locked-0111";
    QTest::newRow("folder without search permission") << "locked-0444";
    // Read only up to the NUL, it would name beta/inner.
    QTest::newRow("a NUL inside") << QStringLiteral("beta/inner") + QChar(0) + QStringLiteral("x");
    // Cleaned, it would name beta/inner: ".." after the NUL is no step up.
    QTest::newRow("a NUL, then /..")
        << QStringLiteral("gone") + QChar(0) + QStringLiteral("/../beta/inner");
}

void TestFolderListBox::setPathRejectsNonFolders()
{
    QFETCH(QString, relative);
    Fixture f;
    // Others get read and search rights on the fixture folder so the unprivileged identity set up
    // below can reach the folders inside.
    QVERIFY(QFile::setPermissions(f.folder.path(), QFile::permissions(f.folder.path()) |
                                                       QFileDevice::ReadOther |
                                                       QFileDevice::ExeOther));
    if (relative.startsWith("locked-")) {
        f.folder.createFolder(relative + "/sub");
        // The mode is the octal suffix of the name: "locked-0111" gives 0111, search only, and
        // "locked-0444" gives read only.
        const mode_t mode = static_cast<mode_t>(relative.mid(7).toInt(nullptr, 8));
        QCOMPARE(::chmod(QFile::encodeName(f.folder.filePath(relative)).constData(), mode), 0);
    }
    // Starting from beta shows that a rejected call leaves both the path and the rows as they
    // were.
    QVERIFY(f.list.setPath(f.folder.filePath("beta")));
    const QStringList before = texts(f.list);
    QSignalSpy spy(&f.list, &FolderListBox::changed);
    const QString target = relative.isEmpty() ? QString() : f.folder.filePath(relative);
    // Held until the slot ends, so setPath runs without root's rights and the locked folders
    // really cannot be opened.
    const Unprivileged unprivileged;
    // A rejected path returns false, keeps the old path and rows, and emits no changed signal.
    QVERIFY(!f.list.setPath(target));
    QCOMPARE(f.list.path(), f.folder.filePath("beta"));
    QCOMPARE(texts(f.list), before);
    QCOMPARE(spy.count(), 0);
}

void TestFolderListBox::setPathCleansAndSignalsOnlyChanges_data()
{
    QTest::addColumn<QString>("given"); // relative to the fixture folder, "@" for the folder
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("signals");
    // setPath cleans the given path before comparing it with the current one; when they are the
    // same it still returns true but emits nothing.
    QTest::newRow("same folder") << "@"
                                 << "@" << 0;
    QTest::newRow("same with trailing separator") << "@/"
                                                  << "@" << 0;
    QTest::newRow("same with dots") << "@/beta/../."
                                    << "@" << 0;
    QTest::newRow("subfolder") << "@/beta"
                               << "@/beta" << 1;
    // Doubled and trailing separators are removed, so this one signal is for the move to
    // beta/inner.
    QTest::newRow("double separators") << "@//beta//inner/"
                                       << "@/beta/inner" << 1;
    // Cleaning does not resolve links, so the path keeps naming the link, not beta.
    QTest::newRow("through a link keeps the link") << "@/link"
                                                   << "@/link" << 1;
}

void TestFolderListBox::setPathCleansAndSignalsOnlyChanges()
{
    QFETCH(QString, given);
    QFETCH(QString, expected);
    QFETCH(int, signals);
    Fixture f;
    f.folder.createSymlink(f.folder.filePath("beta"), "link");
    QVERIFY(f.list.setPath(f.folder.path()));
    QSignalSpy spy(&f.list, &FolderListBox::changed);
    given.replace(QLatin1Char('@'), f.folder.path());
    expected.replace(QLatin1Char('@'), f.folder.path());
    QVERIFY(f.list.setPath(given));
    QCOMPARE(f.list.path(), expected);
    QCOMPARE(spy.count(), signals);
}

void TestFolderListBox::singleClickOnlyHighlights()
{
    Fixture f;
    QVERIFY(f.list.setPath(f.folder.path()));
    // Waiting until the window is exposed makes the row rectangles valid before simulated clicks.
    QVERIFY(QTest::qWaitForWindowExposed(&f.list));
    QSignalSpy spy(&f.list, &FolderListBox::changed);
    // One click only moves the highlight: the path and the signal count stay.
    QTest::mouseClick(f.list.viewport(), Qt::LeftButton, {}, f.centre("beta"));
    QCOMPARE(f.list.currentItem()->text(), QStringLiteral("beta"));
    QCOMPARE(f.list.path(), f.folder.path());
    QCOMPARE(spy.count(), 0);
}

void TestFolderListBox::doubleClickOrEnterOpens()
{
    Fixture f;
    QVERIFY(f.list.setPath(f.folder.path()));
    QVERIFY(QTest::qWaitForWindowExposed(&f.list));
    QSignalSpy spy(&f.list, &FolderListBox::changed);

    // A double click opens beta, emits once, and rebuilds the rows as beta's ancestors plus its
    // one subfolder.
    QTest::mouseDClick(f.list.viewport(), Qt::LeftButton, {}, f.centre("beta"));
    QCOMPARE(f.list.path(), f.folder.filePath("beta"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(texts(f.list), ancestors(f.folder.filePath("beta")) + QStringList{"inner"});

    // Enter on an ancestor opens it.
    f.list.setFocus();
    // The fixture folder's own name is now an ancestor row; Return on it goes back up.
    f.list.setCurrentRow(rowOf(f.list, f.folder.path().section('/', -1)));
    QTest::keyClick(&f.list, Qt::Key_Return);
    QCOMPARE(f.list.path(), f.folder.path());
    QCOMPARE(spy.count(), 2);

    // Arrow to a subfolder, Enter.
    f.list.setCurrentRow(rowOf(f.list, QStringLiteral("Alpha")));
    // Down moves from Alpha to the next row, beta, and keypad Enter opens it like Return.
    QTest::keyClick(&f.list, Qt::Key_Down);
    QTest::keyClick(&f.list, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(f.list.path(), f.folder.filePath("beta"));
    QCOMPARE(spy.count(), 3);

    // Opening the folder already open changes nothing.
    f.list.setCurrentRow(rowOf(f.list, QStringLiteral("beta")));
    QTest::keyClick(&f.list, Qt::Key_Return);
    QCOMPARE(spy.count(), 3);
}

void TestFolderListBox::vanishedFolderDoesNoHarm()
{
    Fixture f;
    f.folder.createFolder("gone");
    QVERIFY(f.list.setPath(f.folder.path()));
    QVERIFY(QTest::qWaitForWindowExposed(&f.list));
    QVERIFY(rowOf(f.list, "gone") > 0);
    // The folder is removed after the rows were built, so its entry is still there to
    // double-click.
    QVERIFY(QDir(f.folder.filePath("gone")).removeRecursively());
    QSignalSpy spy(&f.list, &FolderListBox::changed);

    // Opening the vanished entry leaves the path and signal count alone but drops the stale row.
    QTest::mouseDClick(f.list.viewport(), Qt::LeftButton, {}, f.centre("gone"));
    QCOMPARE(f.list.path(), f.folder.path());
    QCOMPARE(spy.count(), 0);
    QCOMPARE(rowOf(f.list, "gone"), -1);

    // The open folder itself vanishes: refreshing shows no subfolders and keeps the path.
    QVERIFY(f.list.setPath(f.folder.filePath("beta/inner")));
    QVERIFY(QDir(f.folder.filePath("beta/inner")).removeRecursively());
    // refresh rereads the open folder; with it gone only the ancestor rows remain, and the path is
    // kept.
    f.list.refresh();
    QCOMPARE(f.list.path(), f.folder.filePath("beta/inner"));
    QCOMPARE(texts(f.list), ancestors(f.folder.filePath("beta/inner")));
}

void TestFolderListBox::refreshKeepsFolder()
{
    Fixture f;
    QVERIFY(f.list.setPath(f.folder.path()));
    f.folder.createFolder("gamma");
    QSignalSpy spy(&f.list, &FolderListBox::changed);
    // refresh picks up the new folder but, with the path unchanged, emits nothing.
    f.list.refresh();
    QCOMPARE(f.list.path(), f.folder.path());
    QVERIFY(rowOf(f.list, "gamma") > 0);
    QCOMPARE(spy.count(), 0);
}

// A user opening a folder that cannot be opened stays where the list was.
void TestFolderListBox::openingAFolderThatCannotBeOpenedStays()
{
    Fixture f;
    f.folder.createFolder("locked/sub");
    // Others may read and search the fixture folder, so the unprivileged identity can still list
    // it and see "locked".
    QVERIFY(QFile::setPermissions(f.folder.path(), QFile::permissions(f.folder.path()) |
                                                       QFileDevice::ReadOther |
                                                       QFileDevice::ExeOther));
    // Owner write only: no read or search right, so the folder shows in its parent but cannot be
    // opened.
    QVERIFY(QFile::setPermissions(f.folder.filePath("locked"), QFileDevice::WriteOwner));
    QVERIFY(f.list.setPath(f.folder.path()));
    QVERIFY(QTest::qWaitForWindowExposed(&f.list));
    QSignalSpy spy(&f.list, &FolderListBox::changed);
    {
        // Scoped to the attempts, so the checks after the block run with the usual rights.
        const Unprivileged unprivileged;
        // Both a double click and Return on the entry must fail quietly and leave the path.
        QTest::mouseDClick(f.list.viewport(), Qt::LeftButton, {}, f.centre("locked"));
        QCOMPARE(f.list.path(), f.folder.path());
        f.list.setCurrentRow(rowOf(f.list, "locked"));
        QTest::keyClick(&f.list, Qt::Key_Return);
        QCOMPARE(f.list.path(), f.folder.path());
    }
    QCOMPARE(spy.count(), 0);
    // The failed attempt neither hides the entry nor moves the highlight off it.
    QVERIFY(rowOf(f.list, "locked") > 0); // still listed, still not opened
    QCOMPARE(f.list.currentItem()->text(), QStringLiteral("locked"));
}

// Folders whose names are not valid UTF-8 show with replacement characters, one for each byte,
// and open like any other: the path keeps the exact bytes, down to the subfolders inside.
void TestFolderListBox::foldersNotValidUtf8_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");
    // Each row gives a folder name that is not valid UTF-8 and the text the list shows for it.
    QTest::newRow("Latin-1") << QByteArray("caf\xe9") << QStringLiteral("caf\uFFFD");
    QTest::newRow("two stray bytes")
        << QByteArray("\xff\xfe-rec") << QStringLiteral("\uFFFD\uFFFD-rec");
    QTest::newRow("Big5") << QByteArray("\xbf\xfd\xbc\x76")
                          << QStringLiteral("\uFFFD\uFFFD\uFFFDv");
    QTest::newRow("cut-off sequence") << QByteArray("a\xe9\x8c") << QStringLiteral("a\uFFFD\uFFFD");
    // The UTF-8 form of a surrogate, which no valid UTF-8 holds.
    QTest::newRow("encoded surrogate")
        << QByteArray("\xed\xb3\xbf") << QStringLiteral("\uFFFD\uFFFD\uFFFD");
    // Shows like the first of its sisters; each still opens as itself.
    QTest::newRow("sister of another") << QByteArray("x\xfe") << QStringLiteral("x\uFFFD");
}

void TestFolderListBox::foldersNotValidUtf8()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    Fixture f;
    const QByteArray full = f.folder.createRawFolder(name);
    f.folder.createRawFolder(name + "/inner");
    // A sister x\xff, with its own subfolder, shows the same text as the "x\xfe" row, so that row
    // must open the right one of two look-alikes.
    f.folder.createRawFolder("x\xff");
    f.folder.createRawFolder("x\xff/other");
    QVERIFY(f.list.setPath(f.folder.path()));
    QVERIFY(QTest::qWaitForWindowExposed(&f.list));
    QSignalSpy spy(&f.list, &FolderListBox::changed);

    // For the sister row findItems returns two entries, and the first is taken.
    const QList<QListWidgetItem*> entries = f.list.findItems(shown, Qt::MatchExactly);
    QVERIFY(!entries.isEmpty());
    // Entries that show alike are sorted by their bytes: x\xfe comes before x\xff.
    QListWidgetItem* entry = entries.first();
    QTest::mouseDClick(f.list.viewport(), Qt::LeftButton, {},
                       f.list.visualItemRect(entry).center());
    // Opening emits once, and the path holds the exact bytes of the folder clicked, not of its
    // sister.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(fsutil::nativePath(f.list.path()), full);
    // The rows become the fixture's ancestors, the opened folder shown with replacement
    // characters, and its "inner".
    QCOMPARE(texts(f.list), ancestors(f.folder.path()) + QStringList({shown, "inner"}));
    QCOMPARE(f.list.currentItem()->text(), shown);
    // The accessible description gives the full path spelled with the shown text.
    QCOMPARE(f.list.currentItem()->data(Qt::AccessibleDescriptionRole).toString(),
             f.folder.filePath(shown));

    // Down into its subfolder and back up by the entry that shows it.
    f.list.setCurrentRow(rowOf(f.list, "inner"));
    // Into inner and back out by the ancestor row that shows `shown`: the path must return to the
    // same bytes, not to a sister that shows alike.
    QTest::keyClick(&f.list, Qt::Key_Return);
    QCOMPARE(fsutil::nativePath(f.list.path()), full + "/inner");
    f.list.setCurrentRow(rowOf(f.list, shown));
    QTest::keyClick(&f.list, Qt::Key_Return);
    QCOMPARE(fsutil::nativePath(f.list.path()), full);
    // refresh must keep the exact bytes and not rebuild the path from the shown text.
    f.list.refresh();
    QCOMPARE(fsutil::nativePath(f.list.path()), full);
}

QTEST_MAIN(TestFolderListBox)
#include "test_folderlistbox.moc"
