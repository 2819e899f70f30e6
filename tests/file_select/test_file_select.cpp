// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/twips.h"
#include "controls/drivelistbox.h"
#include "controls/filelistbox.h"
#include "controls/folderlistbox.h"
#include "core/files/fsutil.h"
#include "file_select/file_select3.h"
#include "support/choosercases.h"
#include "support/modalhelper.h"
#include "support/tempfolder.h"
#include "support/unprivileged.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <optional>

#include <sys/stat.h>

#include <unistd.h>

using namespace choosercases;

namespace {

// What one modal run of the chooser reports back to the test.
struct Opening
{
    bool seen = false;       // the action ran on the open chooser
    bool stayedOpen = false; // still open after the action, then closed by its frame
    // exec() returns -2 when the 60-second timer ended the dialog, so a hung case shows up as
    // neither Accepted nor Rejected.
    int result = -1;         // what exec() gave
};

// Opens the chooser modally, as the main window does, and runs `action` on it once it is shown.
// A chooser still open after the action is closed by its frame.
Opening runChooser(SelInfo& selInfo, const std::function<void(file_select3&)>& action,
                   QWidget* owner = nullptr)
{
    Opening opening;
    // The handler is registered before exec(), because exec() blocks until the dialog closes. It
    // runs once the dialog is shown and captures opening by reference, so what it sets is
    // returned.
    modal::onNextModal([&](QWidget* window) {
        // Any other modal window is left alone, and seen stays false so the test fails.
        auto* dialog = qobject_cast<file_select3*>(window);
        if (!dialog)
            return;
        opening.seen = true;
        action(*dialog);
        if (dialog->isVisible()) {
            opening.stayedOpen = true;
            // A dialog closed this way ends with Rejected, the same as a click on the frame's
            // close button.
            dialog->close();
        }
    });
    file_select3 dialog(selInfo, owner);
    // A test that goes wrong must not hang the run.
    QTimer::singleShot(60000, &dialog, [&dialog] { dialog.done(-2); });
    opening.result = dialog.exec();
    return opening;
}

template <typename T = QWidget>
T* control(QWidget& dialog, const QString& name)
{
    // Finds the child by object name. Gives nullptr when there is none or it is not a T.
    return dialog.findChild<T*>(name);
}

QPushButton* mainButton(QWidget& dialog, int index)
{
    // The three main buttons are named Command1_0, Command1_1 and Command1_2, captioned 新增, 選擇 and
    // 取消 in the layout test.
    return control<QPushButton>(dialog, QStringLiteral("Command1_%1").arg(index));
}

// A user's click where the user can click; a hidden button is pressed by its click().
void press(QPushButton* button)
{
    QVERIFY(button);
    // A mouse click on a hidden widget reaches nothing, so rows such as "folder/new (hidden)" use
    // click() to see what the button itself does.
    if (button->isVisible())
        QTest::mouseClick(button, Qt::LeftButton);
    else
        button->click();
}

QListWidgetItem* folderItem(FolderListBox* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    // When several entries carry the same text the last one is taken; nullptr when none matches.
    return found.isEmpty() ? nullptr : found.last();
}

// Opens a folder of the folder list the way a user does: a double click on its entry.
void openFolderEntry(FolderListBox* list, const QString& text)
{
    QListWidgetItem* item = folderItem(list, text);
    QVERIFY2(item, qPrintable(text));
    // Mouse events of a list go to its viewport, at the centre of the item's rectangle there.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

bool isFolder(const QString& path)
{
    return QFileInfo(path).isDir();
}

} // namespace

// Each slot is one test function. cleanup() runs after every one of them.
class TestFileSelect : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void mainButtons_data();
    void mainButtons();
    void newAddsExtension_data();
    void newAddsExtension();
    void clickedNameIsUsed();
    void undecodableNameChosenByItsBytes();
    void folderNotValidUtf8();
    void nameKeptAcrossFolders();
    void rootFolderDoubleSeparator();
    void frameCloseWritesNothing_data();
    void frameCloseWritesNothing();
    void reopenStartsAfresh();
    void driveChangeMovesLists();

    void createFolder_data();
    void createFolder();
    void createFolderThroughAPath_data();
    void createFolderThroughAPath();
    void removeOpenFolder();
    void removeRefused_data();
    void removeRefused();
    void removeProcessFolder_data();
    void removeProcessFolder();
    void removeWhileProcessFolderVanished();
    void openingAFolderThatCannotBeOpenedStays();
    void removeNeverTakesHighlighted();
    void folderButtonsByKeyboard();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void chooseFolder_data();
    void chooseFolder();

    void layout_data();
    void layout();
    void placement_data();
    void placement();

private:
    // Every test changes the process's current folder to its own temporary folder. cleanup()
    // restores this start folder so no test begins in the previous test's folder.
    QString m_startFolder;
};

void TestFileSelect::initTestCase()
{
    m_startFolder = QDir::currentPath();
}

void TestFileSelect::cleanup()
{
    QDir::setCurrent(m_startFolder);
}

// ---------------------------------------------------------------------------------------------
// The main buttons and sel_info

// A few cases per mode, through the dialog: the name typed, the folders shown and the answers
// reach the chooser's rules, and the dialog closes when they say so. Every case of the rules runs
// against chooser::pressMainButton (tests/core/test_chooser.cpp).
void TestFileSelect::mainButtons_data()
{
    // The rows come by name from choosercases, the same table that the core chooser tests use, so
    // the dialog is checked against the same expectations.
    addMainButtonRows(
        {"open/select existing", "open/select missing", "open/select empty",
         "open/cancel with a name", "new-or-open/new missing", "new-or-open/new existing, Yes",
         "new-or-open/new existing, No", "new-or-open/select existing", "new-or-open/cancel",
         "left-over 1/select missing", "folder/select", "folder/cancel", "folder/new (hidden)"});
}

void TestFileSelect::mainButtons()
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

    TempFolder folder;
    fillMainButtonFolder(folder);
    QVERIFY(QDir::setCurrent(folder.path()));
    // The folder the process reports, which may differ in form from folder.path(). Expected
    // entries carry %D for it.
    const QString shown = QDir::currentPath();

    // The four entries are title, mode, file and folder. The mode entry, read through kCode, comes
    // back holding the result code.
    SelInfo selInfo{kTitle, mode, kEarlierFile, kEarlierFolder};
    QStringList seen;
    const Opening opening = runChooser(selInfo, [&](file_select3& dialog) {
        auto* text1 = control<QLineEdit>(dialog, "Text1");
        QVERIFY(text1);
        if (!name.isEmpty())
            QTest::keyClicks(text1, name);
        // The collector is made before the press so it answers every message box the press raises,
        // Yes or No as the row says, and records their texts.
        modal::MessageBoxCollector collector(answer == Yes ? QMessageBox::Yes : QMessageBox::No);
        press(mainButton(dialog, button));
        seen = collector.texts();
    });

    QVERIFY(opening.seen);
    QCOMPARE(seen, messages);
    QCOMPARE(opening.stayedOpen, !closes);
    // A chooser that closes by its own rules gives Accepted. One still open was closed by its
    // frame in runChooser and gives Rejected.
    QCOMPARE(opening.result, closes ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(selInfo[selinfo::kTitle], kTitle);
    QCOMPARE(selInfo[selinfo::kCode], entry1);
    QCOMPARE(selInfo[selinfo::kFile], entry2.replace("%D", shown));
    QCOMPARE(selInfo[selinfo::kFolder], entry3.replace("%D", shown));
    // The chooser only names files: nothing was created or opened.
    QVERIFY(!QFileInfo::exists(folder.filePath("new.vxp")));
}

