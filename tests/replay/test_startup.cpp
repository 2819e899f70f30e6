// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/twips.h"
#include "controls/drivelistbox.h"
#include "controls/filelistbox.h"
#include "controls/folderlistbox.h"
#include "core/files/fsutil.h"
#include "core/recorder/parafile.h"
#include "file_select/file_select3.h"
#include "replay/replay.h"
#include "support/choosercases.h"
#include "support/lettercases.h"
#include "support/modalhelper.h"
#include "support/recordingplayback.h"
#include "support/tempfolder.h"
#include "support/unprivileged.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QDate kToday(2026, 3, 15);
const QString kDesign = QStringLiteral("事件錄影查詢");
const QString kLoaded = QStringLiteral("事件錄影資料查詢：");
const QString kSuffix = QStringLiteral(" 不正確參數檔");
const QString kMessage = QStringLiteral("不正確參數檔");

// 35 fields, one a line, the 22nd naming `folder` by these bytes (quoted unless told otherwise),
// the 1st holding `first`.
QByteArray parameterFileBytes(const QByteArray& folder, bool quoted = true, int fields = 35,
                              const QByteArray& first = "1")
{
    QByteArray out;
    for (int i = 0; i < fields; ++i) {
        if (i == 0)
            out += first;
        else if (i == 21)
            out += (quoted ? "\"" + folder + "\"" : folder);
        else
            out += QByteArray::number(i + 1);
        out += "\r\n";
    }
    return out;
}

QByteArray parameterFile(const QString& folder, bool quoted = true, int fields = 35)
{
    return parameterFileBytes(folder.toUtf8(), quoted, fields);
}

// What the user does in the chooser.
enum class Chooser
{
    Pick,       // type the name, then "選擇"
    PickListed, // click the file list's entry of the name on disk `raw`, then "選擇"
    Cancel,
    CloseFrame
};

void inChooser(Chooser action, const QString& name = {}, const QByteArray& raw = {})
{
    modal::onNextModal([=](QWidget* w) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog)
            return;
        switch (action) {
        case Chooser::Pick:
        case Chooser::PickListed:
            if (action == Chooser::Pick) {
                dialog->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(name);
            } else {
                auto* list = dialog->findChild<FileListBox*>(QStringLiteral("File1"));
                for (int i = 0; i < list->listCount(); ++i) {
                    if (list->rawList(i) == raw)
                        list->setListIndex(i);
                }
            }
            dialog->findChild<QPushButton*>(QStringLiteral("Command1_1"))->click();
            if (dialog->isVisible())
                dialog->close(); // refused: the user gives up
            break;
        case Chooser::Cancel:
            dialog->findChild<QPushButton*>(QStringLiteral("Command1_2"))->click();
            break;
        case Chooser::CloseFrame:
            dialog->close();
            break;
        }
    });
}

struct Fixture
{
    Fixture()
    {
        records = folder.createFolder("rec");
        folder.createFiles({"rec/260315-093012AR.hgd", "rec/260314-093012AR.hgd",
                            "260315-100000AE.hgd", "260316-100000AE.hgd"});
        previousCurrent = QDir::currentPath();
        QDir::setCurrent(folder.path());
        ReplayServices services;
        services.playback = new RecordingPlayback;
        services.today = [] { return kToday; };
        window = std::make_unique<Replay>(state, services);
    }
    ~Fixture() { QDir::setCurrent(previousCurrent); }

    TempFolder folder;
    QString records;
    QString previousCurrent;
    ProgramState state;
    std::unique_ptr<Replay> window;
};

