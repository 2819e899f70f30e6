// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/twips.h"
#include "controls/drivelistbox.h"
#include "controls/filelistbox.h"
#include "controls/folderlistbox.h"
#include "core/files/fsutil.h"
#include "replay/replay.h"
#include "support/fileholder.h"
#include "support/lettercases.h"
#include "support/modalhelper.h"
#include "support/recordingplayback.h"
#include "support/tempfolder.h"
#include "support/unprivileged.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QDate kToday(2026, 3, 15);

// How the window's deletions reach the file system.
enum class Removal
{
    Watched, // through the program's removal, noting each path (and slowed down when asked)
    Window,  // the window's own removal, untouched
};

// Which folder dialog the window's exports use.
enum class Picker
{
    Answered, // one that answers exportFolder at once, noting its caption
    Window,   // the window's own
};

// A window on a temporary recording folder, with a playback double and a fixed "today".
struct Fixture
{
    explicit Fixture(const QStringList& files = {}, Removal removal = Removal::Watched,
                     Picker picker = Picker::Answered)
    {
        folder.createFiles(files);
        previousCurrent = QDir::currentPath();
        QDir::setCurrent(folder.path());
        ReplayServices services;
        services.playback = playback = new RecordingPlayback;
        services.today = [] { return kToday; };
        services.exportProgressed = [this](const exporter::Progress& p) {
            if (!holdExport || p.fileDone == 0)
                return;
            // On the export's thread: wait in the middle of a copy until let go (or 20 s).
            exportHeld = true;
            for (int i = 0; i < 2000 && holdExport; ++i)
                QThread::msleep(10);
        };
        if (picker == Picker::Answered) {
            services.pickFolder = [this](QWidget*, const QString& caption) {
                pickerCaptions << caption;
                return exportFolder;
            };
        }
        if (removal == Removal::Watched) {
            services.removeFile = [this](const QByteArray& path) {
                removed.append(QString::fromUtf8(path));
                removedRaw.append(path);
                highlighted.append(window->File1->listIndex());
                if (removeDelayMs > 0)
                    QThread::msleep(removeDelayMs); // a slow disk or network share
                return fsutil::removeRecording(path).removal == fsutil::Removal::Removed;
            };
        }
        window = std::make_unique<Replay>(state, services);
    }
    ~Fixture()
    {
        holdExport = false; // a case that failed lets its export go before the window closes
        QDir::setCurrent(previousCurrent);
    }

    QStringList listed() const
    {
        QStringList names;
        for (int i = 0; i < window->File1->listCount(); ++i)
            names << window->File1->list(i);
        return names;
    }
    void pickDate(const QDate& date)
    {
        // A user's change always changes the date: picking the date shown is no change.
        if (window->DTPicker1->date() == date)
            window->DTPicker1->setDate(date.addDays(1));
        window->DTPicker1->setDate(date);
    }
    void pickHour(int hour)
    {
        // As a user does: open the list and pick the item with the keyboard.
        QComboBox* combo = window->Combo1;
        combo->setCurrentIndex(hour);
        Q_EMIT combo->activated(hour);
    }

    TempFolder folder;
    QString previousCurrent;
    ProgramState state;
    RecordingPlayback* playback = nullptr;
    QStringList removed;
    QList<QByteArray> removedRaw;
    QList<int> highlighted; // the list's selected entry at each removal
    unsigned long removeDelayMs = 0;
    QString exportFolder;                 // what the folder dialog answers ("" for Cancel)
    std::atomic<bool> holdExport = false; // an export waits in its middle while this holds
    std::atomic<bool> exportHeld = false; // it has come there
    QStringList pickerCaptions;           // the title of each folder dialog asked for
    std::unique_ptr<Replay> window;
};

const QStringList kDayFiles = {
    "260315-093012AR.hgd",
    "260315-094500AD.hgd",
    "260315-170000AM.hgd",
    "260315-09ABCDEFR.hgd", // seven characters between hour and extension
    "260314-093000AE.hgd",
    "260401-090000AC.hgd",
    "x.hgd",
    "notes.txt"};

// Makes `name` in the fixture's folder a recording that cannot be deleted, in the way `kind`
// says. For a case run unprivileged the folder and the recordings become the user's own (a
// shared folder, "sticky" as /tmp, for "sticky", where `name` stays someone else's). A process
// holding the file is returned; it lets go when it is destroyed.
std::unique_ptr<FileHolder> makeUndeletable(Fixture& f, const QString& name, const QString& kind,
                                            bool unprivileged)
{
    if (unprivileged) {
        const mode_t mode = kind == QLatin1String("sticky") ? 01777 : 0777;
        ::chmod(QFile::encodeName(f.folder.path()).constData(), mode);
        const QDir dir(f.folder.path());
        for (const QString& file : dir.entryList(QDir::Files)) {
            if (kind != QLatin1String("sticky") || file != name)
                Unprivileged::giveToUser(QFile::encodeName(dir.filePath(file)).constData());
        }
    }
    const QByteArray path = QFile::encodeName(f.folder.filePath(name));
    if (kind == QLatin1String("read-only"))
        ::chmod(path.constData(), 0444);
    if (kind != QLatin1String("writer") && kind != QLatin1String("reader"))
        return nullptr;
    auto holder = std::make_unique<FileHolder>(
        path, kind == QLatin1String("writer") ? FileHolder::Writing : FileHolder::Reading);
    if (!holder->holds())
        qFatal("the other process could not open the recording");
    return holder;
}

} // namespace

class TestReplayWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void controlsAtTheirDesignPlaces_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("twips");
        const auto row = [](const char* name, const QString& caption, QRect r) {
            QTest::newRow(name) << QString::fromLatin1(name) << caption << r;
        };
        row("txtRecFile", "", QRect(2895, 930, 4890, 315));
        row("Label1_0", "影像日期", QRect(2880, 90, 1005, 195));
        row("Label1_1", "影像時間", QRect(2880, 360, 1005, 195));
        row("Label1_2", "事件類別", QRect(2880, 630, 1005, 195));
        row("Drive1", "", QRect(1215, 480, 1455, 300));
        row("Dir1", "", QRect(135, 1110, 2535, 1140));
        row("File1", "", QRect(135, 3360, 2535, 1890));
        row("Label1_3", "影像位置選擇", QRect(135, 165, 1005, 195));
        row("Label1_4", "錄影磁碟", QRect(135, 525, 1005, 195));
        row("Label1_5", "資料夾位置", QRect(135, 840, 1005, 195));
        row("Label1_6", "影像清單", QRect(135, 3090, 1005, 195));
        row("Command1_0", "刪除本檔", QRect(135, 5475, 1185, 285));
        row("Label9_2", "", QRect(3960, 630, 2175, 240));
        row("Label9_1", "", QRect(3960, 360, 2175, 240));
        row("Label9_0", "", QRect(3960, 90, 2175, 240));
        row("Command3", "參數檔載入", QRect(1260, 120, 1395, 285));
        row("DTPicker1", "", QRect(1350, 2325, 1320, 285));
        row("Label1_8", "日期選擇", QRect(135, 2370, 1005, 195));
        row("Label1_9", "時刻選擇", QRect(135, 2730, 1005, 195));
        row("Combo1", "", QRect(1350, 2685, 690, 300));
        row("Command2", "顯示全部檔案", QRect(1350, 3045, 1320, 285));
        row("Check1", "連續播放", QRect(6270, 90, 1185, 240));
        row("Command1_1", "全部刪除", QRect(1530, 5475, 1140, 285));
        row("Option1_2", "x2", QRect(6510, 585, 300, 285));
        row("Option1_1", "x1", QRect(6225, 585, 300, 285));
        row("Option1_4", "x4", QRect(6810, 585, 300, 285));
        row("Option1_8", "x8", QRect(7110, 585, 300, 285));
        row("Label1_7", "播放速度", QRect(6240, 375, 1470, 195));
        row("Option1_16", "16", QRect(7410, 585, 300, 285));
    }
    void controlsAtTheirDesignPlaces()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QRect, twips);
        Fixture f;
        auto* w = f.window->findChild<QWidget*>(name);
        QVERIFY2(w, qPrintable(name));
        QCOMPARE(w->geometry(), twips::rect(twips.x(), twips.y(), twips.width(), twips.height()));
        if (auto* label = qobject_cast<QLabel*>(w))
            QCOMPARE(label->text(), caption);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            QCOMPARE(button->text(), caption);
    }

    void initialState()
    {
        Fixture f;
        Replay& w = *f.window;
        QCOMPARE(w.windowTitle(), QStringLiteral("事件錄影查詢"));
        QCOMPARE(w.size(), QSize(536, 398)); // 8040 x 5970 twips
        QCOMPARE(w.outerSizeTwips(), QSizeF(8160, 6480));
        QCOMPARE(w.MediaPlayBack1->geometry(), twips::rect(2865, 1440, 4935, 4320));
        QVERIFY(!w.Command1[0]->isEnabled());
        QVERIFY(!w.Command1[1]->isEnabled());
        QVERIFY(!w.Check1->isChecked());
        QCOMPARE(w.Option1Group->checkedId(), -1);
        QCOMPARE(w.Combo1->currentText(), QStringLiteral("00"));
        QCOMPARE(w.Combo1->count(), 24);
        QCOMPARE(w.Combo1->itemText(23), QStringLiteral("23"));
        QVERIFY(w.Combo1->isEditable());
        QCOMPARE(w.File1->pattern(), QStringLiteral("*.hgd"));
        QCOMPARE(w.Dir1->path(), f.folder.path());
        QCOMPARE(w.File1->path(), f.folder.path());
        for (QLabel* value : w.Label9)
            QVERIFY(value->text().isEmpty());
        QVERIFY(w.txtRecFile->text().isEmpty());
        QCOMPARE(w.txtRecFile->font().pointSizeF(), 8.25);
        QCOMPARE(w.initWidth(), qint16(0));
        QCOMPARE(w.initHeight(), qint16(0));
        // The speed buttons are one exclusive group whose ids are the speed factors, in one row.
        QCOMPARE(w.Option1Group->buttons().size(), 5);
        QVERIFY(w.Option1Group->exclusive());
        int lastX = -1;
        for (int id : {1, 2, 4, 8, 16}) {
            QAbstractButton* b = w.Option1Group->button(id);
            QVERIFY(b);
            QVERIFY(b->x() > lastX);
            lastX = b->x();
        }
        QCOMPARE(w.Label1[0]->palette().color(QPalette::Window), QColor(192, 192, 192));
        QCOMPARE(w.Label1[0]->palette().color(QPalette::WindowText), QColor(0, 0, 128));
        QCOMPARE(w.Label9[0]->frameShape(), QFrame::Box);
        QVERIFY(f.playback->calls.isEmpty());
    }

    void tabOrder()
    {
        Fixture f;
        const QStringList expected = {
            "txtRecFile", "Drive1",    "Dir1",      "File1",     "Command1_0", "Command3",
            "DTPicker1",  "Combo1",    "Command2",  "Check1",    "Command1_1", "MediaPlayBack1",
            "Option1_2",  "Option1_1", "Option1_4", "Option1_8", "Option1_16"};
        QWidget* w = f.window->txtRecFile;
        for (qsizetype i = 1; i < expected.size(); ++i) {
            do {
                w = w->nextInFocusChain();
            } while (w->focusPolicy() == Qt::NoFocus || w->objectName().isEmpty() ||
                     !expected.contains(w->objectName()));
            QCOMPARE(w->objectName(), expected[i]);
        }
    }

    // The playback area follows the window's size by the resize rule; nothing else moves.
    void playbackAreaFollowsTheWindow()
    {
        Fixture f;
        Replay& w = *f.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect fileList = w.File1->geometry();
        w.resize(800, 600);                                      // outer 12120 x 9510 twips
        QTRY_COMPARE(w.MediaPlayBack1->size(), QSize(594, 491)); // 8905 x 7370 twips
        QCOMPARE(w.MediaPlayBack1->pos(), twips::rect(2865, 1440, 0, 0).topLeft());
        QCOMPARE(w.File1->geometry(), fileList);
        w.resize(536, 398);
        QTRY_COMPARE(w.MediaPlayBack1->size(), twips::rect(0, 0, 4945, 4340).size());
    }

    // Minimizing changes nothing; maximizing stretches the area to the maximized size.
    void minimizeAndMaximize()
    {
        Fixture f;
        Replay& w = *f.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QSize area = w.MediaPlayBack1->size();
        w.setWindowState(Qt::WindowMinimized);
        QCoreApplication::processEvents();
        QCOMPARE(w.MediaPlayBack1->size(), area);
        w.setWindowState(Qt::WindowMaximized);
        QTRY_VERIFY(w.size() != QSize(536, 398));
        const QSizeF outer = w.outerSizeTwips();
        QTRY_COMPARE(w.MediaPlayBack1->size(), QSize(twips::toPx(outer.width() - 2865 - 350),
                                                     twips::toPx(outer.height() - 1440 - 700)));
    }

    void accessibleNames()
    {
        Fixture f;
        QCOMPARE(f.window->File1->accessibleName(), QStringLiteral("影像清單"));
        QCOMPARE(f.window->Dir1->accessibleName(), QStringLiteral("資料夾位置"));
        QCOMPARE(f.window->Drive1->accessibleName(), QStringLiteral("錄影磁碟"));
        QCOMPARE(f.window->DTPicker1->accessibleName(), QStringLiteral("日期選擇"));
        QCOMPARE(f.window->Combo1->accessibleName(), QStringLiteral("時刻選擇"));
        QCOMPARE(f.window->Label9[0]->accessibleDescription(), QStringLiteral("影像日期"));
    }

    // The pattern moves between the four kinds as dates, hours and "show all" are picked.
    void patternTransitions_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("listed");
        const QString all = "*.hgd";
        const QString day = "260315-*.hgd";
        const QString dayHour = "260315-09??????.hgd";
        const QString anyDayHour = "*-09??????.hgd";
        const QStringList april = {"260401-090000AC.hgd"};
        const QStringList at17 = {"260315-170000AM.hgd"};
        QTest::newRow("all, date") << all << "date 260401"
                                   << "260401-*.hgd" << april;
        QTest::newRow("all, hour") << all << "hour 09" << anyDayHour
                                   << QStringList{"260314-093000AE.hgd", "260315-093012AR.hgd",
                                                  "260315-094500AD.hgd", "260401-090000AC.hgd"};
        QTest::newRow("all, show all") << all << "all" << all
                                       << QStringList{"260314-093000AE.hgd",
                                                      "260315-093012AR.hgd",
                                                      "260315-094500AD.hgd",
                                                      "260315-09ABCDEFR.hgd",
                                                      "260315-170000AM.hgd",
                                                      "260401-090000AC.hgd",
                                                      "x.hgd"};
        QTest::newRow("day, date") << day << "date 260401"
                                   << "260401-*.hgd" << april;
        QTest::newRow("day, hour") << day << "hour 09" << dayHour
                                   << QStringList{"260315-093012AR.hgd", "260315-094500AD.hgd"};
        QTest::newRow("day, show all") << day << "all" << all << QStringList{};
        QTest::newRow("day and hour, date") << dayHour << "date 260401"
                                            << "260401-*.hgd" << april;
        QTest::newRow("day and hour, hour") << dayHour << "hour 17"
                                            << "260315-17??????.hgd" << at17;
        QTest::newRow("day and hour, show all") << dayHour << "all" << all << QStringList{};
        QTest::newRow("hour of any day, date") << anyDayHour << "date 260401"
                                               << "260401-*.hgd" << april;
        QTest::newRow("hour of any day, hour") << anyDayHour << "hour 17"
                                               << "*-17??????.hgd" << at17;
        QTest::newRow("hour of any day, show all") << anyDayHour << "all" << all << QStringList{};
        QTest::newRow("a date in 2099") << day << "date 990315"
                                        << "990315-*.hgd" << QStringList{};
    }
    void patternTransitions()
    {
        QFETCH(QString, start);
        QFETCH(QString, action);
        QFETCH(QString, expected);
        QFETCH(QStringList, listed);
        Fixture f(kDayFiles);
        Replay& w = *f.window;
        w.File1->setPattern(start);
        const QString hourBefore = w.Combo1->currentText();
        const QDate dateBefore = w.DTPicker1->date();
        if (action.startsWith("date ")) {
            const QString d = action.mid(5);
            f.pickDate(QDate(2000 + d.left(2).toInt(), d.mid(2, 2).toInt(), d.mid(4, 2).toInt()));
            QCOMPARE(w.Combo1->currentText(), hourBefore);
        } else if (action.startsWith("hour ")) {
            f.pickHour(action.mid(5).toInt());
            QCOMPARE(w.DTPicker1->date(), dateBefore);
        } else {
            QTest::mouseClick(w.Command2, Qt::LeftButton);
        }
        QCOMPARE(w.File1->pattern(), expected);
        if (!(action == "all" && listed.isEmpty()))
            QCOMPARE(f.listed(), listed);
        QCOMPARE(w.File1->listIndex(), -1);
    }

    void showAllReadsTheFolderAgain()
    {
        Fixture f({"260315-093012AR.hgd"});
        QCOMPARE(f.window->File1->listCount(), 1);
        f.folder.createFile("260315-100000AR.hgd");
        QTest::mouseClick(f.window->Command2, Qt::LeftButton);
        QCOMPARE(f.window->File1->listCount(), 2);
    }

    void openingAnotherFolderKeepsThePattern()
    {
        Fixture f(kDayFiles);
        f.folder.createFiles({"sub/260315-120000AR.hgd", "sub/260316-120000AR.hgd"});
        Replay& w = *f.window;
        f.pickDate(kToday.addDays(1));
        f.pickDate(kToday);
        QCOMPARE(w.File1->pattern(), QStringLiteral("260315-*.hgd"));
        QSignalSpy clicked(w.File1, &FileListBox::clicked);
        QVERIFY(w.Dir1->setPath(f.folder.filePath("sub")));
        QCOMPARE(w.File1->path(), f.folder.filePath("sub"));
        QCOMPARE(f.listed(), QStringList{"260315-120000AR.hgd"});
        QCOMPARE(clicked.count(), 0);
    }

    // A folder that exists but cannot be opened, opened by hand in the folder list, leaves the
    // folder list and the file list where they were (with an ordinary user's rights, also as
    // root).
    void openingAFolderThatCannotBeOpenedKeepsTheLists()
    {
        Fixture f(kDayFiles);
        f.folder.createFile("locked/260315-120000AR.hgd");
        QCOMPARE(::chmod(QFile::encodeName(f.folder.path()).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(f.folder.filePath("locked")).constData(), 0311), 0);
        Replay& w = *f.window;
        w.Dir1->refresh();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QStringList before = f.listed();
        QListWidgetItem* item = w.Dir1->findItems("locked", Qt::MatchExactly).value(0);
        QVERIFY(item);
        {
            const Unprivileged unprivileged;
            QTest::mouseDClick(w.Dir1->viewport(), Qt::LeftButton, {},
                               w.Dir1->visualItemRect(item).center());
        }
        QCOMPARE(w.Dir1->path(), f.folder.path());
        QCOMPARE(w.File1->path(), f.folder.path());
        QCOMPARE(f.listed(), before);
    }

    void selectingOpensAndPlays()
    {
        Fixture f(kDayFiles);
        Replay& w = *f.window;
        w.File1->setPattern("260315-*.hgd");
        w.File1->setListIndex(0);
        const QString path = f.folder.path() + "/260315-093012AR.hgd";
        QCOMPARE(w.Label9[0]->text(), QStringLiteral("26/03/15"));
        QCOMPARE(w.Label9[1]->text(), QStringLiteral("09:30:12"));
        QCOMPARE(w.Label9[2]->text(), QStringLiteral("門鈴"));
        QCOMPARE(w.txtRecFile->text(), path);
        QCOMPARE(f.playback->take(),
                 QStringList({"LoadFlag(false)", "MediaFile(" + path + ")", "Play()"}));
        QVERIFY(w.Command1[0]->isEnabled());
        QVERIFY(w.Command1[1]->isEnabled());

        // With continuous play checked, ContinuousPlay(true) follows Play.
        w.Check1->setChecked(true);
        w.File1->setListIndex(1);
        QCOMPARE(f.playback->take().last(), QStringLiteral("ContinuousPlay(true)"));
    }

    void oddNamesStillOpen()
    {
        Fixture f({"x.hgd"});
        Replay& w = *f.window;
        w.File1->setListIndex(0);
        QCOMPARE(w.Label9[0]->text(), QStringLiteral("x./hg/d"));
        QCOMPARE(w.Label9[1]->text(), QStringLiteral("::"));
        QCOMPARE(w.Label9[2]->text(), QString());
        QCOMPARE(f.playback->take().size(), 3);
    }

    // Typed text in the hour box is no pick: Enter and leaving the field change no pattern and
    // add no item.
    void typingAnHourChangesNothing()
    {
        Fixture f(kDayFiles);
        Replay& w = *f.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        f.pickDate(kToday);
        w.Combo1->setFocus();
        QTRY_VERIFY(w.Combo1->hasFocus());
        w.Combo1->lineEdit()->selectAll();
        QTest::keyClicks(w.Combo1, "7");
        QTest::keyClick(w.Combo1, Qt::Key_Return);
        QCOMPARE(w.File1->pattern(), QStringLiteral("260315-*.hgd"));
        w.Combo1->lineEdit()->selectAll();
        QTest::keyClicks(w.Combo1, "09");
        w.Command2->setFocus();
        QTRY_VERIFY(!w.Combo1->hasFocus());
        QCOMPARE(w.File1->pattern(), QStringLiteral("260315-*.hgd"));
        QCOMPARE(w.Combo1->count(), 24);
        // Picking an item with the arrow key is a pick.
        w.Combo1->setFocus();
        QTRY_VERIFY(w.Combo1->hasFocus());
        QTest::keyClick(w.Combo1, Qt::Key_Down);
        QVERIFY(w.File1->pattern().startsWith("260315-") && w.File1->pattern().contains("??????"));
    }

    // Parts of a name are shown as they are, never as markup.
    void fieldsArePlainText()
    {
        Fixture f({"<i>x3-093012AR.hgd"});
        Replay& w = *f.window;
        w.File1->setListIndex(0);
        QCOMPARE(w.Label9[0]->text(), QStringLiteral("<i/>x/3-"));
        QCOMPARE(w.Label9[0]->textFormat(), Qt::PlainText);
    }

    // A name that is not valid UTF-8, of a recording or of its folder, is played and deleted by
    // its exact bytes and shown with replacement characters. The folder is opened in the folder
    // list as a user opens it.
    void rawNamesArePlayedAndDeletedExactly_data()
    {
        QTest::addColumn<QByteArray>("folder"); // empty: the fixture folder itself
        QTest::addColumn<QString>("folderShown");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("nameShown");
        QTest::newRow("recording name")
            << QByteArray() << QString() << QByteArray("260315-093012\xff\xfeR.hgd")
            << QStringLiteral("260315-093012\uFFFD\uFFFDR.hgd");
        QTest::newRow("folder name")
            << QByteArray("\xff\xfe-rec") << QStringLiteral("\uFFFD\uFFFD-rec")
            << QByteArray("260315-093012AR.hgd") << QStringLiteral("260315-093012AR.hgd");
        QTest::newRow("both") << QByteArray("caf\xe9") << QStringLiteral("caf\uFFFD")
                              << QByteArray("260315-093012A\xe9.hgd")
                              << QStringLiteral("260315-093012A\uFFFD.hgd");
    }
    void rawNamesArePlayedAndDeletedExactly()
    {
        QFETCH(QByteArray, folder);
        QFETCH(QString, folderShown);
        QFETCH(QByteArray, name);
        QFETCH(QString, nameShown);
        Fixture f;
        Replay& w = *f.window;
        if (!folder.isEmpty())
            f.folder.createRawFolder(folder);
        const QByteArray relative = folder.isEmpty() ? name : folder + "/" + name;
        const QByteArray path = f.folder.createRawFile(relative);
        if (!folder.isEmpty()) {
            w.Dir1->refresh();
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QListWidgetItem* item = w.Dir1->findItems(folderShown, Qt::MatchExactly).value(0);
            QVERIFY(item);
            QTest::mouseDClick(w.Dir1->viewport(), Qt::LeftButton, {},
                               w.Dir1->visualItemRect(item).center());
            QCOMPARE(fsutil::nativePath(w.File1->path()), f.folder.rawPath(folder));
        }
        w.File1->refresh();
        QCOMPARE(f.listed(), QStringList{nameShown});
        w.File1->setListIndex(0);
        QCOMPARE(f.playback->openFile, path);
        QCOMPARE(w.txtRecFile->text(), QString::fromUtf8(path));
        QTest::mouseClick(w.Command1[0], Qt::LeftButton);
        QCOMPARE(f.removedRaw, QList<QByteArray>{path});
        QCOMPARE(w.File1->listCount(), 0);

        // "全部刪除" in the same folder.
        f.folder.createRawFile(relative);
        w.File1->refresh();
        modal::answerNextMessageBox(QMessageBox::Yes);
        QTest::mouseClick(w.Command1[1], Qt::LeftButton);
        QCOMPARE(f.removedRaw, QList<QByteArray>({path, path}));
        QCOMPARE(w.File1->listCount(), 0);
    }

    void continuousPlay_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<int>("expectedIndex");
        QTest::newRow("third of five -> fourth") << 2 << true << 3;
        QTest::newRow("last -> nothing") << 4 << true << 4;
        QTest::newRow("unchecked -> nothing") << 2 << false << 2;
        QTest::newRow("after a filter change -1 + 1 = 0") << -1 << true << 0;
    }
    void continuousPlay()
    {
        QFETCH(int, selected);
        QFETCH(bool, checked);
        QFETCH(int, expectedIndex);
        Fixture f({"260315-010000AR.hgd", "260315-020000AR.hgd", "260315-030000AR.hgd",
                   "260315-040000AR.hgd", "260315-050000AR.hgd"});
        Replay& w = *f.window;
        w.File1->setListIndex(selected >= 0 ? selected : 0);
        if (selected < 0)
            w.File1->setPattern("*.hgd"); // leaves the list without a selection
        w.Check1->setChecked(checked);
        f.playback->take();
        f.playback->endPlayback();
        QCOMPARE(w.File1->listIndex(), expectedIndex);
        const QStringList calls = f.playback->take();
        if (expectedIndex == selected) {
            QVERIFY(calls.isEmpty());
        } else {
            const QString path = f.folder.path() + "/" + w.File1->list(expectedIndex);
            QCOMPARE(calls, QStringList({"LoadFlag(false)", "MediaFile(" + path + ")", "Play()",
                                         "ContinuousPlay(true)"}));
        }
    }

    void continuousPlayOnAnEmptyList()
    {
        Fixture f;
        f.window->Check1->setChecked(true);
        f.playback->endPlayback();
        QCOMPARE(f.window->File1->listIndex(), -1);
        QVERIFY(f.playback->calls.isEmpty());
    }

    void checkingContinuousPlaySendsNothing()
    {
        Fixture f({"260315-010000AR.hgd", "260315-020000AR.hgd"});
        Replay& w = *f.window;
        w.File1->setListIndex(0);
        f.playback->take();
        w.Check1->setChecked(true);
        w.Check1->setChecked(false);
        w.Check1->setChecked(true);
        QVERIFY(f.playback->calls.isEmpty());
    }

    void speedIsSetOnceAndKept()
    {
        Fixture f({"260315-010000AR.hgd", "260315-020000AR.hgd"});
        Replay& w = *f.window;
        QTest::mouseClick(w.Option1[16], Qt::LeftButton);
        QCOMPARE(f.playback->take(), QStringList{"PlaySpeed(16)"});
        QCOMPARE(w.Option1Group->checkedId(), 16);
        w.File1->setListIndex(0);
        QVERIFY(!f.playback->take().join(' ').contains("PlaySpeed"));
        QTest::mouseClick(w.Option1[2], Qt::LeftButton);
        QCOMPARE(f.playback->take(), QStringList{"PlaySpeed(2)"});
        QVERIFY(!w.Option1[16]->isChecked());
    }

    void deleteThisFile()
    {
        Fixture f(kDayFiles);
        Replay& w = *f.window;
        w.File1->setPattern("260315-*.hgd");
        w.File1->setListIndex(0);
        const QString path = f.folder.path() + "/260315-093012AR.hgd";
        f.playback->take();
        QTest::mouseClick(w.Command1[0], Qt::LeftButton);
        QCOMPARE(f.playback->take(), QStringList({"Stop()", "MediaFile()"}));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(f.removed, QStringList{path});
        QVERIFY(w.Label9[0]->text().isEmpty());
        QVERIFY(w.Label9[1]->text().isEmpty());
        QCOMPARE(w.Label9[2]->text(), QStringLiteral("門鈴"));
        QVERIFY(w.txtRecFile->text().isEmpty());
        QVERIFY(!f.listed().contains("260315-093012AR.hgd"));
        QCOMPARE(w.delBusy(), 0);
        QVERIFY(w.Command1[0]->isEnabled() && w.Command1[1]->isEnabled());
    }

    // Cases where "delete this file" deletes nothing: the list is not read again and the fields
    // stay, but playback has been stopped and released.
    void deleteThisFileDeletesNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty field") << "";
        QTest::newRow("file already gone") << "@/260315-093012AR.hgd";
        QTest::newRow("a folder") << "@/sub";
        QTest::newRow("a hidden file") << "@/.260315-093012AR.hgd";
        QTest::newRow("wildcard naming no file exactly") << "@/*.hgd";
        QTest::newRow("question marks") << "@/260315-0?????????.hgd";
    }
    void deleteThisFileDeletesNothing()
    {
        QFETCH(QString, text);
        Fixture f(
            {"260315-094500AD.hgd", "260315-170000AM.hgd", "sub/a.hgd", ".260315-093012AR.hgd"});
        Replay& w = *f.window;
        w.File1->setListIndex(0);
        text.replace("@", f.folder.path());
        w.txtRecFile->setText(text);
        f.folder.createFile("260315-999999AR.hgd"); // shows whether the list is read again
        f.playback->take();
        QTest::mouseClick(w.Command1[0], Qt::LeftButton);
        QCOMPARE(f.playback->take(), QStringList({"Stop()", "MediaFile()"}));
        QVERIFY(f.removed.isEmpty());
        QCOMPARE(w.txtRecFile->text(), text);
        QCOMPARE(w.Label9[0]->text(), QStringLiteral("26/03/15"));
        QCOMPARE(w.File1->listCount(), 2);
        QVERIFY(QFileInfo::exists(f.folder.filePath("sub")));
        QVERIFY(QFileInfo::exists(f.folder.filePath(".260315-093012AR.hgd")));
        QCOMPARE(w.delBusy(), 0);
        // The next selection opens a recording again.
        w.File1->setListIndex(1);
        QCOMPARE(f.playback->take().size(), 3);
    }

    // A field with "*" that exactly names a file deletes that one file and no other match.
    void deleteThisFileTakesWildcardsLiterally()
    {
        Fixture f({"a*.hgd", "ab.hgd", "ac.hgd"});
        Replay& w = *f.window;
        w.File1->setListIndex(1);
        w.txtRecFile->setText(f.folder.filePath("a*.hgd"));
        QTest::mouseClick(w.Command1[0], Qt::LeftButton);
        QCOMPARE(f.listed(), QStringList({"ab.hgd", "ac.hgd"}));
    }

    // An edited field naming another existing recording deletes exactly that one.
    void deleteThisFileUsesAnEditedPath()
    {
        Fixture f({"260315-010000AR.hgd", "260315-020000AR.hgd"});
        Replay& w = *f.window;
        w.File1->setListIndex(0);
        w.txtRecFile->setText(f.folder.filePath("260315-020000AR.hgd"));
        QTest::mouseClick(w.Command1[0], Qt::LeftButton);
        QCOMPARE(f.removed, QStringList{f.folder.filePath("260315-020000AR.hgd")});
        QCOMPARE(f.listed(), QStringList{"260315-010000AR.hgd"});
    }

    // A NUL in the field names no file, even though the system would read the path only up to
    // the NUL and find the recording there.
    void deleteThisFileRefusesANul()
    {
        Fixture f({"260315-010000AR.hgd"});
        Replay& w = *f.window;
        w.File1->setListIndex(0);
        for (const QString& tail : {QStringLiteral("*"), QString()}) {
            w.txtRecFile->setText(f.folder.filePath("260315-010000AR.hgd") + QChar(0) + tail);
            QTest::mouseClick(w.Command1[0], Qt::LeftButton);
            QVERIFY(f.removed.isEmpty());
            QVERIFY(QFile::exists(f.folder.filePath("260315-010000AR.hgd")));
        }
    }

    void deleteThisFileRemovesALinkNotItsTarget()
    {
        Fixture f({"keep/260315-010000AR.hgd"});
        f.folder.createSymlink(f.folder.filePath("keep/260315-010000AR.hgd"),
                               "260315-020000AR.hgd");
        Replay& w = *f.window;
        w.File1->refresh();
        QCOMPARE(f.listed(), QStringList{"260315-020000AR.hgd"});
        w.File1->setListIndex(0);
        QTest::mouseClick(w.Command1[0], Qt::LeftButton);
        QVERIFY(!QFileInfo(f.folder.filePath("260315-020000AR.hgd")).isSymLink());
        QVERIFY(QFile::exists(f.folder.filePath("keep/260315-010000AR.hgd")));
    }

    void deleteAllAnsweredNo()
    {
        Fixture f(kDayFiles);
        Replay& w = *f.window;
        w.File1->setListIndex(0);
        f.playback->take();
        QStringList seen;
        modal::answerNextMessageBox(QMessageBox::No, &seen);
        QTest::mouseClick(w.Command1[1], Qt::LeftButton);
        QCOMPARE(seen, QStringList{"確定刪除所有檔案??"});
        QCOMPARE(f.playback->take(), QStringList({"Stop()", "MediaFile()"}));
        QVERIFY(f.removed.isEmpty());
        QCOMPARE(w.File1->listIndex(), 0); // not read again
        QCOMPARE(w.delBusy(), 0);
        for (QWidget* control :
             std::initializer_list<QWidget*>{w.Drive1, w.Dir1, w.DTPicker1, w.Combo1, w.Command2,
                                             w.Command3, w.Command1[0], w.Command1[1]})
            QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    }

    // Enter (the main key or the keypad's) presses the button that has the focus, as Space
    // does: each command runs once.
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::newRow("刪除本檔") << "Command1_0" << int(Qt::Key_Return);
        QTest::newRow("參數檔載入, keypad") << "Command3" << int(Qt::Key_Enter);
        QTest::newRow("顯示全部檔案") << "Command2" << int(Qt::Key_Return);
        QTest::newRow("全部刪除, keypad") << "Command1_1" << int(Qt::Key_Enter);
    }
    void enterPressesTheFocusedButton()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        Fixture f(kDayFiles);
        Replay& w = *f.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        f.pickDate(kToday);
        w.File1->setListIndex(0);
        const QString opened = f.folder.filePath(w.File1->fileName());
        auto* pressed = w.findChild<QPushButton*>(button);
        QVERIFY(pressed);
        pressed->setFocus();
        QCOMPARE(QApplication::focusWidget(), pressed);
        QStringList modals; // what opened: the chooser's title or a message box's text
        if (button == QLatin1String("Command3") || button == QLatin1String("Command1_1")) {
            modal::onNextModal([&](QWidget* dialog) {
                if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                    modals << box->text();
                    box->button(QMessageBox::No)->click();
                } else if (auto* chooser = qobject_cast<QDialog*>(dialog)) {
                    modals << chooser->windowTitle();
                    chooser->reject();
                }
            });
        }
        QTest::keyClick(pressed, Qt::Key(key));
        if (button == QLatin1String("Command1_0")) {
            QCOMPARE(f.removed, QStringList{opened});
            QVERIFY(w.txtRecFile->text().isEmpty());
        } else if (button == QLatin1String("Command3")) {
            QCOMPARE(modals, QStringList{"伺服器參數檔載入"});
        } else if (button == QLatin1String("Command2")) {
            QCOMPARE(w.File1->pattern(), QStringLiteral("*.hgd")); // was the day's
        } else {
            QCOMPARE(modals, QStringList{"確定刪除所有檔案??"});
            QVERIFY(f.removed.isEmpty());
        }
    }

    // "全部刪除" pressed from the keyboard: playback stops first, then the question comes while
    // every control is still as it was, and the focus is back on the button afterwards, after No
    // as after the deletions of Yes.
    void deleteAllAsksFirst_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("no") << QMessageBox::No;
        QTest::newRow("yes") << QMessageBox::Yes;
    }
    void deleteAllAsksFirst()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        Fixture f(kDayFiles);
        Replay& w = *f.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.File1->setListIndex(0);
        f.playback->take();
        w.Command1[1]->setFocus();
        QCOMPARE(QApplication::focusWidget(), w.Command1[1]);
        const auto controls = std::initializer_list<QWidget*>{
            w.Drive1,   w.Dir1,        w.DTPicker1,   w.Combo1, w.Command2,
            w.Command3, w.Command1[0], w.Command1[1], w.File1,  w.MediaPlayBack1};
        QStringList offWhileAsked;
        QStringList calledBeforeAsked;
        bool asked = false;
        modal::onNextModal([&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            if (!box)
                return;
            asked = box->text() == QStringLiteral("確定刪除所有檔案??");
            calledBeforeAsked = f.playback->take();
            for (QWidget* control : controls) {
                if (!control->isEnabled())
                    offWhileAsked << control->objectName();
            }
            box->button(answer)->click();
        });
        QTest::keyClick(w.Command1[1], Qt::Key_Space);
        QVERIFY(asked);
        QCOMPARE(calledBeforeAsked, QStringList({"Stop()", "MediaFile()"}));
        QCOMPARE(offWhileAsked, QStringList());
        QCOMPARE(f.removed.isEmpty(), answer == QMessageBox::No);
        // The window's focus is on the button, and so is the keyboard's once the window is active
        // again (a window manager activates it when the box goes; the offscreen platform does
        // not).
        QCOMPARE(w.focusWidget(), w.Command1[1]);
        w.activateWindow();
        QTRY_COMPARE(QApplication::focusWidget(), w.Command1[1]);
        for (QWidget* control : controls)
            QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
        QCOMPARE(w.delBusy(), 0);
    }

    void deleteAllDeletesTheListedDayInOrder()
    {
        Fixture f(kDayFiles);
        Replay& w = *f.window;
        f.pickDate(kToday);
        w.File1->setListIndex(1);
        const QString opened = w.txtRecFile->text();
        const QStringList listed = f.listed();
        QCOMPARE(listed.size(), 4);
        f.playback->take();
        modal::answerNextMessageBox(QMessageBox::Yes);
        QTest::mouseClick(w.Command1[1], Qt::LeftButton);
        QStringList expected;
        for (const QString& name : listed)
            expected << f.folder.path() + "/" + name;
        QCOMPARE(f.removed, expected);
        QCOMPARE(f.playback->take(), QStringList({"Stop()", "MediaFile()"})); // none opened
        QCOMPARE(w.File1->listCount(), 0);
        QVERIFY(QFile::exists(f.folder.filePath("260314-093000AE.hgd")));
        QVERIFY(QFile::exists(f.folder.filePath("x.hgd")));
        QCOMPARE(w.txtRecFile->text(), opened);
        QCOMPARE(w.Label9[2]->text(), QStringLiteral("門窗感應器"));
        QVERIFY(w.Command1[0]->isEnabled() && w.Command1[1]->isEnabled());
        QVERIFY(w.Dir1->isEnabled() && w.DTPicker1->isEnabled() && w.Command3->isEnabled());
        QCOMPARE(w.delBusy(), 0);
    }

    // The highlight walks down the list with the deletions: whenever pending events run (here
    // before every deletion, each being slow) it shows the file being deleted.
    void deleteAllHighlightShowsTheFileBeingDeleted()
    {
        Fixture f({"260315-010000AR.hgd", "260315-020000AR.hgd", "260315-030000AR.hgd"});
        f.removeDelayMs = 10; // longer than a slice of deleting between two event runs
        Replay& w = *f.window;
        w.File1->setListIndex(2);
        modal::answerNextMessageBox(QMessageBox::Yes);
        QTest::mouseClick(w.Command1[1], Qt::LeftButton);
        QCOMPARE(f.highlighted, QList<int>({0, 1, 2}));
    }

    void deleteAllWithAnEmptyList()
    {
        Fixture f({"260101-010000AR.hgd"});
        Replay& w = *f.window;
        w.File1->setListIndex(0);
        f.pickDate(kToday);
        QCOMPARE(w.File1->listCount(), 0);
        QStringList seen;
        modal::answerNextMessageBox(QMessageBox::Yes, &seen);
        QTest::mouseClick(w.Command1[1], Qt::LeftButton);
        QCOMPARE(seen.size(), 1);
        QVERIFY(f.removed.isEmpty());
        QVERIFY(QFileInfo(f.folder.path()).isDir());
        QCOMPARE(w.delBusy(), 0);
    }

    // Recordings that cannot be deleted, on real files through the window's own removal: a
    // read-only file, one that another process holds open (the recorder still writing it), and
    // one in a folder where the user may not delete it. Rows marked unprivileged run with an
    // ordinary user's rights, also as root. The user sees no message; the log (replay.files, a
    // warning, on by default) says which file stayed and why.
    void undeletable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("unprivileged");
        QTest::addColumn<QString>("why");
        const QString readOnly = "read-only (no write permission bit)";
        const QString inUse = "in use by another process (or replaced meanwhile)";
        QTest::newRow("read-only") << "read-only" << false << readOnly;
        QTest::newRow("read-only, unprivileged") << "read-only" << true << readOnly;
        QTest::newRow("held for writing by another process") << "writer" << false << inUse;
        QTest::newRow("held for reading by another process") << "reader" << false << inUse;
        QTest::newRow("another user's file in a shared folder")
            << "sticky" << true << "Operation not permitted";
    }

    // Clicks `button` with an ordinary user's rights when `unprivileged`; the texts of the
    // message boxes shown meanwhile, each answered with `answer`.
    static QStringList clickCollecting(QPushButton* button, bool unprivileged,
                                       QMessageBox::StandardButton answer = QMessageBox::Ok)
    {
        std::optional<Unprivileged> guard;
        if (unprivileged)
            guard.emplace();
        modal::MessageBoxCollector boxes(answer);
        QTest::mouseClick(button, Qt::LeftButton);
        return boxes.texts();
    }

    static void expectDeletionLogged(const TempFolder& folder, const QString& name,
                                     const QString& why)
    {
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(QStringLiteral("cannot delete %1: %2").arg(folder.filePath(name), why)));
    }

    // "刪除本檔" on such a recording: the file stays, the date, time and path fields are emptied
    // as after any deletion, and the list, read again, still shows it.
    void deleteThisFileKeepsWhatCannotBeDeleted_data() { undeletable_data(); }
    void deleteThisFileKeepsWhatCannotBeDeleted()
    {
        QFETCH(QString, kind);
        QFETCH(bool, unprivileged);
        QFETCH(QString, why);
        const QStringList files = {"260315-010000AR.hgd", "260315-020000AD.hgd"};
        Fixture f(files, Removal::Window);
        Replay& w = *f.window;
        if (kind == "sticky" && ::geteuid() != 0)
            QSKIP("needs a file owned by another user, which only root can make");
        const std::unique_ptr<FileHolder> holder = makeUndeletable(f, files[1], kind, unprivileged);
        w.File1->refresh();
        w.File1->setListIndex(1);
        f.folder.createFile("260315-999999AR.hgd"); // shows that the list is read again
        expectDeletionLogged(f.folder, files[1], why);
        QVERIFY(clickCollecting(w.Command1[0], unprivileged).isEmpty());
        QVERIFY(QFile::exists(f.folder.filePath(files[1])));
        QVERIFY(w.Label9[0]->text().isEmpty());
        QVERIFY(w.Label9[1]->text().isEmpty());
        QVERIFY(w.txtRecFile->text().isEmpty());
        QCOMPARE(w.Label9[2]->text(), QStringLiteral("門窗感應器"));
        QCOMPARE(f.listed(), QStringList({files[0], files[1], "260315-999999AR.hgd"}));
        QCOMPARE(w.delBusy(), 0);
    }

    // "全部刪除" where the third of five cannot be deleted: the other four go, no message is
    // shown, and the refreshed list shows the third.
    void deleteAllKeepsWhatCannotBeDeleted_data() { undeletable_data(); }
    void deleteAllKeepsWhatCannotBeDeleted()
    {
        QFETCH(QString, kind);
        QFETCH(bool, unprivileged);
        QFETCH(QString, why);
        const QStringList five = {"260315-010000AR.hgd", "260315-020000AR.hgd",
                                  "260315-030000AR.hgd", "260315-040000AR.hgd",
                                  "260315-050000AR.hgd"};
        Fixture f(five, Removal::Window);
        Replay& w = *f.window;
        if (kind == "sticky" && ::geteuid() != 0)
            QSKIP("needs a file owned by another user, which only root can make");
        const std::unique_ptr<FileHolder> holder = makeUndeletable(f, five[2], kind, unprivileged);
        w.File1->refresh();
        w.File1->setListIndex(0);
        expectDeletionLogged(f.folder, five[2], why);
        // The question, no failure message.
        QCOMPARE(clickCollecting(w.Command1[1], unprivileged, QMessageBox::Yes),
                 QStringList{"確定刪除所有檔案??"});
        QCOMPARE(f.listed(), QStringList{five[2]});
        QCOMPARE(QDir(f.folder.path()).entryList(QDir::Files), QStringList{five[2]});
        QCOMPARE(w.delBusy(), 0);
    }

    // A path field edited to name a file in another letter case deletes the file that the name
    // stands for, and nothing else: not the recording open before, not a file the name matches
    // only as a pattern.
    void deleteThisFileInAnotherCase_data() { lettercases::addRows(); }
    void deleteThisFileInAnotherCase()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, typed);
        QFETCH(QString, matched);
        const QString opened = QStringLiteral("260315-000000AR.hgd");
        Fixture f(files, Removal::Window);
        f.folder.createFile(opened);
        Replay& w = *f.window;
        w.File1->refresh();
        const int index = f.listed().indexOf(opened);
        QVERIFY(index >= 0);
        w.File1->setListIndex(index);
        QCOMPARE(f.playback->openFile, QFile::encodeName(f.folder.filePath(opened)));
        QSet<QString> left = entriesBelow(f.folder.path());
        left.remove(matched);
        w.txtRecFile->setText(f.folder.filePath(typed));
        QTest::mouseClick(w.Command1[0], Qt::LeftButton);
        QCOMPARE(entriesBelow(f.folder.path()), left);
        QCOMPARE(w.delBusy(), 0);
    }

    // The user picking another date while the loop runs does not change what is deleted.
    void deleteAllIsFixedAtYes()
    {
        const QStringList files = {"260315-010000AR.hgd", "260315-020000AR.hgd",
                                   "260315-030000AR.hgd", "260316-010000AR.hgd"};
        Fixture f(files);
        f.removeDelayMs = 20; // long enough that events run between any two deletions
        Replay& w = *f.window;
        f.pickDate(kToday);
        w.File1->setListIndex(0);
        bool triedDuringLoop = false;
        auto* timer = new QTimer(w.File1);
        QObject::connect(timer, &QTimer::timeout, [&] {
            if (w.delBusy() != 1 || f.removed.isEmpty() || triedDuringLoop)
                return; // once the loop has begun
            triedDuringLoop = true;
            QVERIFY(!w.DTPicker1->isEnabled() && !w.Command2->isEnabled());
            w.DTPicker1->setDate(kToday.addDays(1)); // what a user's edit would do
            w.Command2->click();
        });
        timer->start(0);
        modal::answerNextMessageBox(QMessageBox::Yes);
        QTest::mouseClick(w.Command1[1], Qt::LeftButton);
        timer->stop();
        QVERIFY(triedDuringLoop);
        QCOMPARE(f.removed.size(), 3);
        QVERIFY(QFile::exists(f.folder.filePath("260316-010000AR.hgd")));
    }

    void selectionWhileDeletingOpensNothing()
    {
        Fixture f({"260315-010000AR.hgd", "260315-020000AR.hgd"});
        f.removeDelayMs = 20;
        Replay& w = *f.window;
        w.File1->setListIndex(0);
        const QString text = w.txtRecFile->text();
        f.playback->take();
        bool clickedDuringLoop = false;
        auto* timer = new QTimer(w.File1);
        QObject::connect(timer, &QTimer::timeout, [&] {
            if (w.delBusy() != 1 || f.removed.isEmpty() || clickedDuringLoop)
                return;
            clickedDuringLoop = true;
            w.File1->setListIndex(1);
        });
        timer->start(0);
        modal::answerNextMessageBox(QMessageBox::Yes);
        QTest::mouseClick(w.Command1[1], Qt::LeftButton);
        timer->stop();
        QVERIFY(clickedDuringLoop);
        QCOMPARE(f.playback->take(), QStringList({"Stop()", "MediaFile()"}));
        QCOMPARE(w.txtRecFile->text(), text);
    }

    // "影像清單" offers both exports in its context menu, over an entry and beside the entries.
    void exportMenu()
    {
        Fixture f(kDayFiles);
        Replay& w = *f.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QPoint onSecond = w.File1->visualRect(w.File1->model()->index(1, 0)).center();
        Q_EMIT w.File1->customContextMenuRequested(onSecond);
        QTRY_VERIFY(w.File1Menu->isVisible());
        QStringList captions;
        for (QAction* action : w.File1Menu->actions())
            captions << action->text();
        QCOMPARE(captions, (QStringList{"匯出本檔…", "匯出清單全部…"}));
        QVERIFY(w.exportThisAction->isEnabled());
        QVERIFY(w.exportListAction->isEnabled());
        w.File1Menu->hide();
        // Beside the entries with nothing selected there is no recording to export alone.
        Q_EMIT w.File1->customContextMenuRequested(QPoint(5, w.File1->viewport()->height() - 2));
        QTRY_VERIFY(w.File1Menu->isVisible());
        QVERIFY(!w.exportThisAction->isEnabled());
        QVERIFY(w.exportListAction->isEnabled());
        w.File1Menu->hide();
    }

    // The export's own folder dialog opens on the recording folder and is browsed (into a
    // subfolder, back, and into it again) without opening or reading any recording there: no
    // open or read of a file in the folder, the access times as they were. The folder open when
    // "選擇" is pressed is where the copies go.
    void exportFolderDialogReadsNoRecording()
    {
        // No setting of an earlier run (a folder last visited) decides where a dialog opens.
        TempFolder config;
        const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        const auto restoreConfig = qScopeGuard([&] {
            if (previousConfig.isNull())
                qunsetenv("XDG_CONFIG_HOME");
            else
                qputenv("XDG_CONFIG_HOME", previousConfig);
        });
        Fixture f({}, Removal::Watched, Picker::Window);
        Replay& w = *f.window;
        // Recordings as the recorder writes them: a container's first bytes, which a dialog
        // guessing file types from their contents would read. Their access times lie in the
        // past, so that any read moves them on.
        QStringList names;
        for (int i = 0; i < 200; ++i) {
            const QString name = QStringLiteral("260315-%1AR.hgd").arg(i * 10, 6, 10, QChar(u'0'));
            f.folder.createFile(name, QByteArray("\0\0\0\x20"
                                                 "ftypisom",
                                                 12)
                                          .repeated(20));
            names << name;
        }
        f.folder.createFolder("sub");
        const timespec past[2] = {{1000000000, 0}, {0, UTIME_OMIT}};
        for (const QString& name : names)
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(f.folder.filePath(name)).constData(),
                                 past, 0),
                     0);
        const auto accessTimes = [&] {
            QList<qint64> times;
            for (const QString& name : names) {
                struct stat info;
                ::stat(QFile::encodeName(f.folder.filePath(name)).constData(), &info);
                times << qint64(info.st_atim.tv_sec);
            }
            return times;
        };
        const QList<qint64> timesBefore = accessTimes();
        w.Command2->click(); // "顯示全部檔案"
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        QVERIFY(::inotify_add_watch(watch, QFile::encodeName(f.folder.path()).constData(),
                                    IN_OPEN | IN_ACCESS) >= 0);
        // The files of the folder opened or read: events that name an entry that is no folder.
        const auto filesTouched = [watch] {
            QStringList touched;
            alignas(inotify_event) char buffer[65536];
            ssize_t length;
            while ((length = ::read(watch, buffer, sizeof buffer)) > 0) {
                for (char* at = buffer; at < buffer + length;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(at);
                    if (event->len > 0 && !(event->mask & IN_ISDIR))
                        touched << QString::fromUtf8(event->name);
                    at += sizeof(inotify_event) + event->len;
                }
            }
            return touched;
        };

        QString title;
        QStringList touched;
        QList<qint64> timesWhileShown;
        QString browsed;
        modal::onNextModal([&](QWidget* dialog) {
            title = dialog->windowTitle();
            auto* dir = dialog->findChild<FolderListBox*>(QStringLiteral("Dir1"));
            const auto open = [dir](const QString& entry) {
                const QList<QListWidgetItem*> items = dir->findItems(entry, Qt::MatchExactly);
                if (!items.isEmpty())
                    QTest::mouseDClick(dir->viewport(), Qt::LeftButton, {},
                                       dir->visualItemRect(items.last()).center());
            };
            if (dir) {
                open(QStringLiteral("sub"));
                open(QFileInfo(f.folder.path()).fileName());
                open(QStringLiteral("sub"));
                browsed = dir->path();
            }
            // A dialog that reads files in the background has done so by now.
            QTest::qWait(500);
            touched = filesTouched();
            timesWhileShown = accessTimes();
            auto* select = dialog->findChild<QPushButton*>(QStringLiteral("Command1_1"));
            if (dir && select)
                select->click();
            else
                dialog->close();
        });
        modal::MessageBoxCollector boxes; // the summary
        w.exportListAction->trigger();
        ::close(watch);
        QCOMPARE(touched, QStringList());
        QCOMPARE(timesWhileShown, timesBefore);
        QCOMPARE(title, QStringLiteral("選擇匯出的資料夾"));
        QCOMPARE(browsed, f.folder.filePath("sub"));
        QTRY_COMPARE(boxes.texts().size(), 1);
        QVERIFY2(boxes.texts().first().contains(QStringLiteral("已複製：200 個檔案")),
                 qPrintable(boxes.texts().first()));
        QVERIFY(QFile::exists(f.folder.filePath("sub/") + names.first()));
    }

    // Each way to export copies what it names into the folder picked, shows its progress and
    // ends with the summary; the recording folder stays as it was.
    void exportCopies_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("copied");
        QTest::newRow("the whole list") << "list"
                                        << QStringList{"260314-093000AE.hgd",
                                                       "260315-093012AR.hgd",
                                                       "260315-094500AD.hgd",
                                                       "260315-09ABCDEFR.hgd",
                                                       "260315-170000AM.hgd",
                                                       "260401-090000AC.hgd",
                                                       "x.hgd"};
        QTest::newRow("the entry right-clicked") << "this" << QStringList{"260315-093012AR.hgd"};
        QTest::newRow("the recording playing") << "playing" << QStringList{"260315-094500AD.hgd"};
    }
    void exportCopies()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, copied);
        Fixture f(kDayFiles);
        Replay& w = *f.window;
        for (const QString& name : kDayFiles)
            f.folder.createFile(name, name.toUtf8().repeated(1000));
        w.Command2->click(); // "顯示全部檔案"
        TempFolder destination;
        f.exportFolder = destination.path();
        const QSet<QString> recordingsBefore = entriesBelow(f.folder.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        modal::MessageBoxCollector boxes;
        if (how == "list") {
            w.exportListAction->trigger();
        } else if (how == "this") {
            const QPoint onSecond = w.File1->visualRect(w.File1->model()->index(1, 0)).center();
            Q_EMIT w.File1->customContextMenuRequested(onSecond);
            w.File1Menu->hide();
            w.exportThisAction->trigger();
        } else {
            w.File1->setListIndex(2);
            Q_EMIT f.playback->exportRequested();
        }
        QCOMPARE(f.pickerCaptions, QStringList{"選擇匯出的資料夾"});
        QVERIFY(w.exporting());
        QVERIFY(w.exportProgress());
        QVERIFY(w.exportProgress()->isVisible());
        QTRY_COMPARE(boxes.texts().size(), 1);
        QVERIFY(!w.exporting());
        QVERIFY(!w.exportProgress());

        const QString summary = boxes.texts().first();
        QVERIFY2(summary.contains(QStringLiteral("已複製：%1 個檔案").arg(copied.size())),
                 qPrintable(summary));
        QVERIFY(summary.contains(QStringLiteral("失敗：0 個檔案")));
        QVERIFY(summary.contains(QStringLiteral("檢查碼清單：SHA256SUMS")));
        QSet<QString> expected(copied.begin(), copied.end());
        expected << "SHA256SUMS";
        QCOMPARE(entriesBelow(destination.path()), expected);
        for (const QString& name : copied) {
            QFile a(f.folder.filePath(name)), b(destination.filePath(name));
            QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
            QCOMPARE(b.readAll(), a.readAll());
        }
        QCOMPARE(entriesBelow(f.folder.path()), recordingsBefore);
    }

    // A name already in the destination is skipped and said so; a cancelled folder dialog does
    // nothing at all.
    void exportSkipsAndCancels()
    {
        Fixture f({"260315-093012AR.hgd", "260315-094500AD.hgd"});
        Replay& w = *f.window;
        TempFolder destination;
        destination.createFile("260315-094500AD.hgd", "another file");
        w.Command2->click();

        modal::MessageBoxCollector boxes;
        w.exportListAction->trigger(); // the dialog answers Cancel
        QVERIFY(!w.exporting());
        QTest::qWait(50);
        QVERIFY(boxes.texts().isEmpty());
        QCOMPARE(entriesBelow(destination.path()), QSet<QString>{"260315-094500AD.hgd"});

        f.exportFolder = destination.path();
        w.exportListAction->trigger();
        QTRY_COMPARE(boxes.texts().size(), 1);
        const QString summary = boxes.texts().first();
        QVERIFY2(summary.contains(QStringLiteral("已複製：1 個檔案")), qPrintable(summary));
        QVERIFY(summary.contains(QStringLiteral("已略過（目的資料夾已有同名檔案）：1 個檔案")));
        QFile kept(destination.filePath("260315-094500AD.hgd"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("another file"));
    }

    // Deleting and exporting never overlap: a press on "全部刪除" (or "刪除本檔") through
    // assistive technology, which the export's window-modal progress does not hold off, is
    // answered with why and deletes nothing; the export goes on to its summary.
    void deleteWhileExporting_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("全部刪除") << 1;
        QTest::newRow("刪除本檔") << 0;
    }
    void deleteWhileExporting()
    {
        QFETCH(int, button);
        const QStringList files = {"260315-093012AR.hgd", "260315-094500AD.hgd"};
        Fixture f(files);
        Replay& w = *f.window;
        for (const QString& name : files)
            f.folder.createFile(name, name.toUtf8().repeated(100000));
        w.Command2->click();
        w.File1->setListIndex(0);
        TempFolder destination;
        f.exportFolder = destination.path();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        modal::MessageBoxCollector boxes(QMessageBox::Yes);
        f.holdExport = true;
        w.exportListAction->trigger();
        QTRY_VERIFY(f.exportHeld);
        QVERIFY(w.exportProgress()->isVisible());
        QAccessibleInterface* press = QAccessible::queryAccessibleInterface(w.Command1[button]);
        QVERIFY(press && press->actionInterface());
        press->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(boxes.texts().size(), 1);
        QTest::qWait(50);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("正在匯出，請稍候再刪除。")});
        QVERIFY(f.removed.isEmpty());
        f.holdExport = false;
        QTRY_COMPARE(boxes.texts().size(), 2);
        QTRY_VERIFY(!w.exporting());
        QVERIFY2(boxes.texts().last().contains(QStringLiteral("已複製：2 個檔案")),
                 qPrintable(boxes.texts().last()));
        QVERIFY(f.removed.isEmpty());
        for (const QString& name : files)
            QVERIFY(QFile::exists(f.folder.filePath(name)));
    }

    // An export asked for while "全部刪除" runs is answered with why; no folder is asked for.
    void exportWhileDeleting()
    {
        const QStringList files = {"260315-010000AR.hgd", "260315-020000AR.hgd",
                                   "260315-030000AR.hgd"};
        Fixture f(files);
        f.removeDelayMs = 20;
        Replay& w = *f.window;
        w.Command2->click();
        w.File1->setListIndex(0); // a recording open in "影像播放", for its export
        TempFolder destination;
        f.exportFolder = destination.path();
        bool askedDuringLoop = false;
        auto* timer = new QTimer(w.File1);
        QObject::connect(timer, &QTimer::timeout, [&] {
            if (w.delBusy() != 1 || f.removed.isEmpty() || askedDuringLoop)
                return;
            askedDuringLoop = true;
            Q_EMIT f.playback->exportRequested();
            w.exportListAction->trigger();
        });
        timer->start(0);
        modal::MessageBoxCollector boxes(QMessageBox::Yes);
        QTest::mouseClick(w.Command1[1], Qt::LeftButton);
        timer->stop();
        QVERIFY(askedDuringLoop);
        QCOMPARE(f.removed.size(), 3);
        QVERIFY(f.pickerCaptions.isEmpty());
        QVERIFY(!w.exporting());
        QCOMPARE(boxes.texts().mid(1), (QStringList{QStringLiteral("正在刪除，請稍候再匯出。"),
                                                    QStringLiteral("正在刪除，請稍候再匯出。")}));
    }

    // A destination that cannot be used ends in a summary with the reason, and nothing is left.
    void exportToAMissingFolder()
    {
        Fixture f({"260315-093012AR.hgd"});
        Replay& w = *f.window;
        w.Command2->click();
        f.exportFolder = f.folder.filePath("gone");
        modal::MessageBoxCollector boxes;
        w.exportListAction->trigger();
        QTRY_COMPARE(boxes.texts().size(), 1);
        QVERIFY2(boxes.texts().first().contains(QStringLiteral("找不到")),
                 qPrintable(boxes.texts().first()));
        QVERIFY(!QFile::exists(f.exportFolder));
    }
};

QTEST_MAIN(TestReplayWindow)
#include "test_replaywindow.moc"