void TestFileSelect::newAddsExtension_data()
{
    addExtensionRows({"no extension", "mixed case"});
}

void TestFileSelect::newAddsExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, target);

    TempFolder folder;
    QVERIFY(QDir::setCurrent(folder.path()));
    const QString shown = QDir::currentPath();

    // An empty mode is the new-or-open mode.
    SelInfo selInfo{kTitle, "", "", ""};
    QStringList seen;
    const Opening opening = runChooser(selInfo, [&](file_select3& dialog) {
        QTest::keyClicks(control<QLineEdit>(dialog, "Text1"), name);
        modal::MessageBoxCollector collector;
        press(mainButton(dialog, New));
        seen = collector.texts();
    });
    QVERIFY(opening.seen);
    QCOMPARE(seen, QStringList());
    QCOMPARE(selInfo[selinfo::kCode], selinfo::kNew);
    // The extension is added to the typed name, and the path joins the shown folder and the
    // result.
    QCOMPARE(selInfo[selinfo::kFile], shown + "/" + target);
}

void TestFileSelect::clickedNameIsUsed()
{
    TempFolder folder;
    // A FIFO, a folder named like a parameter file and a hidden file sit beside three matching
    // files, to show what the list leaves out.
    folder.createFiles({"b.VXP", "a.vxp", "cfg.Vxp", "notes.txt", ".hidden.vxp"});
    folder.createFolder("dir.vxp");
    folder.createFifo("pipe.vxp");
    QVERIFY(QDir::setCurrent(folder.path()));
    const QString shown = QDir::currentPath();

    // Mouse and arrow keys copy the selected name over whatever was typed; "新增" then applies
    // its extension rule to that name: cfg.Vxp is listed, yet targets cfg.Vxp.vxp, which does
    // not exist, so no question comes.
    SelInfo selInfo{kTitle, "", "", ""};
    QStringList seen;
    Opening opening = runChooser(selInfo, [&](file_select3& dialog) {
        auto* file1 = control<FileListBox>(dialog, "File1");
        auto* text1 = control<QLineEdit>(dialog, "Text1");
        QVERIFY(file1 && text1);
        // Only ordinary, visible files matching the pattern: never the FIFO or the folder.
        QCOMPARE(file1->listCount(), 3);
        QCOMPARE(file1->list(0), QStringLiteral("a.vxp"));
        QCOMPARE(file1->list(1), QStringLiteral("b.VXP"));
        QCOMPARE(file1->list(2), QStringLiteral("cfg.Vxp"));
        // Nothing is selected when the dialog opens.
        QCOMPARE(file1->listIndex(), -1);

        QTest::keyClicks(text1, "typed");
        // Clicks row 1 over the typed text, which the click replaces.
        const QRect second = file1->visualRect(file1->model()->index(1, 0));
        QTest::mouseClick(file1->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(text1->text(), QStringLiteral("b.VXP"));
        QTest::keyClick(file1, Qt::Key_Down);
        QCOMPARE(text1->text(), QStringLiteral("cfg.Vxp"));
        QTest::keyClick(file1, Qt::Key_Up);
        QCOMPARE(text1->text(), QStringLiteral("b.VXP"));
        // Leaves cfg.Vxp selected for the press of 新增 that follows.
        QTest::keyClick(file1, Qt::Key_Down);

        modal::MessageBoxCollector collector;
        press(mainButton(dialog, New));
        seen = collector.texts();
    });
    QVERIFY(opening.seen);
    QCOMPARE(seen, QStringList());
    QCOMPARE(selInfo[selinfo::kCode], selinfo::kNew);
    QCOMPARE(selInfo[selinfo::kFile], shown + "/cfg.Vxp.vxp");

    // Open mode: a clicked file is chosen as it is.
    selInfo = {kTitle, selinfo::kOpenMode, "", ""};
    opening = runChooser(selInfo, [&](file_select3& dialog) {
        // Selecting a row copies its name into the name field, so 選擇 chooses a.vxp.
        control<FileListBox>(dialog, "File1")->setListIndex(0);
        press(mainButton(dialog, Select));
    });
    QVERIFY(opening.seen);
    // The dialog closed itself, so runChooser did not need to close it.
    QVERIFY(!opening.stayedOpen);
    QCOMPARE(selInfo[selinfo::kCode], selinfo::kSelected);
    QCOMPARE(selInfo[selinfo::kFile], shown + "/a.vxp");
}

// A name that is not valid UTF-8 reaches the name field as its display form; "選擇" then chooses
// the file clicked, by its exact bytes, beside a file named by the very text shown. Once the
// field is edited it stands for the text typed.
void TestFileSelect::undecodableNameChosenByItsBytes()
{
    TempFolder folder;
    // createRawFile returns the file's path as raw bytes, which is the answer expected from the
    // first run.
    const QByteArray raw = folder.createRawFile(QByteArray("bad\xff.vxp"));
    // A real file whose UTF-8 name is exactly the display form of the first one, so choosing by
    // text would pick this file instead.
    folder.createFile(QStringLiteral("bad\uFFFD.vxp"));
    QVERIFY(QDir::setCurrent(folder.path()));

    SelInfo selInfo{kTitle, selinfo::kOpenMode, "", ""};
    QStringList seen;
    Opening opening = runChooser(selInfo, [&](file_select3& dialog) {
        auto* file1 = control<FileListBox>(dialog, "File1");
        QCOMPARE(file1->listCount(), 2);
        // The two names can be listed in either order, so the raw one is found by its bytes.
        file1->setListIndex(file1->rawList(0) == "bad\xff.vxp" ? 0 : 1);
        QCOMPARE(control<QLineEdit>(dialog, "Text1")->text(), QStringLiteral("bad\uFFFD.vxp"));
        modal::MessageBoxCollector collector;
        press(mainButton(dialog, Select));
        seen = collector.texts();
    });
    QVERIFY(opening.seen);
    QVERIFY(!opening.stayedOpen);
    QCOMPARE(seen, QStringList());
    QCOMPARE(selInfo[selinfo::kCode], selinfo::kSelected);
    // nativePath turns the answer back to bytes, which must be the raw file's bytes, not those of
    // its look-alike.
    QCOMPARE(fsutil::nativePath(selInfo[selinfo::kFile]), raw);

    // Typed again after the click, the field names the file of that text.
    selInfo = {kTitle, selinfo::kOpenMode, "", ""};
    opening = runChooser(selInfo, [&](file_select3& dialog) {
        auto* file1 = control<FileListBox>(dialog, "File1");
        file1->setListIndex(file1->rawList(0) == "bad\xff.vxp" ? 0 : 1);
        // The user types the very text that the field shows.
        auto* text1 = control<QLineEdit>(dialog, "Text1");
        text1->setFocus();
        text1->selectAll();
        QTest::keyClicks(text1, "bad");
        // keyClicks gives no way to type U+FFFD, so the character goes in as the text of a key
        // event.
        QTest::sendKeyEvent(QTest::Click, text1, Qt::Key_unknown, QStringLiteral("\uFFFD"),
                            Qt::NoModifier);
        QTest::keyClicks(text1, ".vxp");
        QCOMPARE(text1->text(), QStringLiteral("bad\uFFFD.vxp"));
        press(mainButton(dialog, Select));
    });
    QVERIFY(opening.seen);
    QCOMPARE(selInfo[selinfo::kCode], selinfo::kSelected);
    // Once the text has been typed, the answer is the UTF-8 file of that text.
    QCOMPARE(fsutil::nativePath(selInfo[selinfo::kFile]),
             folder.filePath("bad\uFFFD.vxp").toUtf8());
}

// A folder whose name is not valid UTF-8 opens like any other: it shows with replacement
// characters, its parameter files are listed and chosen by their bytes, folders are made in it,
// and it is removed, its path shown as it shows in the list.
void TestFileSelect::folderNotValidUtf8()
{
    TempFolder folder;
    const QByteArray odd = folder.createRawFolder("\xff\xfe-odd");
    folder.createRawFile("\xff\xfe-odd/cfg.vxp");
    folder.createRawFolder("\xff\xfe-odd/\xfd-inner");
    folder.createRawFolder("\xfd-empty");
    QVERIFY(QDir::setCurrent(folder.path()));

    SelInfo selInfo{kTitle, selinfo::kOpenMode, "", ""};
    Opening opening = runChooser(selInfo, [&](file_select3& dialog) {
        auto* dir1 = control<FolderListBox>(dialog, "Dir1");
        auto* file1 = control<FileListBox>(dialog, "File1");
        // Each of the two invalid bytes shows as one U+FFFD.
        openFolderEntry(dir1, QStringLiteral("\uFFFD\uFFFD-odd"));
        // Both lists hold the folder by its exact bytes, not by its display form.
        QCOMPARE(fsutil::nativePath(dir1->path()), odd);
        QCOMPARE(fsutil::nativePath(file1->path()), odd);
        QVERIFY(folderItem(dir1, QStringLiteral("\uFFFD-inner")));
        QCOMPARE(file1->listCount(), 1);
        file1->setListIndex(0);
        press(mainButton(dialog, Select));
    });
    QVERIFY(opening.seen);
    QVERIFY(!opening.stayedOpen);
    QCOMPARE(selInfo[selinfo::kCode], selinfo::kSelected);
    QCOMPARE(fsutil::nativePath(selInfo[selinfo::kFile]), odd + "/cfg.vxp");

    // Folder mode: a new folder inside it, then the folder chosen, then an empty one removed.
    selInfo = {kTitle, selinfo::kFolderMode, "", ""};
    QStringList seen;
    opening = runChooser(selInfo, [&](file_select3& dialog) {
        auto* dir1 = control<FolderListBox>(dialog, "Dir1");
        openFolderEntry(dir1, QStringLiteral("\uFFFD\uFFFD-odd"));
        // The answer is queued before the press, because the input box is modal and would block
        // the test.
        modal::answerNextInputBox(QStringLiteral("new"));
        press(control<QPushButton>(dialog, "Cmd_Add"));
        QVERIFY(folderItem(dir1, QStringLiteral("new")));
        // The temporary folder's own entry leads back up to it.
        openFolderEntry(dir1, QFileInfo(folder.path()).fileName());
        openFolderEntry(dir1, QStringLiteral("\uFFFD-empty"));
        modal::MessageBoxCollector collector;
        // Removes the open empty folder. The message shows its path, with U+FFFD for the invalid
        // byte.
        press(control<QPushButton>(dialog, "Cmd_Del"));
        seen = collector.texts();
        // After the removal both lists show the folder above the removed one.
        QCOMPARE(dir1->path(), folder.path());
        openFolderEntry(dir1, QStringLiteral("\uFFFD\uFFFD-odd"));
        press(mainButton(dialog, Select));
    });
    QVERIFY(opening.seen);
    QCOMPARE(seen, QStringList{folder.path() + QStringLiteral("/\uFFFD-empty")});
    QCOMPARE(fsutil::nativePath(selInfo[selinfo::kFolder]), odd);
    struct stat info;
    // The new folder was made inside the odd folder, under its real bytes.
    QCOMPARE(::stat(QByteArray(odd + "/new").constData(), &info), 0);
    QVERIFY(S_ISDIR(info.st_mode));
    // stat fails because the empty folder is gone.
    QCOMPARE(::stat(folder.rawPath("\xfd-empty").constData(), &info), -1);
}

void TestFileSelect::nameKeptAcrossFolders()
{
    TempFolder folder;
    folder.createFiles({"cfg.vxp", "sub/other.vxp"});
    folder.createFolder("empty");
    QVERIFY(QDir::setCurrent(folder.path()));
    const QString shown = QDir::currentPath();

    SelInfo selInfo{kTitle, selinfo::kOpenMode, "", ""};
    QStringList seen;
    const Opening opening = runChooser(selInfo, [&](file_select3& dialog) {
        auto* dir1 = control<FolderListBox>(dialog, "Dir1");
        auto* file1 = control<FileListBox>(dialog, "File1");
        auto* text1 = control<QLineEdit>(dialog, "Text1");
        // Selecting the first file fills the name field.
        file1->setListIndex(0);
        QCOMPARE(text1->text(), QStringLiteral("cfg.vxp"));

        openFolderEntry(dir1, "sub");
        QCOMPARE(dir1->path(), shown + "/sub");
        QCOMPARE(file1->path(), shown + "/sub");
        QCOMPARE(file1->listCount(), 1);
        // The new folder's file has no selection, yet the typed name stays.
        QCOMPARE(file1->listIndex(), -1);
        QCOMPARE(text1->text(), QStringLiteral("cfg.vxp"));

        // A folder without parameter files: an empty list, the name stays.
        openFolderEntry(dir1, QFileInfo(shown).fileName());
        openFolderEntry(dir1, "empty");
        QCOMPARE(file1->path(), shown + "/empty");
        QCOMPARE(file1->listCount(), 0);
        QCOMPARE(text1->text(), QStringLiteral("cfg.vxp"));

        modal::MessageBoxCollector collector;
        press(mainButton(dialog, Select));
        seen = collector.texts();
    });
    QVERIFY(opening.seen);
    // empty/cfg.vxp does not exist, so 選擇 is refused with the missing-file message and the dialog
    // stays open until runChooser closes it.
    QVERIFY(opening.stayedOpen);
    QCOMPARE(seen, QStringList{kMissing});
    // Refused, then closed by the frame: the caller finds the mode and the refused path.
    QCOMPARE(selInfo[selinfo::kCode], selinfo::kOpenMode);
    // Even after the refusal, the file entry holds the path that 選擇 looked for.
    QCOMPARE(selInfo[selinfo::kFile], shown + "/empty/cfg.vxp");
}

void TestFileSelect::rootFolderDoubleSeparator()
{
    QVERIFY(QDir::setCurrent("/"));
    // The name carries the process id so that no file of that name exists in the root folder.
    const QString name =
        QStringLiteral("replay-test-nowhere-%1.vxp").arg(QCoreApplication::applicationPid());
    QVERIFY(!QFileInfo::exists("/" + name));

    SelInfo selInfo{kTitle, selinfo::kOpenMode, "", ""};
    QStringList seen;
    Opening opening = runChooser(selInfo, [&](file_select3& dialog) {
        QCOMPARE(control<FolderListBox>(dialog, "Dir1")->path(), QStringLiteral("/"));
        QCOMPARE(control<FileListBox>(dialog, "File1")->path(), QStringLiteral("/"));
        QTest::keyClicks(control<QLineEdit>(dialog, "Text1"), name);
        modal::MessageBoxCollector collector;
        press(mainButton(dialog, Select));
        seen = collector.texts();
    });
    QVERIFY(opening.seen);
    QCOMPARE(seen, QStringList{kMissing});
    QCOMPARE(selInfo[selinfo::kCode], selinfo::kOpenMode);
    // In the root, the path is "/" joined to the name by one more separator, so it starts with two
    // slashes.
    QCOMPARE(selInfo[selinfo::kFile], "//" + name);

    selInfo = {kTitle, "", "", ""};
    opening = runChooser(selInfo, [&](file_select3& dialog) {
        QTest::keyClicks(control<QLineEdit>(dialog, "Text1"), "replay-test-new");
        press(mainButton(dialog, New));
    });
    QVERIFY(opening.seen);
    QCOMPARE(selInfo[selinfo::kCode], selinfo::kNew);
    QCOMPARE(selInfo[selinfo::kFile], QStringLiteral("//replay-test-new.vxp"));
}

void TestFileSelect::frameCloseWritesNothing_data()
{
    QTest::addColumn<QString>("mode");
    // Each mode opens with the earlier file and folder entries, which must come back unchanged.
    QTest::newRow("open") << QString(selinfo::kOpenMode);
    QTest::newRow("folder") << QString(selinfo::kFolderMode);
    QTest::newRow("new-or-open") << "";
}

void TestFileSelect::frameCloseWritesNothing()
{
    QFETCH(QString, mode);

    TempFolder folder;
    folder.createFile("cfg.vxp");
    QVERIFY(QDir::setCurrent(folder.path()));

    SelInfo selInfo{kTitle, mode, kEarlierFile, kEarlierFolder};
    const SelInfo before = selInfo;
    QStringList seen;
    const Opening opening = runChooser(selInfo, [&](file_select3& dialog) {
        // Key events need the dialog to be the active window.
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        modal::MessageBoxCollector collector;
        // Enter in the name field presses nothing: no button is a default button.
        auto* text1 = control<QLineEdit>(dialog, "Text1");
        // The folder mode hides the name field, so that case types nothing.
        if (text1->isVisible()) {
            QTest::keyClicks(text1, "cfg.vxp");
            QTest::keyClick(text1, Qt::Key_Return);
        }
        QVERIFY(dialog.isVisible());
        // Escape is no cancel button either.
        auto* select = mainButton(dialog, Select);
        select->setFocus();
        QTest::keyClick(select, Qt::Key_Escape);
        // Escape goes to the focused button and to the dialog itself, and neither closes it.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        seen = collector.texts();
    });
    QVERIFY(opening.seen);
    QVERIFY(opening.stayedOpen);
    // Rejected because runChooser closed it by the frame. No message came, and every entry is as
    // it was.
    QCOMPARE(opening.result, int(QDialog::Rejected));
    QCOMPARE(seen, QStringList());
    QCOMPARE(selInfo, before);
}

void TestFileSelect::reopenStartsAfresh()
{
    TempFolder folder;
    folder.createFiles({"top.vxp", "sub/cfg.vxp"});
    QVERIFY(QDir::setCurrent(folder.path()));
    const QString shown = QDir::currentPath();

    SelInfo selInfo{kTitle, selinfo::kOpenMode, "", ""};
    Opening opening = runChooser(selInfo, [&](file_select3& dialog) {
        openFolderEntry(control<FolderListBox>(dialog, "Dir1"), "sub");
        control<FileListBox>(dialog, "File1")->setListIndex(0);
        press(mainButton(dialog, Select));
    });
    QVERIFY(opening.seen);
    QCOMPARE(selInfo[selinfo::kCode], selinfo::kSelected);
    QCOMPARE(selInfo[selinfo::kFile], shown + "/sub/cfg.vxp");
    QCOMPARE(QDir::currentPath(), shown); // browsing never moves the process

    // The first run wrote kSelected into the mode entry, so the open mode is set again before
    // reopening.
    selInfo[selinfo::kCode] = selinfo::kOpenMode;
    opening = runChooser(selInfo, [&](file_select3& dialog) {
        // The drive list starts at the root of the storage that holds the current folder.
        QCOMPARE(control<DriveListBox>(dialog, "Drive1")->drive(),
                 QDir::cleanPath(QStorageInfo(shown).rootPath()));
        QCOMPARE(control<FolderListBox>(dialog, "Dir1")->path(), shown);
        auto* file1 = control<FileListBox>(dialog, "File1");
        QCOMPARE(file1->path(), shown);
        QCOMPARE(file1->pattern(), QStringLiteral("*.vxp;*.VXP"));
        // Only top.vxp. The folder opened in the first run is not remembered.
        QCOMPARE(file1->listCount(), 1);
        QCOMPARE(file1->listIndex(), -1);
        QCOMPARE(control<QLineEdit>(dialog, "Text1")->text(), QString());
        // Focus starts on the drive list, the first control in the tab order.
        QCOMPARE(dialog.focusWidget(), control(dialog, "Drive1"));
    });
    QVERIFY(opening.seen);
    QCOMPARE(selInfo[selinfo::kCode], selinfo::kOpenMode);
    QCOMPARE(QDir::currentPath(), shown);
}

void TestFileSelect::driveChangeMovesLists()
{
    TempFolder folder;
    QVERIFY(QDir::setCurrent(folder.path()));

    SelInfo selInfo{kTitle, selinfo::kOpenMode, "", ""};
    bool tried = false;
    const Opening opening = runChooser(selInfo, [&](file_select3& dialog) {
        auto* drive1 = control<DriveListBox>(dialog, "Drive1");
        // With a single drive there is nothing to switch to. The skip waits until after
        // runChooser, so the dialog is closed first.
        if (drive1->count() < 2)
            return;
        tried = true;
        QTest::keyClicks(control<QLineEdit>(dialog, "Text1"), "keep.vxp");
        const QString before = drive1->drive();
        // The user picks the next drive with the keyboard.
        QTest::keyClick(drive1,
                        drive1->currentIndex() + 1 < drive1->count() ? Qt::Key_Down : Qt::Key_Up);
        QVERIFY(drive1->drive() != before);
        // Both lists move to the folder that DriveListBox gives for the newly chosen drive.
        const QString expected = DriveListBox::currentFolderOf(drive1->drive());
        QCOMPARE(control<FolderListBox>(dialog, "Dir1")->path(), expected);
        QCOMPARE(control<FileListBox>(dialog, "File1")->path(), expected);
        QCOMPARE(control<QLineEdit>(dialog, "Text1")->text(), QStringLiteral("keep.vxp"));
    });
    QVERIFY(opening.seen);
    QCOMPARE(selInfo[selinfo::kCode], selinfo::kOpenMode);
    if (!tried)
        QSKIP("only one drive is mounted here");
}

// ---------------------------------------------------------------------------------------------
// Creating and removing folders

// "新增資料夾" through the dialog: the input box, its answer, the message and the list. Every case
// of which names make a folder runs against chooser::createFolder (tests/core/test_chooser.cpp).
void TestFileSelect::createFolder_data()
{
    // The shared rows carry answer, existing entries, created entries, whether it is refused, and
    // whether to press with an ordinary user's rights.
    addCreateFolderRows(
        {"new", "exists already", "folder without write permission", "a line feed"});
    // What the dialog alone decides: nothing is made for Cancel or an empty answer.
    QTest::newRow("cancel") << QString() << QStringList() << QStringList() << false << false;
    QTest::newRow("OK on empty field") << "" << QStringList() << QStringList() << false << false;
}

void TestFileSelect::createFolder()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, created);
    QFETCH(bool, refused);
    QFETCH(bool, unprivileged);

    TempFolder folder;
    fillCreateFolderFolder(folder, existing, unprivileged);
    QVERIFY(QDir::setCurrent(folder.path()));
    const QString shown = QDir::currentPath();
    // Every entry below the folder before the press, so anything made elsewhere in it shows up as
    // a difference.
    const QSet<QString> before = entriesBelow(shown);

    SelInfo selInfo{kTitle, selinfo::kFolderMode, kEarlierFile, kEarlierFolder};
    const SelInfo selBefore = selInfo;
    QStringList seen;
    QString prompt;
    QString title;
    const Opening opening = runChooser(selInfo, [&](file_select3& dialog) {
        auto* dir1 = control<FolderListBox>(dialog, "Dir1");
        modal::answerNextInputBox(answer, &prompt, &title);
        modal::MessageBoxCollector collector;
        {
            // Only the press runs with an ordinary user's rights. The setup and the checks keep
            // the test's own.
            std::optional<Unprivileged> guard;
            if (unprivileged)
                guard.emplace();
            press(control<QPushButton>(dialog, "Cmd_Add"));
        }
        seen = collector.texts();
        // The folder shown stays; a new subfolder is listed under it.
        QCOMPARE(dir1->path(), shown);
        QCOMPARE(control<FileListBox>(dialog, "File1")->path(), shown);
        for (const QString& path : created) {
            // Only direct subfolders appear in the list, so deeper paths are checked on disk
            // below.
            if (!path.contains('/'))
                QVERIFY2(folderItem(dir1, path), qPrintable(path));
        }
    });
    QVERIFY(opening.seen);
    QCOMPARE(prompt, QStringLiteral("請輸入新的資料夾名稱"));
    QCOMPARE(title, QStringLiteral("New_Folder"));
    QCOMPARE(seen, refused ? QStringList{kCreateFailed} : QStringList());
    QSet<QString> expected = before;
    for (const QString& path : created)
        expected.insert(path);
    // Exactly the expected folders were added and nothing else changed.
    QCOMPARE(entriesBelow(shown), expected);
    for (const QString& path : created)
        QVERIFY(isFolder(folder.filePath(path)));
    QCOMPARE(selInfo, selBefore);
}

