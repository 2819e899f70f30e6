// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/drivelistbox.h"

#include "core/files/fsutil.h"

#include "support/tempfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTest>

#include <unistd.h>

// Exercises DriveListBox's offered roots, its starting drive, the static driveHolding() lookup,
// when changed() is raised, and currentFolderOf(). Tests that need a second mounted file system
// skip on a machine with only one.
class TestDriveListBox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void offersReadyFoldersRootFirst();
    void startsOnDriveOfCurrentFolder();
    void driveHolding_data();
    void driveHolding();
    void setDriveSignalsOnlyChanges();
    void userPickSignalsOnce();
    void currentFolderOf_data();
    void currentFolderOf();
};

void TestDriveListBox::offersReadyFoldersRootFirst()
{
    DriveListBox box;
    // Entry 0 must be "/" and every later entry an existing folder outside /proc. The later
    // entries must come in QStringList::sort order with none repeated.
    QVERIFY(box.count() > 0);
    QCOMPARE(box.itemText(0), QStringLiteral("/"));
    QStringList rest;
    for (int i = 1; i < box.count(); ++i) {
        QVERIFY2(QFileInfo(box.itemText(i)).isDir(), qPrintable(box.itemText(i)));
        QVERIFY(!box.itemText(i).startsWith(QLatin1String("/proc")));
        rest.append(box.itemText(i));
    }
    QStringList sorted = rest;
    sorted.sort();
    QCOMPARE(rest, sorted);
    // removeDuplicates() returns how many it dropped, so 0 proves no root is listed twice.
    QCOMPARE(rest.removeDuplicates(), 0);
}

void TestDriveListBox::startsOnDriveOfCurrentFolder()
{
    DriveListBox box;
    // The box opens on the mount root that holds the process's current folder, as QStorageInfo
    // reports it, and shows that root as its text.
    QCOMPARE(box.drive(), QStorageInfo(QDir::currentPath()).rootPath());
    QCOMPARE(box.currentText(), box.drive());
}

void TestDriveListBox::driveHolding_data()
{
    // driveHolding() picks the deepest listed drive that contains the path as a whole folder. For
    // example, "/zz-media/usbx" merely starts with the characters of "/zz-media/usb", so its
    // holder is "/zz-media".
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // Mount paths that do not exist, so that no link on this machine bends the answer.
    QTest::newRow("below a mount") << "/zz-media/usb/x/y"
                                   << "/zz-media/usb";
    QTest::newRow("the mount itself") << "/zz-media/usb"
                                      << "/zz-media/usb";
    QTest::newRow("name prefix is not a parent") << "/zz-media/usbx"
                                                 << "/zz-media";
    QTest::newRow("outer mount") << "/zz-media/cd"
                                 << "/zz-media";
    QTest::newRow("root") << "/zz-elsewhere"
                          << "/";
    // "/zz-media/usb/../cd/./x" cleans to "/zz-media/cd/x", so the answer is "/zz-media" even
    // though the raw text begins with "/zz-media/usb".
    QTest::newRow("cleaned first") << "/zz-media/usb/../cd/./x"
                                   << "/zz-media";
    QTest::newRow("root itself") << "/"
                                 << "/";
    // An empty path gets an empty answer, even though "/" is in the list.
    QTest::newRow("empty") << ""
                           << "";
}

void TestDriveListBox::driveHolding()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    const QStringList drives{"/", "/zz-media", "/zz-media/usb", "/zz-other"};
    QCOMPARE(DriveListBox::driveHolding(drives, path), expected);
    // With no drives listed, every path, "/" included, gets an empty answer.
    QCOMPARE(DriveListBox::driveHolding({}, path), QString());
}

