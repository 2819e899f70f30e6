// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/chooser.h"

#include "core/files/fsutil.h"
#include "support/choosercases.h"
#include "support/tempfolder.h"
#include "support/unprivileged.h"

#include <QFileInfo>
#include <QTest>

#include <optional>

#include <sys/stat.h>

using namespace choosercases;

namespace {

// A press of a main button as the dialog makes it, with the name typed and both lists on
// `folder`; the message boxes are recorded in `seen`, and the question is answered `answer`.
chooser::PressOutcome press(SelInfo& selInfo, int button, const QString& name,
                            const QString& folder, QStringList& seen, int answer = Yes)
{
    const chooser::PressPrompts prompts{
        .showMessage = [&seen](const QString& text) { seen.append(text); },
        .askYesNo =
            [&seen, answer](const QString& text) {
                seen.append(text);
                return answer == Yes;
            },
    };
    const chooser::MainButtonPress pressed{
        .index = button,
        .name = name,
        .fileFolder = folder,
        .folderListPath = folder,
    };
    return chooser::pressMainButton(selInfo, pressed, prompts);
}

} // namespace

// The chooser's rules without its window: what each main button checks and leaves in sel_info,
// the extension rule of "新增", making folders, and where the window opens. The window's own test
// (tests/file_select) runs a few of these cases through the real dialog.
class TestChooser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs these private slots in the order they are declared, and each slot ending in _data
    // fills the table of rows that the slot of the same name then runs once per row.
    void selInfoValues();
    void mainButtons_data();
    void mainButtons();
    void newAddsExtension_data();
    void newAddsExtension();
    void createFolder_data();
    void createFolder();
    void createFolderThroughAPath_data();
    void createFolderThroughAPath();
    void folderFailuresAreLogged_data();
    void folderFailuresAreLogged();
    void nearestOpenableFolder_data();
    void nearestOpenableFolder();
    void centredTopLeft_data();
    void centredTopLeft();
};

// ---------------------------------------------------------------------------------------------
// The main buttons and sel_info

// The entries and codes of sel_info keep the values that the chooser and its callers have always
// exchanged.
void TestChooser::selInfoValues()
{
    // The four entry indexes are unsigned, hence the 0u literals, while the codes are compared as
    // text through QString, so a code that changed from one character to another fails here.
    QCOMPARE(selinfo::kTitle, 0u);
    QCOMPARE(selinfo::kCode, 1u);
    QCOMPARE(selinfo::kFile, 2u);
    QCOMPARE(selinfo::kFolder, 3u);
    QCOMPARE(QString(selinfo::kOpenMode), QStringLiteral("5"));
    QCOMPARE(QString(selinfo::kFolderMode), QStringLiteral("4"));
    QCOMPARE(QString(selinfo::kSelected), QStringLiteral("1"));
    QCOMPARE(QString(selinfo::kNew), QStringLiteral("0"));
    QCOMPARE(QString(selinfo::kCancelled), QStringLiteral("3"));
}

void TestChooser::mainButtons_data()
{
    // The rows come from choosercases, which the window's own test also uses, so both tests check
    // the chooser against the same expectations.
    choosercases::addMainButtonRows();
}

void TestChooser::mainButtons()
{
    QFETCH(QString, mode);
    QFETCH(QString, name);
    QFETCH(int, button);
    QFETCH(int, answer);
    QFETCH(QString, entry1);
    QFETCH(QString, entry2);
    QFETCH(QString, entry3);
    QFETCH(QStringList, messages);
    QFETCH(bool, closes);

    // Each row gets a fresh folder, filled by choosercases, and a row's "%D" stands for this
    // folder's path.
    TempFolder folder;
    choosercases::fillMainButtonFolder(folder);
    const QString shown = folder.path();

    // Entries 2 and 3 start with earlier values, so a row whose press leaves them alone expects
    // kEarlierFile and kEarlierFolder back.
    SelInfo selInfo{kTitle, mode, kEarlierFile, kEarlierFolder};
    QStringList seen;
    const chooser::PressOutcome outcome = press(selInfo, button, name, shown, seen, answer);

    // Comparing the whole list checks both which messages appeared and their order, including the
    // question asked before any answer.
    QCOMPARE(seen, messages);
    QCOMPARE(outcome.close, closes);
    QCOMPARE(selInfo[selinfo::kTitle], kTitle);
    QCOMPARE(selInfo[selinfo::kCode], entry1);
    // QString::replace changes the fetched copy in place, so the expected entry holds the real
    // folder path before the comparison.
    QCOMPARE(selInfo[selinfo::kFile], entry2.replace("%D", shown));
    QCOMPARE(selInfo[selinfo::kFolder], entry3.replace("%D", shown));
    // The chooser only names files: nothing was created or opened.
    QVERIFY(!QFileInfo::exists(folder.filePath("new.vxp")));
}