void TestFileSelect::createFolderThroughAPath_data()
{
    addCreateFolderThroughAPathRows({"a/b with a", "a/b without a", "../escaped"});
}

void TestFileSelect::createFolderThroughAPath()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, created);

    TempFolder folder;
    const QString here = fillThroughAPathFolder(folder, existing);
    // Taken over the whole temporary folder, not only the starting folder, so a folder made above
    // it ("../escaped") is seen.
    const QSet<QString> before = entriesBelow(folder.path());
    QVERIFY(QDir::setCurrent(here));

    SelInfo selInfo{kTitle, selinfo::kFolderMode, "", ""};
    QStringList seen;
    const Opening opening = runChooser(selInfo, [&](file_select3& dialog) {
        modal::answerNextInputBox(answer);
        modal::MessageBoxCollector collector;
        press(control<QPushButton>(dialog, "Cmd_Add"));
        seen = collector.texts();
        QCOMPARE(control<FolderListBox>(dialog, "Dir1")->path(), here);
    });
    QVERIFY(opening.seen);
    // A row that creates nothing expects the failure message.
    QCOMPARE(seen, created.isEmpty() ? QStringList{kCreateFailed} : QStringList());
    QSet<QString> expected = before;
    for (const QString& path : created)
        expected.insert(path);
    QCOMPARE(entriesBelow(folder.path()), expected);
    for (const QString& path : created)
        QVERIFY(isFolder(folder.filePath(path)));
}