QStringList listed(const Replay& window)
{
    QStringList names;
    for (int i = 0; i < window.File1->listCount(); ++i)
        names << window.File1->list(i);
    return names;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Start-up whatever the chooser's outcome: today's day pattern, hour box "00", minimum stored.
    void startUp_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("inRecords");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("cancelled")
            << int(Chooser::Cancel) << QByteArray() << false << kDesign << QStringList{};
        QTest::newRow("closed by its frame")
            << int(Chooser::CloseFrame) << QByteArray() << false << kDesign << QStringList{};
        QTest::newRow("valid file") << int(Chooser::Pick) << parameterFile("@/rec") << true
                                    << kLoaded + "@/cfg.vxp" << QStringList{};
        QTest::newRow("34 fields")
            << int(Chooser::Pick) << parameterFile("@/rec", true, 34) << false
            << kLoaded + "@/cfg.vxp" + kSuffix << QStringList{kMessage};
    }
    void startUp()
    {
        QFETCH(int, action);
        QFETCH(QByteArray, content);
        QFETCH(bool, inRecords);
        QFETCH(QString, caption);
        QFETCH(QStringList, messages);
        Fixture f;
        content.replace("@", f.folder.path().toUtf8());
        caption.replace("@", f.folder.path());
        f.folder.createFile("cfg.vxp", content);
        modal::MessageBoxCollector boxes;
        inChooser(static_cast<Chooser>(action), "cfg.vxp");
        f.window->Form_Load();
        Replay& w = *f.window;
        QCOMPARE(w.windowTitle(), caption);
        QCOMPARE(boxes.texts(), messages);
        QCOMPARE(w.Dir1->path(), inRecords ? f.records : f.folder.path());
        QCOMPARE(w.File1->path(), w.Dir1->path());
        QCOMPARE(w.DTPicker1->date(), kToday);
        QCOMPARE(w.File1->pattern(), QStringLiteral("260315-*.hgd"));
        QCOMPARE(w.File1->listCount(), 1);
        QCOMPARE(w.Combo1->currentText(), QStringLiteral("00"));
        QCOMPARE(w.initWidth(), qint16(8160));
        QCOMPARE(w.initHeight(), qint16(6480));
        QCOMPARE(w.minimumSize(), QSize(536, 398));
        QCOMPARE(f.state.sel_info[selinfo::kTitle], QStringLiteral("伺服器參數檔載入"));
    }

    // The caption over repeated loads: the suffix never accumulates, success clears it, a chooser
    // closed by its frame changes nothing though entry 2 still holds the earlier path.
    void captionOverRepeatedLoads()
    {
        Fixture f;
        f.folder.createFile("good.vxp", parameterFile(f.records));
        f.folder.createFile("bad.vxp", "1,2,3\r\n");
        const QString good = kLoaded + f.folder.filePath("good.vxp");
        const QString bad = kLoaded + f.folder.filePath("bad.vxp") + kSuffix;
        Replay& w = *f.window;
        modal::MessageBoxCollector boxes;

        inChooser(Chooser::Pick, "bad.vxp");
        w.Command3_Click();
        QCOMPARE(w.windowTitle(), bad);
        inChooser(Chooser::Pick, "bad.vxp");
        w.Command3_Click();
        QCOMPARE(w.windowTitle(), bad);
        QCOMPARE(boxes.texts(), QStringList({kMessage, kMessage}));
        QCOMPARE(w.Dir1->path(), f.folder.path());

        inChooser(Chooser::Pick, "good.vxp");
        w.Command3_Click();
        QCOMPARE(w.windowTitle(), good);
        QCOMPARE(w.Dir1->path(), f.records);

        QVERIFY(QDir(f.records).mkdir("other"));
        w.Dir1->setPath(f.records + "/other");
        inChooser(Chooser::CloseFrame);
        w.Command3_Click();
        QCOMPARE(f.state.sel_info[selinfo::kFile], f.folder.filePath("good.vxp"));
        QCOMPARE(w.windowTitle(), good);
        QCOMPARE(w.Dir1->path(), f.records + "/other");

        inChooser(Chooser::Cancel);
        w.Command3_Click();
        QCOMPARE(f.state.sel_info[selinfo::kCode], selinfo::kCancelled);
        QCOMPARE(w.windowTitle(), good);
        QCOMPARE(boxes.texts().size(), 2);
    }

    // Files that read fine but whose recording folder cannot be opened: no message, no suffix,
    // the lists stay where they were. A folder that exists without read or search permission
    // counts as one that cannot be opened (checked with an ordinary user's rights, also as root).
    void folderThatCannotBeOpened_data()
    {
        QTest::addColumn<QByteArray>("entry21");
        QTest::addColumn<int>("mode"); // of the folder "locked"
        QTest::newRow("empty") << QByteArray() << 0755;
        QTest::newRow("missing folder") << QByteArray("@/missing") << 0755;
        QTest::newRow("a file") << QByteArray("@/bad.txt") << 0755;
        QTest::newRow("a Windows path") << QByteArray("D:\\Record") << 0755;
        QTest::newRow("a number") << QByteArray("2024") << 0755;
        QTest::newRow("no permission at all") << QByteArray("@/locked") << 0000;
        QTest::newRow("no read permission") << QByteArray("@/locked") << 0111;
        QTest::newRow("no search permission") << QByteArray("@/locked") << 0444;
        // Read only up to the NUL it would name "rec", which exists.
        QTest::newRow("a NUL inside") << QByteArray("@/rec\0junk", 10) << 0755;
        // Cleaned, the path would name "rec": ".." after the NUL is no step up.
        QTest::newRow("a NUL, then /.. to a folder") << QByteArray("@/gone\0/../rec", 14) << 0755;
        // Read as Big5 (or as text at all) it shows as the name of the lookalike folder.
        QTest::newRow("not valid UTF-8, only a lookalike exists")
            << QByteArray("@/\xFF\xFE-rec") << 0755;
    }
    void folderThatCannotBeOpened()
    {
        QFETCH(QByteArray, entry21);
        QFETCH(int, mode);
        Fixture f;
        entry21.replace("@", f.folder.path().toUtf8());
        f.folder.createFile("bad.txt", "x");
        f.folder.createFile("locked/260315-093012AR.hgd");
        f.folder.createFile("\uFFFD\uFFFD-rec/260315-093012AR.hgd");
        f.folder.createFile("cfg.vxp", parameterFileBytes(entry21));
        f.folder.openToOthers();
        QCOMPARE(::chmod(QFile::encodeName(f.folder.filePath("locked")).constData(),
                         static_cast<mode_t>(mode)),
                 0);
        const QStringList listedBefore = listed(*f.window);
        modal::MessageBoxCollector boxes;
        inChooser(Chooser::Pick, "cfg.vxp");
        {
            const Unprivileged unprivileged;
            f.window->Command3_Click();
        }
        QCOMPARE(f.window->windowTitle(), kLoaded + f.folder.filePath("cfg.vxp"));
        QVERIFY(boxes.texts().isEmpty());
        QCOMPARE(f.window->Dir1->path(), f.folder.path());
        QCOMPARE(f.window->File1->path(), f.folder.path());
        QCOMPARE(listed(*f.window), listedBefore);
        QCOMPARE(f.state.para_data[0].toString(), QStringLiteral("1"));
    }

    // The chooser takes a name in any letter case (its existence test); loading reads the file
    // that the name stands for, and the caption shows the path as chosen. Every file names a
    // recording folder of its own, so the folder opened tells which file was read.
    void parameterFileInAnotherCase_data() { lettercases::addRows(); }
    void parameterFileInAnotherCase()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(QString, matched);
        Fixture f;
        for (const QString& name : files) {
            f.folder.createFolder("for-" + name);
            f.folder.createFile(name, parameterFile(f.folder.filePath("for-" + name)));
        }
        modal::MessageBoxCollector boxes;
        inChooser(Chooser::Pick, typed);
        f.window->Command3_Click();
        if (!accepted) {
            // Refused by the chooser itself: nothing is loaded.
            QCOMPARE(f.state.sel_info[selinfo::kCode], selinfo::kOpenMode);
            QCOMPARE(f.window->windowTitle(), kDesign);
            QCOMPARE(boxes.texts(),
                     QStringList{typed.isEmpty() ? choosercases::kNoName : choosercases::kMissing});
            return;
        }
        QCOMPARE(f.state.sel_info[selinfo::kFile], f.folder.filePath(typed));
        if (matched.isEmpty()) {
            // Taken by the chooser, but the name stands for no file: nothing can be read.
            QCOMPARE(boxes.texts(), QStringList{kMessage});
            QCOMPARE(f.window->windowTitle(), kLoaded + f.folder.filePath(typed) + kSuffix);
            QCOMPARE(f.window->Dir1->path(), f.folder.path());
            return;
        }
        QVERIFY(boxes.texts().isEmpty());
        QCOMPARE(f.window->windowTitle(), kLoaded + f.folder.filePath(typed));
        QCOMPARE(f.window->Dir1->path(), f.folder.filePath("for-" + matched));
    }

    // A parameter file that the user may not read: message, caption with the suffix, lists
    // unchanged (with an ordinary user's rights, also as root).
    void unreadableParameterFile()
    {
        Fixture f;
        f.folder.createFile("cfg.vxp", parameterFile(f.records));
        f.folder.openToOthers();
        QVERIFY(QFile::setPermissions(f.folder.filePath("cfg.vxp"), QFileDevice::WriteOwner));
        modal::MessageBoxCollector boxes;
        inChooser(Chooser::Pick, "cfg.vxp");
        {
            const Unprivileged unprivileged;
            f.window->Command3_Click();
        }
        QCOMPARE(boxes.texts(), QStringList{kMessage});
        QCOMPARE(f.window->windowTitle(), kLoaded + f.folder.filePath("cfg.vxp") + kSuffix);
        QCOMPARE(f.window->Dir1->path(), f.folder.path());
        QVERIFY(!f.state.para_data[21].isValid());
    }

    // The recording folder is set as text, quoted or not, in UTF-8 or Big5, with the drive list
    // left alone. The file's encoding is decided for the whole file; when that reading of the
    // folder names no folder, the folder named by the field's own bytes opens (a UTF-8 name in a
    // file that another field makes Big5, a name that is not valid UTF-8), and entry 21 holds it.
    void recordingFolderNames_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("subfolder"); // as it is named on disk
        QTest::addColumn<QByteArray>("alsoThere"); // another folder, not to be opened
        QTest::newRow("unquoted") << parameterFile("@/rec", false) << QByteArray("rec")
                                  << QByteArray();
        QTest::newRow("quoted comma")
            << parameterFile("@/rec,old") << QByteArray("rec,old") << QByteArray();
        QTest::newRow("UTF-8 Chinese")
            << parameterFile("@/錄影") << QByteArray("錄影") << QByteArray();
        // "@/錄影" in Big5: 錄 = BF FD, 影 = BC76
        QTest::newRow("Big5 Chinese")
            << QByteArray(
                   "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n13\r\n"
                   "14\r\n15\r\n16\r\n17\r\n18\r\n19\r\n20\r\n21\r\n\"@/\xBF\xFD\xBC\x76\"\r\n"
                   "23\r\n24\r\n25\r\n26\r\n27\r\n28\r\n29\r\n30\r\n31\r\n32\r\n33\r\n34\r\n"
                   "35\r\n")
            << QByteArray("錄影") << QByteArray();
        // A stray Latin-1 byte in the first field makes the whole file Big5.
        QTest::newRow("UTF-8 folder, Latin-1 byte in field 1")
            << parameterFileBytes("@/錄影", true, 35, "caf\xE9") << QByteArray("錄影")
            << QByteArray();
        // C4 A1 reads as 纂 in Big5 and as ġ in UTF-8.
        QTest::newRow("both readings name folders: the file's encoding wins")
            << parameterFileBytes("@/\xC4\xA1", true, 35, "caf\xE9") << QByteArray("纂")
            << QByteArray("ġ");
        QTest::newRow("only the UTF-8 reading names a folder")
            << parameterFileBytes("@/\xC4\xA1", true, 35, "caf\xE9") << QByteArray("ġ")
            << QByteArray();
        QTest::newRow("folder name not valid UTF-8")
            << parameterFileBytes("@/\xFF\xFE-rec") << QByteArray("\xFF\xFE-rec")
            << QByteArray("\xEF\xBF\xBD\xEF\xBF\xBD-rec"); // what the name shows as
    }
    void recordingFolderNames()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, subfolder);
        QFETCH(QByteArray, alsoThere);
        Fixture f;
        f.folder.createRawFolder(subfolder);
        f.folder.createRawFile(subfolder + "/260315-093012AR.hgd");
        if (!alsoThere.isEmpty())
            f.folder.createRawFolder(alsoThere);
        content.replace("@", f.folder.path().toUtf8());
        f.folder.createFile("cfg.vxp", content);
        const QString drive = f.window->Drive1->drive();
        inChooser(Chooser::Pick, "cfg.vxp");
        f.window->Command3_Click();
        const QByteArray opened = f.folder.rawPath(subfolder);
        QCOMPARE(f.window->Drive1->drive(), drive);
        QCOMPARE(fsutil::nativePath(f.window->Dir1->path()), opened);
        QCOMPARE(fsutil::nativePath(f.window->File1->path()), opened);
        QCOMPARE(fsutil::nativePath(parafile::fieldText(f.state.para_data[21])), opened);
        QCOMPARE(f.window->File1->list(f.window->File1->listCount() - 1),
                 QStringLiteral("260315-093012AR.hgd"));
        QCOMPARE(f.window->windowTitle(), kLoaded + f.folder.filePath("cfg.vxp"));
    }

    // A parameter file whose name is not valid UTF-8 is listed by the chooser with replacement
    // characters; picked from the list it loads by its exact bytes, and the caption shows the
    // name as listed. Typed as it shows, the name names a file of that very text, if any.
    void parameterFileNotValidUtf8_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("lookalike"); // a file named by the text that the name shows as
        QTest::addColumn<QString>("loaded"); // the folder it names; "" when nothing loads
        QTest::newRow("picked from the list") << int(Chooser::PickListed) << false << "rec";
        QTest::newRow("picked from the list, beside a lookalike")
            << int(Chooser::PickListed) << true << "rec";
        QTest::newRow("typed as it shows") << int(Chooser::Pick) << false << "";
        QTest::newRow("typed as it shows, a lookalike exists")
            << int(Chooser::Pick) << true << "lookalike";
    }
    void parameterFileNotValidUtf8()
    {
        QFETCH(int, action);
        QFETCH(bool, lookalike);
        QFETCH(QString, loaded);
        Fixture f;
        const QByteArray raw("\xFF\xFE_p19.vxp");
        const QString shown = QStringLiteral("\uFFFD\uFFFD_p19.vxp");
        f.folder.createRawFile(raw, parameterFile(f.records));
        if (lookalike)
            f.folder.createFile(shown, parameterFile(f.folder.createFolder("lookalike")));
        modal::MessageBoxCollector boxes;
        inChooser(static_cast<Chooser>(action), shown, raw);
        f.window->Command3_Click();
        if (loaded.isEmpty()) {
            QCOMPARE(boxes.texts(), QStringList{"選擇或輸入參數檔案名稱不存在"});
            QCOMPARE(f.window->windowTitle(), kDesign);
            QCOMPARE(f.window->Dir1->path(), f.folder.path());
            return;
        }
        QVERIFY(boxes.texts().isEmpty());
        QCOMPARE(f.state.sel_info[selinfo::kCode], selinfo::kSelected);
        QCOMPARE(fsutil::nativePath(f.state.sel_info[selinfo::kFile]),
                 action == int(Chooser::PickListed) ? f.folder.rawPath(raw)
                                                    : f.folder.filePath(shown).toUtf8());
        QCOMPARE(f.window->windowTitle(), kLoaded + f.folder.filePath(shown));
        QCOMPARE(f.window->Dir1->path(), f.folder.filePath(loaded));
    }

    // A program started inside a folder whose name is not valid UTF-8 shows that folder, lists
    // its recordings, and its chooser opens there and picks a parameter file in it.
    void startsInsideFolderNotValidUtf8()
    {
        TempFolder folder;
        const QByteArray start = folder.createRawFolder("\xFF\xFE-start");
        folder.createRawFile("\xFF\xFE-start/260315-093012AR.hgd");
        folder.createRawFile("\xFF\xFE-start/cfg.vxp", parameterFile(""));
        const QString previous = QDir::currentPath();
        QCOMPARE(::chdir(start.constData()), 0);
        const auto back = qScopeGuard([&] { QDir::setCurrent(previous); });
        ProgramState state;
        ReplayServices services;
        services.playback = new RecordingPlayback;
        services.today = [] { return kToday; };
        Replay w(state, services);
        QCOMPARE(fsutil::nativePath(w.Dir1->path()), start);
        QStringList drives;
        for (int i = 0; i < w.Drive1->count(); ++i)
            drives.append(w.Drive1->itemText(i));
        QCOMPARE(w.Drive1->drive(), DriveListBox::driveHolding(drives, folder.path()));
        QString chooserFolder;
        modal::onNextModal([&](QWidget* dialog) {
            chooserFolder = dialog->findChild<FolderListBox*>(QStringLiteral("Dir1"))->path();
            dialog->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText("cfg.vxp");
            dialog->findChild<QPushButton*>(QStringLiteral("Command1_1"))->click();
        });
        modal::MessageBoxCollector boxes;
        w.Form_Load();
        QCOMPARE(fsutil::nativePath(chooserFolder), start);
        QVERIFY(boxes.texts().isEmpty());
        QCOMPARE(w.windowTitle(),
                 kLoaded + folder.path() + QStringLiteral("/\uFFFD\uFFFD-start/cfg.vxp"));
        QCOMPARE(fsutil::nativePath(w.File1->path()), start);
        QCOMPARE(listed(w), QStringList{"260315-093012AR.hgd"});
    }

    // The caption shows the path exactly, also characters Qt would otherwise take as its own.
    void captionKeepsThePath()
    {
        Fixture f;
        const QString odd = f.folder.createFolder("a[*]b");
        QDir::setCurrent(odd);
        QFile file(odd + "/cfg.vxp");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(parameterFile(f.records));
        file.close();
        inChooser(Chooser::Pick, "cfg.vxp");
        f.window->Command3_Click();
        QCOMPARE(f.window->caption(), kLoaded + odd + "/cfg.vxp");
        QCOMPARE(f.window->windowTitle(), kLoaded + f.folder.path() + "/a[*][*]b/cfg.vxp");
    }

    // The message is shown while the caption holds the path without the suffix.
    void suffixComesAfterTheMessage()
    {
        Fixture f;
        f.folder.createFile("bad.vxp", "");
        QString captionDuringMessage;
        inChooser(Chooser::Pick, "bad.vxp");
        QTimer::singleShot(0, [&] {
            modal::onNextModal([&](QWidget* w) {
                if (auto* box = qobject_cast<QMessageBox*>(w)) {
                    captionDuringMessage = f.window->windowTitle();
                    box->accept();
                }
            });
        });
        f.window->Command3_Click();
        QCOMPARE(captionDuringMessage, kLoaded + f.folder.filePath("bad.vxp"));
    }

    // Start-up with a parameter file named on the command line: the chooser never opens, the file
    // goes through the reading and failure path of a chosen one, and start-up goes on as after a
    // chosen file.
    void startUpWithFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("valid") << "cfg.vxp" << true;
        QTest::newRow("34 fields") << "short.vxp" << false;
        QTest::newRow("missing") << "missing.vxp" << false;
        QTest::newRow("a folder") << "rec" << false;
        QTest::newRow("a FIFO") << "fifo.vxp" << false;
    }
    void startUpWithFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        Fixture f;
        f.folder.createFile("cfg.vxp", parameterFile(f.records));
        f.folder.createFile("short.vxp", parameterFile(f.records, true, 34));
        f.folder.createFifo("fifo.vxp");
        const QString path = f.folder.filePath(name);
        modal::MessageBoxCollector boxes;
        bool chooserOpened = false;
        modal::onNextModal([&](QWidget* w) {
            if (auto* chooser = qobject_cast<file_select3*>(w)) {
                chooserOpened = true;
                chooser->reject();
            }
        });
        f.window->Form_Load(path);
        Replay& w = *f.window;
        QVERIFY(!chooserOpened);
        QVERIFY(f.state.sel_info[selinfo::kTitle].isEmpty());
        QCOMPARE(w.windowTitle(), kLoaded + path + (valid ? QString() : kSuffix));
        QCOMPARE(boxes.texts(), valid ? QStringList{} : QStringList{kMessage});
        QCOMPARE(w.Dir1->path(), valid ? f.records : f.folder.path());
        QCOMPARE(w.File1->path(), w.Dir1->path());
        QCOMPARE(w.DTPicker1->date(), kToday);
        QCOMPARE(w.File1->pattern(), QStringLiteral("260315-*.hgd"));
        QCOMPARE(w.File1->listCount(), 1);
        QCOMPARE(w.initWidth(), qint16(8160));
        QCOMPARE(w.initHeight(), qint16(6480));
    }

    // A rejected parameter file is logged with the rule that rejected it (replay.para, a warning,
    // on by default); the message stays "不正確參數檔" alone.
    void rejectedParameterFileIsLogged_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("why");
        QTest::newRow("34 fields") << "short.vxp"
                                   << "the file ends after 34 of its 35 fields";
        const QString noFile =
            "no ordinary file has that name (it is missing, hidden, or a folder, "
            "FIFO, socket or device)";
        QTest::newRow("missing") << "missing.vxp" << noFile;
        QTest::newRow("a folder") << "rec" << noFile;
        QTest::newRow("hidden") << ".cfg.vxp" << noFile;
    }
    void rejectedParameterFileIsLogged()
    {
        QFETCH(QString, name);
        QFETCH(QString, why);
        Fixture f;
        f.folder.createFile("short.vxp", parameterFile(f.records, true, 34));
        f.folder.createFile(".cfg.vxp", parameterFile(f.records));
        const QString path = f.folder.filePath(name);
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(QStringLiteral("parameter file %1 rejected: %2").arg(path, why)));
        modal::MessageBoxCollector boxes;
        f.window->Form_Load(path);
        QCOMPARE(boxes.texts(), QStringList{kMessage});
    }

    // After starting with a rejected file, "參數檔載入" loads a chosen one as always.
    void loadButtonAfterStartUpWithFile()
    {
        Fixture f;
        f.folder.createFile("cfg.vxp", parameterFile(f.records));
        f.folder.createFile("short.vxp", "1,2,3\r\n");
        modal::MessageBoxCollector boxes;
        f.window->Form_Load(f.folder.filePath("short.vxp"));
        inChooser(Chooser::Pick, "cfg.vxp");
        f.window->Command3_Click();
        QCOMPARE(f.state.sel_info[selinfo::kFile], f.folder.filePath("cfg.vxp"));
        QCOMPARE(f.window->windowTitle(), kLoaded + f.folder.filePath("cfg.vxp"));
        QCOMPARE(f.window->Dir1->path(), f.records);
        QCOMPARE(boxes.texts(), QStringList{kMessage});
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