void TestChooser::newAddsExtension_data()
{
    choosercases::addExtensionRows();
}

void TestChooser::newAddsExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, target);

    TempFolder folder;
    // The mode entry is empty here, and no earlier file or folder is given.
    SelInfo selInfo{kTitle, "", "", ""};
    QStringList seen;
    // No answer is passed, so the default of Yes applies, and the row expects no message at all.
    const chooser::PressOutcome outcome = press(selInfo, New, name, folder.path(), seen);
    QVERIFY(outcome.close);
    QCOMPARE(seen, QStringList());
    QCOMPARE(selInfo[selinfo::kCode], selinfo::kNew);
    // For example, a typed name without the extension is expected back joined to the folder as
    // target, with the extension added.
    QCOMPARE(selInfo[selinfo::kFile], folder.path() + "/" + target);
}

// ---------------------------------------------------------------------------------------------
// Creating folders

// The folder holds what it held `before` and the folders `created`, nothing else.
static void verifyCreated(const TempFolder& folder, const QSet<QString>& before,
                          const QStringList& created)
{
    // The expected set is the earlier entries plus each created path, so any extra entry below the
    // folder, even one nested deeper, fails the comparison.
    QSet<QString> expected = before;
    for (const QString& path : created)
        expected.insert(path);
    QCOMPARE(entriesBelow(folder.path()), expected);
    for (const QString& path : created)
        QVERIFY(QFileInfo(folder.filePath(path)).isDir());
}

void TestChooser::createFolder_data()
{
    choosercases::addCreateFolderRows();
}

void TestChooser::createFolder()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, created);
    QFETCH(bool, refused);
    QFETCH(bool, unprivileged);

    TempFolder folder;
    fillCreateFolderFolder(folder, existing, unprivileged);
    const QSet<QString> before = entriesBelow(folder.path());

    // made is declared outside the block so that the result survives the guard's scope.
    bool made = false;
    {
        // The optional holds an Unprivileged only for rows that ask for one, and the inner block
        // ends its life before the checks run.
        std::optional<Unprivileged> guard;
        if (unprivileged)
            guard.emplace();
        made = chooser::createFolder(folder.path(), answer);
    }
    // A refused name must return false and, as verifyCreated checks, must leave the folder as it
    // was.
    QCOMPARE(made, !refused);
    verifyCreated(folder, before, created);
}

void TestChooser::createFolderThroughAPath_data()
{
    choosercases::addCreateFolderThroughAPathRows();
}

void TestChooser::createFolderThroughAPath()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, created);

    TempFolder folder;
    // The returned path is the folder the name is made from, which may differ from the root that
    // verifyCreated scans.
    const QString here = fillThroughAPathFolder(folder, existing);
    const QSet<QString> before = entriesBelow(folder.path());

    // A true result is expected exactly when the row lists at least one created folder.
    QCOMPARE(chooser::createFolder(here, answer), !created.isEmpty());
    verifyCreated(folder, before, created);
}

// A folder that could not be made or removed is logged with why (replay.chooser, a warning, on by
// default); the dialog's message stays the same for every reason.
void TestChooser::folderFailuresAreLogged_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("why");
    // Each row pairs an operation and a name with the reason text expected at the end of the
    // warning.
    QTest::newRow("make: exists") << "make"
                                  << "old"
                                  << "File exists";
    QTest::newRow("make: parent missing") << "make"
                                          << "missing/new"
                                          << "No such file or directory";
    QTest::newRow("make: blank") << "make"
                                 << "   "
                                 << "the name is blank";
    QTest::newRow("make: a tab") << "make"
                                 << "a\tb"
                                 << "the name holds a control character";
    QTest::newRow("remove: not empty") << "remove"
                                       << "full"
                                       << "Directory not empty";
    QTest::newRow("remove: missing") << "remove"
                                     << "gone"
                                     << "No such file or directory";
    // "." is not joined to the temporary folder: the test turns it into fsutil::currentFolder().
    QTest::newRow("remove: the current folder") << "remove"
                                                << "."
                                                << "it is the program's current folder";
}