void TestFileSelect::removeOpenFolder()
{
    TempFolder folder;
    folder.createFile("cfg.vxp");
    folder.createFolder("old");
    QVERIFY(QDir::setCurrent(folder.path()));
    const QString shown = QDir::currentPath();

    SelInfo selInfo{kTitle, selinfo::kFolderMode, kEarlierFile, kEarlierFolder};
    const SelInfo selBefore = selInfo;
    QStringList seen;
    const Opening opening = runChooser(selInfo, [&](file_select3& dialog) {
        auto* dir1 = control<FolderListBox>(dialog, "Dir1");
        openFolderEntry(dir1, "old");
        QCOMPARE(dir1->path(), shown + "/old");
        modal::MessageBoxCollector collector;
        // The open folder is removed; the message shows the removed path.
        press(control<QPushButton>(dialog, "Cmd_Del"));
        seen = collector.texts();
        // Both lists move up to the folder that held it.
        QCOMPARE(dir1->path(), shown);
        QCOMPARE(control<FileListBox>(dialog, "File1")->path(), shown);
        QVERIFY(!folderItem(dir1, "old"));
    });
    QVERIFY(opening.seen);
    QCOMPARE(seen, QStringList{shown + "/old"});
    QVERIFY(!QFileInfo::exists(shown + "/old"));
    QVERIFY(QFileInfo::exists(shown + "/cfg.vxp"));
    QCOMPARE(selInfo, selBefore);
}