void TestDriveListBox::setDriveSignalsOnlyChanges()
{
    DriveListBox box;
    QSignalSpy spy(&box, &DriveListBox::changed);
    TempFolder folder;
    // The temporary folder's drive is looked up among the box's own entries, so setDrive() is
    // handed a value the box lists.
    const QString holder = DriveListBox::driveHolding(
        [&] {
            QStringList all;
            for (int i = 0; i < box.count(); ++i)
                all.append(box.itemText(i));
            return all;
        }(),
        folder.path());
    box.setDrive(holder);
    box.setDrive(folder.path()); // the same drive
    // The first setDrive() may raise one signal if the box started on another drive. The second
    // names a folder on that same drive and must raise none, hence at most one.
    const int initial = spy.count();
    QVERIFY(initial <= 1);
    QCOMPARE(box.drive(), holder);
    if (box.count() < 2)
        QSKIP("only one file system mounted");
    // Take entry 1 when the holder is entry 0, otherwise entry 0, so the drive really changes and
    // exactly one more signal follows.
    const QString other = box.itemText(box.itemText(0) == holder ? 1 : 0);
    box.setDrive(other);
    QCOMPARE(box.drive(), other);
    QCOMPARE(box.currentText(), other);
    QCOMPARE(spy.count(), initial + 1);
}

void TestDriveListBox::userPickSignalsOnce()
{
    DriveListBox box;
    if (box.count() < 2)
        QSKIP("only one file system mounted");
    // Start on "/" before the spy exists, so only the key presses below are counted.
    box.setDrive(QStringLiteral("/"));
    box.show();
    box.setFocus();
    QSignalSpy spy(&box, &DriveListBox::changed);
    // Down moves from entry 0 to entry 1 and raises changed() once; Up returns to "/" and raises
    // it again.
    QTest::keyClick(&box, Qt::Key_Down);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(box.drive(), box.itemText(1));
    QTest::keyClick(&box, Qt::Key_Up);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(box.drive(), QStringLiteral("/"));
    QTest::keyClick(&box, Qt::Key_Up); // already the first: no change
    QCOMPARE(spy.count(), 2);
}

// A drive's current folder: the process's current folder on its own drive (also when its name
// is not valid UTF-8), the root on every other.
void TestDriveListBox::currentFolderOf_data()
{
    // The column holds raw bytes so that a name that is not valid UTF-8 reaches chdir()
    // unconverted.
    QTest::addColumn<QByteArray>("name"); // of the current folder; empty: as the tests start
    QTest::newRow("as started") << QByteArray();
    QTest::newRow("not valid UTF-8") << QByteArray("\xff\xfe-rec");
}

void TestDriveListBox::currentFolderOf()
{
    QFETCH(QByteArray, name);
    TempFolder folder;
    const QString previous = QDir::currentPath();
    // The guard puts the process's current folder back even when a QCOMPARE returns early, so the
    // following rows and tests start where they expect.
    const auto back = qScopeGuard([&] { QDir::setCurrent(previous); });
    if (!name.isEmpty())
        QCOMPARE(::chdir(folder.createRawFolder(name).constData()), 0);
    // QDir hands back a converted string; in the raw row its bytes can differ from the real name,
    // which is why that row compares against folder.rawPath(name).
    const QString current = QDir::cleanPath(QDir::currentPath()); // shows the name changed
    // In the raw row the drive is looked up from the temporary folder's path, which holds the
    // raw-named folder, rather than from the converted current path.
    const QString own = QStorageInfo(name.isEmpty() ? current : folder.path()).rootPath();
    // currentFolderOf() must give back the current folder's exact bytes on disk, not a re-encoded
    // form.
    QCOMPARE(fsutil::nativePath(DriveListBox::currentFolderOf(own)),
             name.isEmpty() ? QFile::encodeName(current) : folder.rawPath(name));
    DriveListBox box;
    // A box built after the chdir() starts on the drive of the new current folder.
    QCOMPARE(box.drive(), own);
    for (int i = 0; i < box.count(); ++i) {
        if (box.itemText(i) != own)
            QCOMPARE(DriveListBox::currentFolderOf(box.itemText(i)), box.itemText(i));
    }
}

QTEST_MAIN(TestDriveListBox)
#include "test_drivelistbox.moc"