void TestChooser::folderFailuresAreLogged()
{
    QFETCH(QString, operation);
    QFETCH(QString, name);
    QFETCH(QString, why);
    TempFolder folder;
    // "old" exists for the "make: exists" row, and "full" holds a file so that it cannot be
    // removed; "missing" and "gone" are never made.
    folder.createFolder("old");
    folder.createFile("full/file");
    const QString path =
        name == "." ? fsutil::currentFolder() : fsutil::joinPath(folder.path(), name);
    // QTest fails the test if this exact warning is not emitted, so the text, the path and the
    // reason must all match.
    QTest::ignoreMessage(
        QtWarningMsg,
        qPrintable(QStringLiteral("cannot %1 the folder %2: %3").arg(operation, path, why)));
    // Making passes the parent folder and the bare name, while removing passes the full path.
    if (operation == "make")
        QVERIFY(!chooser::createFolder(folder.path(), name));
    else
        QVERIFY(!chooser::removeEmptyFolder(path));
}

// ---------------------------------------------------------------------------------------------
// Where the window opens

void TestChooser::nearestOpenableFolder_data()
{
    QTest::addColumn<QString>("path"); // "%D" is a folder holding a/ and file.txt
    QTest::addColumn<QString>("nearest");

    QTest::newRow("existing") << "%D/a"
                              << "%D/a";
    QTest::newRow("missing leaf") << "%D/a/gone"
                                  << "%D/a";
    // A missing branch climbs up through every missing level until it reaches an existing folder.
    QTest::newRow("missing branch") << "%D/gone/deeper/still"
                                    << "%D";
    // A path naming a file gives its folder, not the file.
    QTest::newRow("a file") << "%D/file.txt"
                            << "%D";
    QTest::newRow("unclean") << "%D/a/../a/./gone/"
                             << "%D/a";
    QTest::newRow("root") << "/"
                          << "/";
    // An empty path ends at the root.
    QTest::newRow("empty") << ""
                           << "/";
}

void TestChooser::nearestOpenableFolder()
{
    QFETCH(QString, path);
    QFETCH(QString, nearest);

    TempFolder folder;
    folder.createFolder("a");
    folder.createFile("file.txt");
    // Both sides get "%D" replaced, since the temporary path is only known at run time.
    QCOMPARE(chooser::nearestOpenableFolder(path.replace("%D", folder.path())),
             nearest.replace("%D", folder.path()));
}

void TestChooser::centredTopLeft_data()
{
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QRect>("over");
    QTest::addColumn<QPoint>("topLeft");

    // The owner's centre is at (250,175); subtracting half of 100x50 gives (200,150).
    QTest::newRow("inside") << QSize(100, 50) << QRect(100, 100, 300, 150) << QPoint(200, 150);
    // Centring gives (-250,-175), which is pulled inside the screen to (0,0).
    QTest::newRow("owner off the left and top")
        << QSize(100, 50) << QRect(-300, -200, 200, 100) << QPoint(0, 0);
    // Centring gives (800,605); the right and bottom edges are limited to 800-100 and 600-50,
    // giving (700,550).
    QTest::newRow("owner off the right and bottom")
        << QSize(100, 50) << QRect(750, 580, 200, 100) << QPoint(700, 550);
    // The owner's centre (100,50) minus (500,25) gives (-400,25), so x stays off the screen rather
    // than being clamped.
    QTest::newRow("wider than the screen")
        << QSize(1000, 50) << QRect(0, 0, 200, 100) << QPoint(-400, 25);
}

void TestChooser::centredTopLeft()
{
    QFETCH(QSize, outer);
    QFETCH(QRect, over);
    QFETCH(QPoint, topLeft);
    // Every row uses an 800x600 screen at the origin.
    QCOMPARE(chooser::centredTopLeft(outer, over, QRect(0, 0, 800, 600)), topLeft);
}

// The tests run without an application object, so none of the chooser's rules tested here may need
// one.
QTEST_APPLESS_MAIN(TestChooser)
#include "test_chooser.moc"