void TestFileSelect::removeRefused_data()
{
    QTest::addColumn<QString>("content"); // what the open folder "old" holds
    QTest::newRow("a file") << "file";
    QTest::newRow("a hidden file") << "hidden";
    QTest::newRow("an empty folder") << "folder";
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("vanished while shown") << "vanished";
    QTest::newRow("the root") << "root";
    // Empty, but the folder above may not be changed (with an ordinary user's rights).
    QTest::newRow("in a folder without write permission") << "no write permission";
}

void TestFileSelect::removeRefused()
{
    QFETCH(QString, content);

    TempFolder folder;
    folder.createFolder("old");
    if (content == "file")
        folder.createFile("old/cfg.vxp", "data");
    else if (content == "hidden")
        folder.createFile("old/.keep");
    else if (content == "folder")
        folder.createFolder("old/inner");
    else if (content == "fifo")
        folder.createFifo("old/pipe");
    else if (content == "no write permission")
        QCOMPARE(::chmod(QFile::encodeName(folder.path()).constData(), 0555), 0);
    QVERIFY(QDir::setCurrent(folder.path()));
    const QString shown = QDir::currentPath();
    const QSet<QString> before = entriesBelow(shown);
    // For the root row the folder opened is "/".
    const QString open = content == "root" ? QStringLiteral("/") : shown + "/old";

    SelInfo selInfo{kTitle, selinfo::kFolderMode, kEarlierFile, kEarlierFolder};
    QStringList seen;
    const Opening opening = runChooser(selInfo, [&](file_select3& dialog) {
        auto* dir1 = control<FolderListBox>(dialog, "Dir1");
        openFolderEntry(dir1, content == "root" ? "/" : "old");
        QCOMPARE(dir1->path(), open);
        // Removed behind the dialog's back, so the folder shown no longer exists when it is
        // removed.
        if (content == "vanished")
            QVERIFY(QDir(shown).rmdir("old"));
        modal::MessageBoxCollector collector;
        {
            std::optional<Unprivileged> guard;
            if (content == "no write permission")
                guard.emplace();
            press(control<QPushButton>(dialog, "Cmd_Del"));
        }
        seen = collector.texts();
        // After a refusal neither list moves.
        QCOMPARE(dir1->path(), open);
        QCOMPARE(control<FileListBox>(dialog, "File1")->path(), open);
    });
    QVERIFY(opening.seen);
    QCOMPARE(seen, QStringList{kRemoveFailed});
    QSet<QString> expected = before;
    if (content == "vanished")
        expected.remove("old");
    QCOMPARE(entriesBelow(shown), expected);
    QVERIFY(isFolder("/"));
}

// The process's current folder is in use: "刪除資料夾" on it fails with the message and removes
// nothing, whatever path names it.
void TestFileSelect::removeProcessFolder_data()
{
    QTest::addColumn<QString>("shownAs"); // how the folder list reaches the current folder
    QTest::newRow("as the process's folder") << "current";
    QTest::newRow("through a link above it") << "up/current";
}

void TestFileSelect::removeProcessFolder()
{
    QFETCH(QString, shownAs);
    TempFolder folder;
    folder.createFile("cfg.vxp");
    folder.createFolder("current");
    // "up" links to the temporary folder, so up/current is the process's folder under another
    // path.
    folder.createSymlink(folder.path(), "up");
    QVERIFY(QDir::setCurrent(folder.filePath("current")));
    const QString current = QDir::currentPath();
    // For "up/current" this is the temporary folder plus "/up/current", which names the current
    // folder through the link.
    const QString shown = QFileInfo(current).path() + "/" + shownAs;

    SelInfo selInfo{kTitle, selinfo::kFolderMode, kEarlierFile, kEarlierFolder};
    QStringList seen;
    const Opening opening = runChooser(selInfo, [&](file_select3& dialog) {
        auto* dir1 = control<FolderListBox>(dialog, "Dir1");
        // setPath reports whether the list could show the path.
        QVERIFY(dir1->setPath(shown));
        modal::MessageBoxCollector collector;
        press(control<QPushButton>(dialog, "Cmd_Del"));
        seen = collector.texts();
        QCOMPARE(dir1->path(), shown);
        QCOMPARE(control<FileListBox>(dialog, "File1")->path(), shown);
    });
    QVERIFY(opening.seen);
    QCOMPARE(seen, QStringList{kRemoveFailed});
    QVERIFY(isFolder(current));
    // The process's folder still exists and the process did not move.
    QCOMPARE(QDir::currentPath(), current);
}

// When the process's current folder has vanished by other means, removing another folder shows
// the nearest folder above the removed one, and a new opening still shows a folder.
void TestFileSelect::removeWhileProcessFolderVanished()
{
    TempFolder folder;
    folder.createFolder("current");
    folder.createFolder("old");
    QVERIFY(QDir::setCurrent(folder.filePath("current")));
    // An empty current folder can be removed while the process is in it.
    QVERIFY(QDir(folder.path()).rmdir("current")); // another program removes it

    SelInfo selInfo{kTitle, selinfo::kFolderMode, kEarlierFile, kEarlierFolder};
    QStringList seen;
    Opening opening = runChooser(selInfo, [&](file_select3& dialog) {
        auto* dir1 = control<FolderListBox>(dialog, "Dir1");
        QVERIFY(dir1->setPath(folder.filePath("old")));
        modal::MessageBoxCollector collector;
        press(control<QPushButton>(dialog, "Cmd_Del"));
        seen = collector.texts();
        // The lists show the folder above the removed one, though the process's folder is gone.
        QCOMPARE(dir1->path(), folder.path());
        QCOMPARE(control<FileListBox>(dialog, "File1")->path(), folder.path());
    });
    QVERIFY(opening.seen);
    QCOMPARE(seen, QStringList{folder.filePath("old")});
    QVERIFY(!QFileInfo::exists(folder.filePath("old")));

    // A fresh opening, with the current folder gone, still lists a folder that exists.
    opening = runChooser(selInfo, [&](file_select3& dialog) {
        const QString path = control<FolderListBox>(dialog, "Dir1")->path();
        QVERIFY2(isFolder(path), qPrintable(path));
        QCOMPARE(control<FileListBox>(dialog, "File1")->path(), path);
    });
    QVERIFY(opening.seen);
}

// A folder that exists but cannot be opened, opened by hand, leaves both lists where they were
// (with an ordinary user's rights, also as root).
void TestFileSelect::openingAFolderThatCannotBeOpenedStays()
{
    TempFolder folder;
    folder.createFile("cfg.vxp");
    folder.createFile("locked/inner.vxp");
    QCOMPARE(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    // Mode 0311 lets every user enter "locked" but only its owner write to it, and none list it.
    QCOMPARE(::chmod(QFile::encodeName(folder.filePath("locked")).constData(), 0311), 0);
    QVERIFY(QDir::setCurrent(folder.path()));
    const QString shown = QDir::currentPath();

    SelInfo selInfo{kTitle, selinfo::kOpenMode, "", ""};
    const Opening opening = runChooser(selInfo, [&](file_select3& dialog) {
        auto* dir1 = control<FolderListBox>(dialog, "Dir1");
        auto* file1 = control<FileListBox>(dialog, "File1");
        // Lasts until the action ends: root would list the folder anyway.
        const Unprivileged unprivileged;
        openFolderEntry(dir1, "locked");
        QCOMPARE(dir1->path(), shown);
        QCOMPARE(file1->path(), shown);
        // The list still shows cfg.vxp from the folder it was on.
        QCOMPARE(file1->listCount(), 1);
    });
    QVERIFY(opening.seen);
}

void TestFileSelect::removeNeverTakesHighlighted()
{
    TempFolder folder;
    folder.createFolder("open/empty");
    QVERIFY(QDir::setCurrent(folder.filePath("open")));
    const QString open = QDir::currentPath();

    SelInfo selInfo{kTitle, selinfo::kFolderMode, "", ""};
    QStringList seen;
    const Opening opening = runChooser(selInfo, [&](file_select3& dialog) {
        auto* dir1 = control<FolderListBox>(dialog, "Dir1");
        QListWidgetItem* item = folderItem(dir1, "empty");
        QVERIFY(item);
        // A single click highlights the entry but does not open it: the open folder stays the
        // same.
        QTest::mouseClick(dir1->viewport(), Qt::LeftButton, {},
                          dir1->visualItemRect(item).center());
        QCOMPARE(dir1->currentItem(), item);
        QCOMPARE(dir1->path(), open);
        modal::MessageBoxCollector collector;
        // 刪除資料夾 acts on the open folder, here the process's own, so the removal is refused and the
        // highlighted folder is kept.
        press(control<QPushButton>(dialog, "Cmd_Del"));
        seen = collector.texts();
        QCOMPARE(dir1->path(), open);
    });
    QVERIFY(opening.seen);
    QCOMPARE(seen, QStringList{kRemoveFailed});
    QVERIFY(isFolder(open + "/empty"));
}

void TestFileSelect::folderButtonsByKeyboard()
{
    TempFolder folder;
    QVERIFY(QDir::setCurrent(folder.path()));
    const QString shown = QDir::currentPath();

    // Open mode: the file list covers the folder buttons, Tab still reaches them.
    SelInfo selInfo{kTitle, selinfo::kOpenMode, "", ""};
    QStringList seen;
    const Opening opening = runChooser(selInfo, [&](file_select3& dialog) {
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* cmdAdd = control<QPushButton>(dialog, "Cmd_Add");
        auto* cmdDel = control<QPushButton>(dialog, "Cmd_Del");
        // File1 lies over the centre of 新增資料夾, so a click there cannot reach it.
        QVERIFY(dialog.childAt(cmdAdd->geometry().center()) != cmdAdd);

        mainButton(dialog, Cancel)->setFocus();
        // 取消 is the last main button in the tab order, and Tab from it reaches 新增資料夾.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), cmdAdd);
        modal::answerNextInputBox("by-keyboard");
        // Space presses the focused button.
        QTest::keyClick(cmdAdd, Qt::Key_Space);
        QVERIFY(isFolder(shown + "/by-keyboard"));

        openFolderEntry(control<FolderListBox>(dialog, "Dir1"), "by-keyboard");
        // The input box took the activation with it.
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        cmdAdd->setFocus();
        // Tab from 新增資料夾 reaches 刪除資料夾.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), cmdDel);
        modal::MessageBoxCollector collector;
        // Removes the folder just made and opened, whose path is the message.
        QTest::keyClick(cmdDel, Qt::Key_Space);
        seen = collector.texts();
    });
    QVERIFY(opening.seen);
    QCOMPARE(seen, QStringList{shown + "/by-keyboard"});
    QVERIFY(!QFileInfo::exists(shown + "/by-keyboard"));
    QCOMPARE(selInfo[selinfo::kCode], selinfo::kOpenMode);
}

// Enter (the main key or the keypad's) presses the button that has the focus, as Space does; in
// the name field it presses none, since no button is the default.
void TestFileSelect::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("code"); // sel_info entry 1 afterwards
    QTest::addColumn<bool>("closes");
    // A null QString compares equal to the empty mode entry.
    const QString unchanged; // new-or-open mode, as it opened
    QTest::newRow("新增, keypad") << "Command1_0" << int(Qt::Key_Enter) << unchanged << false;
    QTest::newRow("選擇") << "Command1_1" << int(Qt::Key_Return) << QString(selinfo::kSelected)
                          << true;
    QTest::newRow("取消, keypad") << "Command1_2" << int(Qt::Key_Enter)
                                  << QString(selinfo::kCancelled) << true;
    QTest::newRow("新增資料夾") << "Cmd_Add" << int(Qt::Key_Return) << unchanged << false;
    QTest::newRow("刪除資料夾") << "Cmd_Del" << int(Qt::Key_Return) << unchanged << false;
}

void TestFileSelect::enterPressesTheFocusedButton()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(QString, code);
    QFETCH(bool, closes);

    TempFolder folder;
    folder.createFile("cfg.vxp");
    QVERIFY(QDir::setCurrent(folder.path()));

    SelInfo selInfo{kTitle, "", kEarlierFile, kEarlierFolder};
    int presses = 0;
    const Opening opening = runChooser(selInfo, [&](file_select3& dialog) {
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* text1 = control<QLineEdit>(dialog, "Text1");
        QTest::keyClicks(text1, "cfg.vxp");
        auto* pressed = control<QPushButton>(dialog, button);
        QVERIFY(pressed);
        QSignalSpy clicks(pressed, &QAbstractButton::clicked);
        // Enter in the name field presses nothing, whichever key the row uses.
        QTest::keyClick(text1, Qt::Key(key));
        QCOMPARE(clicks.size(), 0);
        QVERIFY(dialog.isVisible());

        pressed->setFocus();
        QCOMPARE(QApplication::focusWidget(), pressed);
        // No answers any question, such as whether to overwrite cfg.vxp.
        modal::MessageBoxCollector collector(QMessageBox::No);
        if (button == QLatin1String("Cmd_Add"))
            modal::answerNextInputBox(QString());
        QTest::keyClick(pressed, Qt::Key(key));
        // Exactly one press per Enter on the focused button.
        presses = int(clicks.size());
    });
    QVERIFY(opening.seen);
    QCOMPARE(presses, 1);
    QCOMPARE(opening.stayedOpen, !closes);
    QCOMPARE(selInfo[selinfo::kCode], code);
}

// chooseFolder(), the export's folder dialog: the chooser in folder mode under the title given,
// starting at the process's current folder, answering the folder open at "選擇" by its own
// bytes, and nothing for "取消" or the frame.
void TestFileSelect::chooseFolder_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("answered");
    QTest::newRow("選擇") << "select" << true;
    QTest::newRow("取消") << "cancel" << false;
    QTest::newRow("frame") << "frame" << false;
}

void TestFileSelect::chooseFolder()
{
    QFETCH(QString, how);
    QFETCH(bool, answered);
    TempFolder folder;
    const QByteArray odd = folder.createRawFolder("\xff\xfe-odd");
    QVERIFY(QDir::setCurrent(folder.path()));

    QString title;
    QStringList hidden;
    modal::onNextModal([&](QWidget* window) {
        auto* dialog = qobject_cast<file_select3*>(window);
        // Any other modal window is closed so that chooseFolder returns.
        if (!dialog) {
            window->close();
            return;
        }
        title = dialog->windowTitle();
        // The folder dialog hides the name field, the file list and 新增.
        for (const char* name : {"Text1", "File1", "Command1_0"}) {
            if (!control(*dialog, QLatin1String(name))->isVisible())
                hidden << QLatin1String(name);
        }
        openFolderEntry(control<FolderListBox>(*dialog, "Dir1"),
                        QStringLiteral("\uFFFD\uFFFD-odd"));
        if (how == QLatin1String("select"))
            press(mainButton(*dialog, Select));
        else if (how == QLatin1String("cancel"))
            press(mainButton(*dialog, Cancel));
        else
            dialog->close();
    });
    // No owner, and the title as the export passes it.
    const QString chosen = ::chooseFolder(nullptr, QStringLiteral("選擇匯出的資料夾"));
    QCOMPARE(title, QStringLiteral("選擇匯出的資料夾"));
    QCOMPARE(hidden, (QStringList{"Text1", "File1", "Command1_0"}));
    // Cancel and the frame give an empty answer.
    QCOMPARE(fsutil::nativePath(chosen), answered ? odd : QByteArray());
}

// ---------------------------------------------------------------------------------------------
// Window, controls and placement

void TestFileSelect::layout_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("hidden");

    // The open mode hides only 新增.
    QTest::newRow("open") << kTitle << QString(selinfo::kOpenMode) << QStringList{"Command1_0"};
    QTest::newRow("folder") << kTitle << QString(selinfo::kFolderMode)
                            << QStringList{"Text1", "Label1_3", "Command1_0", "File1", "Label1_2"};
    QTest::newRow("new-or-open") << kTitle << "" << QStringList();
    // An empty title with the new-or-open mode still shows every control.
    QTest::newRow("new-or-open, empty title") << "" << QString(selinfo::kNew) << QStringList();
}

void TestFileSelect::layout()
{
    QFETCH(QString, title);
    QFETCH(QString, mode);
    QFETCH(QStringList, hidden);

    struct Design
    {
        const char* name;
        const char* caption; // nullptr: no caption
        QRect rect;
    };
    // The designed positions and sizes in twips, which twips::rect turns into the expected pixel
    // rectangles.
    const Design design[] = {
        {"Label1_0", "選擇磁碟", twips::rect(180, 225, 915, 240)},
        {"Drive1", nullptr, twips::rect(135, 450, 1830, 300)},
        {"Label1_1", "選擇路徑", twips::rect(180, 855, 915, 240)},
        {"Dir1", nullptr, twips::rect(120, 1110, 1845, 1350)},
        {"Label1_2", "檔案清單", twips::rect(2160, 225, 915, 240)},
        {"File1", nullptr, twips::rect(2160, 450, 2355, 1830)},
        {"Cmd_Add", "新增資料夾", twips::rect(2205, 495, 1050, 420)},
        {"Cmd_Del", "刪除資料夾", twips::rect(2205, 1440, 1050, 420)},
        {"Label1_3", "檔案名稱:", twips::rect(270, 2610, 915, 240)},
        {"Text1", "", twips::rect(1125, 2565, 3390, 285)},
        {"Command1_0", "新增", twips::rect(795, 2985, 1095, 375)},
        {"Command1_1", "選擇", twips::rect(2115, 3000, 1095, 375)},
        {"Command1_2", "取消", twips::rect(3435, 3000, 1095, 375)},
    };
    // The full order; controls the mode hides drop out of the expected cycle below.
    const QStringList tabOrder{"Drive1",     "Dir1",       "File1",   "Text1",  "Command1_0",
                               "Command1_1", "Command1_2", "Cmd_Add", "Cmd_Del"};
    const QList<QPair<const char*, const char*>> captionedBy{
        {"Drive1", "Label1_0"}, {"Dir1", "Label1_1"}, {"File1", "Label1_2"}, {"Text1", "Label1_3"}};

    QStringList expectedOrder;
    for (const QString& name : tabOrder) {
        if (!hidden.contains(name))
            expectedOrder.append(name);
    }
    // One Tab more wraps round to the first control.
    expectedOrder.append("Drive1"); // and round again

    TempFolder folder;
    QVERIFY(QDir::setCurrent(folder.path()));
    SelInfo selInfo{title, mode, kEarlierFile, kEarlierFolder};
    const SelInfo before = selInfo;
    QStringList focusOrder;
    const Opening opening = runChooser(selInfo, [&](file_select3& dialog) {
        QCOMPARE(dialog.windowTitle(), title);
        // Minimum and maximum equal to the size: the dialog cannot be resized.
        QCOMPARE(dialog.size(), QSize(318, 232));
        QCOMPARE(dialog.minimumSize(), dialog.size());
        QCOMPARE(dialog.maximumSize(), dialog.size());

        for (const Design& d : design) {
            auto* widget = control(dialog, d.name);
            QVERIFY2(widget, d.name);
            QCOMPARE(widget->parentWidget(), &dialog);
            QCOMPARE(widget->geometry(), d.rect);
            QCOMPARE(widget->isVisible(), !hidden.contains(d.name));
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                QCOMPARE(label->text(), QString::fromUtf8(d.caption));
                QCOMPARE(label->focusPolicy(), Qt::NoFocus);
            } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
                QCOMPARE(button->text(), QString::fromUtf8(d.caption));
                // No button is the default, which is why Enter in the name field presses nothing.
                QVERIFY(!button->isDefault());
                QVERIFY(!button->autoDefault());
            } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
                QCOMPARE(edit->text(), QString());
            }
        }
        QVERIFY(qobject_cast<DriveListBox*>(control(dialog, "Drive1")));
        QVERIFY(qobject_cast<FolderListBox*>(control(dialog, "Dir1")));
        QVERIFY(qobject_cast<FileListBox*>(control(dialog, "File1")));
        QVERIFY(qobject_cast<QLineEdit*>(control(dialog, "Text1")));

        // Read out by the caption beside them: as their name, or through the label relation
        // (a combo box on Linux reads its current drive as its name and its label by relation).
        for (const auto& [name, label] : captionedBy) {
            QWidget* widget = control(dialog, name);
            QCOMPARE(widget->accessibleName(), control<QLabel>(dialog, label)->text());
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(face);
            // Either the accessible name or a Label relation to the caption counts.
            bool labelled = face->text(QAccessible::Name) == widget->accessibleName();
            for (const auto& [other, relation] : face->relations(QAccessible::Label))
                labelled = labelled || other->object() == control(dialog, label);
            QVERIFY2(labelled, name);
        }

        // The file list lies above the folder buttons; without it they are in view.
        for (const char* name : {"Cmd_Add", "Cmd_Del"}) {
            QWidget* button = control(dialog, name);
            // The widget on top at the button's centre.
            QWidget* top = dialog.childAt(button->geometry().center());
            if (hidden.contains("File1"))
                QCOMPARE(top, button);
            else
                QVERIFY(control(dialog, "File1")->isAncestorOf(top) ||
                        top == control(dialog, "File1"));
        }

        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QVERIFY(QApplication::focusWidget());
        focusOrder.append(QApplication::focusWidget()->objectName());
        // Starts from the focus the dialog gives itself, then one Tab per further entry.
        for (qsizetype i = 1; i < expectedOrder.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            focusOrder.append(QApplication::focusWidget()->objectName());
        }
    });
    QVERIFY(opening.seen);
    QCOMPARE(focusOrder, expectedOrder);
    QCOMPARE(selInfo, before);
}

void TestFileSelect::placement_data()
{
    QTest::addColumn<int>("owner"); // 0 none, 1 hidden, 2 shown
    QTest::newRow("owner shown") << 2;
    QTest::newRow("owner not yet shown") << 1;
    QTest::newRow("no owner") << 0;
}

void TestFileSelect::placement()
{
    QFETCH(int, owner);

    QWidget window;
    // The owner has a geometry even when it is not shown.
    window.setGeometry(40, 50, 420, 300);
    if (owner == 2) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // A shown owner is the frame to centre on; a hidden owner or none gives the primary screen's
    // available area.
    const QRect over =
        owner == 2 ? window.frameGeometry() : QGuiApplication::primaryScreen()->availableGeometry();

    SelInfo selInfo{kTitle, selinfo::kOpenMode, "", ""};
    QRect placed;
    const Opening opening = runChooser(
        selInfo, [&](file_select3& dialog) { placed = dialog.frameGeometry(); },
        owner ? &window : nullptr);
    QVERIFY(opening.seen);
    // Centred up to the difference between the design frame and the frame actually drawn.
    const QPoint offset = placed.center() - over.center();
    // A 20-pixel margin for the difference between the designed frame and the frame actually
    // drawn.
    QVERIFY2(std::abs(offset.x()) <= 20 && std::abs(offset.y()) <= 20,
             qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
}

// QTEST_MAIN here makes the QApplication that the widgets need.
QTEST_MAIN(TestFileSelect)
#include "test_file_select.moc"
